// One HTTP exchange on the wire, without redirects or cookies: the part of the HTTP
// transport that each operating system provides (libcurl on Linux, WinHTTP on Windows),
// and the portable pieces every backend uses to collect a response and watch its wait.
// Redirects, cookies, header rules and the one deadline stay in http_transport.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/http_transport.h"

using WireClock = std::chrono::steady_clock;

// Everything one hop sends. Header values hold no line breaks; the Cookie header, when
// the hop carries one, is among them.
struct WireRequest {
    Text url;  // absolute http:// or https:// URL, escaped
    Text verb;
    const Bytes* body = nullptr;
    bool sends_body = false;  // false for HEAD and for a GET without a body
    std::vector<std::pair<Text, Text>> headers;
    Text user_agent;  // one line
    Text proxy;       // "host:port", "http=host:port" or empty
    Text proxy_user;
    Text proxy_password;
    Text server_user;
    Text server_password;
    int server_scheme = 0;
    bool ignore_certificate_errors = false;
    bool ipv4_only = false;
    HttpTimeouts timeouts;
    std::optional<WireClock::time_point> deadline;
    std::size_t max_body_bytes = kHttpMaxBodyBytes;
};

// Collects the header block of the last response and its body, within their caps.
class WireCollector {
  public:
    explicit WireCollector(Bytes& body, std::size_t max_body) : body_(body), max_body_(max_body) {}
    // One header line without its line end; a new status line starts a new block (after
    // 1xx answers). False when the block would outgrow its cap.
    bool add_header_line(Text line);
    // Body bytes; the part beyond the cap is dropped. False when something was dropped.
    bool add_body(const char* data, std::size_t size);
    const Text& headers() const { return headers_; }
    bool headers_complete() const { return headers_done_ && !header_overflow_; }
    bool header_overflow() const { return header_overflow_; }
    bool body_capped() const { return body_capped_; }

  private:
    Bytes& body_;
    std::size_t max_body_;
    Text headers_;
    bool headers_done_ = false;
    bool header_overflow_ = false;
    bool body_capped_ = false;
};

// Watches a transfer's wait: keeps the windows painted, and tells when the caller asked
// for an abort, the deadline passed, or a phase (sending, then receiving) outlasted its
// time-out. Backends call check() at least every 50 ms.
class TransferWatch {
  public:
    enum class Verdict { go_on, aborted, timed_out };
    TransferWatch(const WireRequest& request);
    // `connected`: the request started going out; `uploaded`: body bytes sent so far.
    Verdict check(bool connected, std::size_t uploaded);

  private:
    std::optional<WireClock::time_point> deadline_;
    HttpTimeouts timeouts_;
    bool posts_body_;
    std::size_t body_size_;
    WireClock::time_point paint_due_;
    WireClock::time_point phase_started_;
    bool was_sending_;
};

// How one hop ended, as the backend saw it.
struct WireResult {
    HttpError error = HttpError::none;  // what broke the transfer; none when it completed
    bool aborted = false;
    bool timed_out = false;
    int status = 0;
};

// The backend's handle for one connection (host and port): successive hops on it may
// reuse the network connection.
class WireConnection {
  public:
    virtual ~WireConnection() = default;
    // Runs one hop to its end, feeding `collector`; repaints and watches through a
    // TransferWatch while it waits.
    virtual WireResult exchange(const WireRequest& request, WireCollector& collector) = 0;
};

// Null when the system's HTTP service cannot be had.
std::unique_ptr<WireConnection> open_wire_connection();
