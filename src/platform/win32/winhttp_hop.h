// One request handle's life in WinHTTP's asynchronous mode: its options and headers, the
// request going out, the final answer's header block and body. Each step is awaited in
// slices of 50 ms that watch for a stop and the deadline; either ends the hop at once by
// closing the handle.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

#include "platform/http_wire.h"
#include "platform/win32/extra_trust.h"

// The status callback of every session of ours: it hands each step's completion to the
// waiting thread.
void CALLBACK winhttp_status_callback(HINTERNET handle, DWORD_PTR context, DWORD status,
                                      void* information, DWORD information_length);

HttpError winhttp_error(DWORD code);

struct HopTarget {
    std::wstring object;  // path and query
    bool https = false;
    bool proxied = false;
    std::wstring resolve_as;   // the address the request is told to resolve its host to
    std::wstring host_header;  // a Host header of our own, or empty
    // When set, unknown roots are tolerated and the chain is checked against these CAs,
    // for `certificate_host`, before the request goes out.
    std::shared_ptr<const ExtraTrust> trust;
    std::wstring certificate_host;
};

enum class HopEnd { done, resolution_option_missing };

// Runs one request on `connection`, feeding `collector` and filling `result`.
HopEnd run_winhttp_hop(HINTERNET connection, const WireRequest& wire, const HopTarget& target,
                       TransferWatch& watch, WireCollector& collector, WireResult& result);
