// A host's IPv4 address for a transfer that must go over IPv4, looked up on a helper
// thread so that the wait stays watched: a stop or the deadline ends it at once.
#pragma once

#include <string>

#include "platform/http_wire.h"

enum class Ipv4Lookup { found, not_found, aborted, timed_out };

// The first IPv4 address of `host` in dotted form. `resolve_timeout_ms` above 0 bounds the
// lookup on its own.
Ipv4Lookup look_up_ipv4(const std::wstring& host, int resolve_timeout_ms, TransferWatch& watch,
                        std::wstring& address);
