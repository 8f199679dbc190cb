// The portable half of the HTTP transport: the redirect loop, header rules, credentials
// kept to their own host, cookies, body caps and one deadline for every hop. Each hop goes
// over the system's HTTP service (http_wire.h).
#include "platform/http_transport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/header_block.h"
#include "platform/events.h"
#include "platform/http_url.h"
#include "platform/http_wire.h"
#include "platform/transfer_abort.h"
#include "platform/url_reference.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sets how often check() lets windows repaint while a transfer waits.
constexpr auto kPaintInterval = std::chrono::milliseconds(50);

// Counts every hop that got past perform's abort and deadline checks.
std::atomic<std::uint64_t> transfers_started{0};

// These are the only statuses send follows. Any other 3xx, such as 304, ends the loop with that
// response.
bool is_redirect_status(int code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// A CR or LF that is not the separator of two lines would start a header line of its own.
bool has_line_break(const Text& text) {
    return text.find_first_of("\r\n") != Text::npos;
}

using HeaderList = std::vector<std::pair<Text, Text>>;

// Finds the first header of that name, matched in any letter case.
HeaderList::iterator find_header(HeaderList& headers, const Text& name) {
    return std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
        return equal_ignoring_case(header.first, name);
    });
}

// Removes every header of that name in any case, not just the first.
void remove_headers(HeaderList& headers, const Text& name) {
    headers.erase(
        std::remove_if(headers.begin(), headers.end(),
                       [&](const auto& header) { return equal_ignoring_case(header.first, name); }),
        headers.end());
}

}  // namespace

std::uint64_t http_transfers_started() {
    return transfers_started.load();
}

HttpSession::HttpSession(Text user_agent) : user_agent_(std::move(user_agent)) {}

// When the system service gives no connection, wire_ stays null and valid() turns false.
HttpConnection::HttpConnection(std::shared_ptr<HttpSession> session, Text host, int port)
    : session_(std::move(session)),
      host_(std::move(host)),
      port_(port),
      wire_(open_wire_connection()) {}

HttpConnection::~HttpConnection() = default;

// When a 100 Continue comes before the real response, the block is reset, so only the last
// response's block is kept. False means the header cap was reached; perform turns that into
// invalid_response.
bool WireCollector::add_header_line(Text line) {
    // A new status line starts the block of the next response (after 1xx ones).
    if (line.rfind("HTTP/", 0) == 0) {
        headers_.clear();
        headers_done_ = false;
    }
    if (headers_.size() + line.size() + 2 > kHttpMaxHeaderBytes) {
        header_overflow_ = true;
        return false;
    }
    if (line.empty()) {
        headers_done_ = true;
    }
    headers_ += line + "\r\n";
    return true;
}

// Keeps at most max_body_ bytes in all. For example, with a cap of 10, 8 bytes held and 5
// arriving, 2 are kept and the body is marked capped. The inner min keeps `room` from wrapping
// below zero.
bool WireCollector::add_body(const char* data, std::size_t size) {
    const std::size_t room = max_body_ - std::min(max_body_, body_.size());
    const std::size_t taken = std::min(room, size);
    // The declared length is reserved at once (up to the cap), so that a big body is held
    // once rather than copied through every doubling.
    const std::size_t needed = body_.size() + taken;
    if (body_.empty() && body_.capacity() < max_body_) {
        // Without one the cap is reserved: pages not yet written cost no memory.
        const std::optional<Text> declared = header_value(headers_, "Content-Length");
        // With a 16 MiB cap, "Content-Length: 1000" reserves 1000, while a larger claim is held to
        // the cap. Text strtoull cannot read gives 0, so growth is left to the doubling below.
        const unsigned long long value =
            declared ? std::strtoull(declared->c_str(), nullptr, 10) : max_body_;
        body_.reserve(static_cast<std::size_t>(std::min<unsigned long long>(value, max_body_)));
    }
    if (needed > body_.capacity()) {
        // Doubles the capacity but never past the cap. For example, capacity 1000 with 1500 needed
        // reserves 2000.
        body_.reserve(std::min(max_body_, std::max(needed, body_.capacity() * 2)));
    }
    body_.insert(body_.end(), data, data + taken);
    if (taken < size) {
        body_capped_ = true;
        return false;
    }
    return true;
}

// The watch starts in the send phase when a body goes out, so the first connected check after the
// upload switches to receiving.
TransferWatch::TransferWatch(const WireRequest& request)
    : deadline_(request.deadline),
      timeouts_(request.timeouts),
      posts_body_(request.sends_body),
      body_size_(request.body != nullptr ? request.body->size() : 0),
      paint_due_(Clock::now() + kPaintInterval),
      phase_started_(Clock::now()),
      was_sending_(request.sends_body) {}

// The checks run in order: repaint when due, then the abort request, then the overall deadline,
// then the limit of the current phase.
TransferWatch::Verdict TransferWatch::check(bool connected, std::size_t uploaded) {
    Clock::time_point now = Clock::now();
    if (now >= paint_due_) {
        keep_windows_painted();
        now = Clock::now();
        paint_due_ = now + kPaintInterval;
    }
    if (transfer_abort_requested()) {
        return Verdict::aborted;
    }
    if (deadline_ && now >= *deadline_) {
        return Verdict::timed_out;
    }
    if (!connected) {
        // Still resolving or connecting: the connect time-out governs this part.
        phase_started_ = now;
        return Verdict::go_on;
    }
    // For example, with send 5000 and receive 10000 and the upload done at 3 s, the receive limit
    // counts its 10 s from that moment.
    const bool sending = posts_body_ && uploaded < body_size_;
    if (sending != was_sending_) {
        was_sending_ = sending;
        phase_started_ = now;
    }
    // Each time-out bounds its whole phase: a server trickling bytes cannot stretch it.
    const int limit = sending ? timeouts_.send : timeouts_.receive;
    if (limit > 0 && now - phase_started_ > std::chrono::milliseconds(limit)) {
        return Verdict::timed_out;
    }
    return Verdict::go_on;
}

HttpRequest::HttpRequest(std::shared_ptr<HttpConnection> connection, Text verb, Text object_name,
                         bool secure)
    : connection_(std::move(connection)),
      verb_(std::move(verb)),
      object_name_(std::move(object_name)),
      secure_(secure) {}

// Lines are split on CR LF first, so a lone CR or LF left inside a line marks it as smuggling a
// header. True only when every non-empty line was taken. AddIfNew takes precedence over the other
// flags.
bool HttpRequest::add_headers(const Text& lines, unsigned flags) {
    bool all_taken = true;
    for (const Text& line : split_text(lines, "\r\n")) {
        if (line.empty()) {
            continue;
        }
        if (has_line_break(line)) {
            all_taken = false;
            continue;
        }
        std::size_t colon = line.find(':');
        // A line without a colon gets an empty name and is refused.
        Text name = colon == Text::npos ? Text() : trim_blanks(line.substr(0, colon));
        if (name.empty()) {
            all_taken = false;
            continue;
        }
        Text value = trim_blanks(line.substr(colon + 1));
        auto existing = find_header(headers_, name);
        bool present = existing != headers_.end();
        if ((flags & kHttpHeaderAddIfNew) != 0) {
            if (present) {
                all_taken = false;
            } else {
                headers_.emplace_back(name, value);
            }
        } else if ((flags & kHttpHeaderReplace) != 0) {
            if (present && value.empty()) {
                // An empty value removes every copy of the header, but a non-empty value replaces
                // only the first.
                remove_headers(headers_, name);
            } else if (present) {
                existing->second = value;
            } else if ((flags & kHttpHeaderAdd) != 0) {
                // Add|Replace with an empty value and no such header adds nothing, yet the line
                // still counts as taken.
                if (!value.empty()) {
                    headers_.emplace_back(name, value);
                }
            } else {
                all_taken = false;
            }
        } else {
            headers_.emplace_back(name, value);
        }
    }
    return all_taken;
}

bool HttpRequest::has_header(const Text& name) const {
    return std::any_of(headers_.begin(), headers_.end(),
                       [&](const auto& header) { return equal_ignoring_case(header.first, name); });
}

void HttpRequest::set_proxy_credentials(const Text& user, const Text& password) {
    proxy_user_ = user;
    proxy_password_ = password;
}

void HttpRequest::set_server_credentials(const Text& user, const Text& password, int scheme) {
    server_user_ = user;
    server_password_ = password;
    server_scheme_ = scheme;
}

// Clears only the response; the caller's headers and credentials stay.
void HttpRequest::reset_response() {
    error_ = HttpError::none;
    raw_headers_.clear();
    status_code_ = 0;
    body_.clear();
    read_position_ = 0;
    body_truncated_ = false;
}

bool HttpRequest::send(const Bytes& body) {
    reset_response();
    // A verb with blanks or line breaks would rewrite the request line.
    if (!connection_ || !connection_->valid() || verb_.find_first_of("\r\n \t") != Text::npos) {
        error_ = HttpError::other;
        return false;
    }
    HttpSession& session = connection_->session();
    // "a" is sent as "/a".
    Text object =
        object_name_.empty() || object_name_[0] != '/' ? "/" + object_name_ : object_name_;
    Text url = http_url_origin(secure_ ? kUrlSchemeHttps : kUrlSchemeHttp, connection_->host(),
                               connection_->port()) +
               object;
    Text verb = verb_;
    Bytes hop_body = body;
    // Hops may drop headers and credentials (the caller's Authorization and Cookie go to
    // their own host only); a later send starts from the caller's set.
    HeaderList saved_headers = headers_;
    const Text saved_user = server_user_;
    const Text saved_password = server_password_;
    auto restore = [&] {
        headers_ = saved_headers;
        server_user_ = saved_user;
        server_password_ = saved_password;
    };
    int total = session.timeouts().total;
    // The total time-out is fixed once per send and covers every hop; 0 or below sets no deadline
    // of our own.
    exchange_deadline_ =
        total > 0
            ? std::optional<Clock::time_point>(Clock::now() + std::chrono::milliseconds(total))
            : std::nullopt;
    // With max_redirects 10, up to 10 redirects are followed (11 requests). A redirect response
    // arriving at hop 10 is itself the result.
    for (int hop = 0;; ++hop) {
        error_ = perform(url, verb, hop_body);
        if (error_ != HttpError::none) {
            restore();
            return false;
        }
        if (!follow_redirects_ || hop >= session.max_redirects() ||
            !is_redirect_status(status_code_)) {
            break;
        }
        // Resolved here, the same way on every system (libcurl would escape raw bytes in
        // lower-case hex).
        Text location = header_value(raw_headers_, "Location").value_or(Text());
        Text next = resolve_reference(url, escape_url_bytes(location));
        // An empty Location, or one that does not resolve to HTTP or HTTPS, makes the redirect
        // response itself the result.
        if (location.empty() || !is_http_or_https_url(next)) {
            break;
        }
        // Browsers turn a redirected POST into a GET unless the status keeps the method.
        if (status_code_ != 307 && status_code_ != 308 && verb != "HEAD") {
            verb = "GET";
            hop_body.clear();
            remove_headers(headers_, "Content-Type");
            remove_headers(headers_, "Content-Length");
        }
        HttpUrlParts from;
        HttpUrlParts to;
        // A change of scheme alone, with the same host and port, keeps credentials and the
        // caller's Cookie header.
        if (!crack_http_url(url, from) || !crack_http_url(next, to) ||
            lower_text(from.host) != lower_text(to.host) || from.port != to.port) {
            remove_headers(headers_, "Authorization");
            remove_headers(headers_, "Cookie");
            server_user_.clear();
            server_password_.clear();
        }
        url = next;
    }
    // Restores the caller's headers and credentials on success too, so the next send starts from
    // them.
    restore();
    return true;
}

HttpError HttpRequest::perform(const Text& url, const Text& verb, const Bytes& body) {
    HttpSession& session = connection_->session();
    reset_response();

    WireRequest request;
    request.url = url;
    request.verb = verb;
    request.body = &body;
    // HEAD never sends a body, GET sends one only when it is non-empty, and every other verb
    // always does.
    request.sends_body = verb != "HEAD" && !(verb == "GET" && body.empty());
    request.headers = headers_;
    // Store cookies are added only when no Cookie header is set. After a cross-host hop has
    // dropped the caller's header, the store's cookies for the new URL are sent instead.
    if (automatic_cookies_ && find_header(request.headers, "Cookie") == request.headers.end()) {
        Text cookies = session.cookie_store().cookies_for(url);
        if (!cookies.empty()) {
            request.headers.emplace_back("Cookie", cookies);
        }
    }
    const Text& agent = session.user_agent();
    // With no line break, find_first_of gives npos and the whole agent is kept.
    request.user_agent = agent.substr(0, agent.find_first_of("\r\n"));
    request.proxy = session.proxy();
    request.proxy_user = proxy_user_;
    request.proxy_password = proxy_password_;
    request.server_user = server_user_;
    request.server_password = server_password_;
    request.server_scheme = server_scheme_;
    request.ignore_certificate_errors = ignore_certificate_errors_;
    request.ipv4_only = session.ipv4_only();
    request.timeouts = session.timeouts();
    request.max_body_bytes = session.max_body_bytes();
    request.deadline = exchange_deadline_;
    // The earlier of the send's deadline and the session's deadline applies.
    if (session.deadline() && (!request.deadline || *session.deadline() < *request.deadline)) {
        request.deadline = session.deadline();
    }
    // These checks come before the count, so a hop refused here is not counted as started.
    if (transfer_abort_requested()) {
        return HttpError::aborted;
    }
    if (request.deadline && Clock::now() >= *request.deadline) {
        return HttpError::timeout;
    }

    ++transfers_started;
    TransferScope busy;
    // The collector writes straight into body_, so no second copy of the body is made.
    WireCollector collector(body_, request.max_body_bytes);
    const WireResult end = connection_->wire_->exchange(request, collector);
    if (end.aborted) {
        body_.clear();
        return HttpError::aborted;
    }
    // A timed-out exchange reports timeout whatever error the wire gave.
    const HttpError error = end.timed_out ? HttpError::timeout : end.error;
    // A response whose headers arrived counts even when its body broke off or was capped.
    const bool response_arrived = collector.headers_complete() && end.status > 0;
    // A response is kept only when its headers arrived and it ended by the cap, a broken
    // connection or a time-out. Otherwise the body is dropped and the error returned.
    if (error != HttpError::none &&
        !(response_arrived && (collector.body_capped() || error == HttpError::connection_error ||
                               error == HttpError::timeout))) {
        body_.clear();
        return collector.header_overflow() ? HttpError::invalid_response : error;
    }
    // Only such kept partial responses are marked truncated.
    body_truncated_ = error != HttpError::none;
    raw_headers_ = collector.headers();
    status_code_ = end.status;
    if (automatic_cookies_) {
        // Cookies are stored against this hop's URL, so the next hop's perform already sends them.
        for (const Text& value : header_values(raw_headers_, "Set-Cookie")) {
            session.cookie_store().set_from_header(url, value);
        }
    }
    return HttpError::none;
}

// "HTTP/1.1 404 Not Found" gives "Not Found", while a status line with no reason phrase, such as
// "HTTP/1.1 200", gives empty text.
Text HttpRequest::status_text() const {
    std::size_t line_end = raw_headers_.find("\r\n");
    Text status_line = raw_headers_.substr(0, line_end);
    std::size_t first_space = status_line.find(' ');
    if (first_space == Text::npos) {
        return Text();
    }
    std::size_t second_space = status_line.find(' ', first_space + 1);
    return second_space == Text::npos ? Text() : trim_blanks(status_line.substr(second_space + 1));
}

Bytes HttpRequest::take_body() {
    // Bytes already taken by read() are dropped, so only the unread rest is handed over.
    if (read_position_ > 0) {
        body_.erase(body_.begin(), body_.begin() + static_cast<std::ptrdiff_t>(read_position_));
    }
    read_position_ = 0;
    return std::move(body_);
}

// Copies from the read position and moves it on, so repeated calls walk the body. It returns 0
// once all is read.
std::size_t HttpRequest::read(std::uint8_t* buffer, std::size_t capacity) {
    std::size_t count = std::min(capacity, available());
    if (count > 0) {
        std::memcpy(buffer, body_.data() + read_position_, count);
        read_position_ += count;
    }
    return count;
}
