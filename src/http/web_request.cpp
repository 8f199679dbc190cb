// One complete HTTP or HTTPS exchange over the platform's HTTP transport.
#include "http/web_request.h"

#include <memory>

#include "base/header_block.h"
#include "http/http_text.h"
#include "http/set_cookie_walk.h"
#include "platform/cookie_store.h"
#include "platform/http_transport.h"
#include "platform/http_url.h"
#include "platform/url_reference.h"

namespace {

// The position of each verb is its `method` index: 0 is GET and 1 is POST, matching kWebGet and
// kWebPost. Any index outside 0..7 is turned into GET before this table is read.
const char* const kVerbs[] = {"GET",     "POST",   "HEAD",  "PUT",
                              "OPTIONS", "DELETE", "TRACE", "CONNECT"};
// Used when the caller's headers carry no User-Agent value, or only an empty one.
const Text kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// The header block must fit this buffer, its terminating zero included.
constexpr std::size_t kHeaderBuffer = 5000;
// This limits only the connect phase. The whole exchange is bounded separately by
// kWebRequestTimeoutMs.
constexpr int kConnectTimeoutMs = 15000;

bool contains_ignoring_case(const Text& text, const Text& search) {
    // find_text is called with start 1 and the flag this helper's name refers to. A positive
    // result counts as found.
    return find_text(text, search, 1, true) > 0;
}

Text user_agent_of(const Text& header_text) {
    // header_value gives an optional. Both an absent header and an empty value fall back to
    // kDefaultUserAgent.
    Text agent = header_value(header_text, "User-Agent").value_or(Text());
    return agent.empty() ? kDefaultUserAgent : agent;
}

void append_line(Text& header_text, const Text& line) {
    // Each line is placed after a CR LF, so text with no lines yet would begin with one. When
    // complete_headers is set, the empty case is seeded with an Accept line first.
    header_text += "\r\n" + line;
}

// "a=1; b=2": the pairs the response sets, in order, empty ones left out.
Text cookies_set_by(const Text& response_headers) {
    TextArray pairs;
    for (Text pair : set_cookie_pairs(response_headers)) {
        // Every pair from set_cookie_pairs ends with ";". Dropping it leaves "name=value", and a
        // pair that was only ";" becomes empty and is skipped.
        pair.pop_back();  // the ";" each pair ends with
        if (!pair.empty()) {
            pairs.push_back(pair);
        }
    }
    // For example, pairs "a=1;" and "b=2;" become "a=1; b=2".
    return join_texts(pairs, "; ");
}

}  // namespace

Bytes web_request(const Text& url, int method, const Text& body_text, Text* send_cookies,
                  Text* received_cookies, const Text& extra_headers, Text* response_headers,
                  bool no_redirect, Bytes* body_bytes, const Text& proxy, bool merge_cookies,
                  bool complete_headers, bool normalize_header_names, WebExchange* exchange) {
    // The exchange is cleared first, so an early return leaves complete false and status_code 0
    // rather than an earlier call's values.
    if (exchange != nullptr) {
        *exchange = WebExchange();
    }
    Text header_text =
        normalize_header_names ? ::normalize_header_names(extra_headers) : extra_headers;
    if (method < 0 || method > 7) {
        method = kWebGet;
    }
    const Text verb = kVerbs[method];
    const Text sent_url = request_url(url);
    const bool https = is_https_url(sent_url);
    Text user_agent = user_agent_of(header_text);

    auto session = std::make_shared<HttpSession>(user_agent);
    if (!proxy.empty()) {
        // A plain-HTTP request gets the proxy prefixed, so "host:8080" becomes "http=host:8080".
        // An HTTPS request gets it unchanged.
        session->set_proxy(https ? proxy : "http=" + proxy);
    }
    HttpTimeouts timeouts;
    timeouts.connect = kConnectTimeoutMs;
    timeouts.total = kWebRequestTimeoutMs;
    session->set_timeouts(timeouts);
    session->set_max_body_bytes(kWebRequestMaxBody);
    // With automatic cookies on, cookies persist across calls in the process-wide store.
    session->use_cookie_store(&system_cookie_store());

    // The cracker, unlike the text helpers, reads user:password@ and bracketed IPv6 hosts.
    HttpUrlParts parts;
    const Text full_url = with_http_scheme(sent_url);
    if (!crack_http_url(full_url, parts)) {
        return Bytes();
    }
    auto connection = std::make_shared<HttpConnection>(session, parts.host, parts.port);
    if (!connection->valid()) {
        return Bytes();
    }
    // When the path is empty, the object name is "/" alone, without parts.extra.
    HttpRequest request(connection, verb, parts.path.empty() ? "/" : parts.path + parts.extra,
                        https);
    // When the caller supplies cookie text, the transport's store is not used, and the only Cookie
    // header is the one built from send_cookies below.
    request.set_automatic_cookies(send_cookies == nullptr);
    request.set_follow_redirects(!no_redirect);

    // Each default is added only when no header of that name is present, checked ignoring case.
    // The Referer is the request URL itself.
    if (complete_headers) {
        if (header_text.empty()) {
            header_text = "Accept: */*";
        }
        if (!contains_ignoring_case(header_text, "Accept:")) {
            append_line(header_text, "Accept: */*");
        }
        if (!contains_ignoring_case(header_text, "Referer:")) {
            append_line(header_text, "Referer: " + sent_url);
        }
        if (!contains_ignoring_case(header_text, "Accept-Language:")) {
            append_line(header_text, "Accept-Language: zh-cn");
        }
        if (method == kWebPost && !contains_ignoring_case(header_text, "Content-Type:")) {
            append_line(header_text, "Content-Type: application/x-www-form-urlencoded");
        }
    }
    if (send_cookies != nullptr && !send_cookies->empty()) {
        // Text that already contains "Cookie:" is sent as the whole line. Otherwise the prefix is
        // added, so "a=1" becomes "Cookie: a=1".
        append_line(header_text, find_text(*send_cookies, "Cookie:") > 0
                                     ? *send_cookies
                                     : "Cookie: " + *send_cookies);
    }
    request.add_headers(header_text, kHttpHeaderAdd);

    Bytes local_body;
    // A non-empty caller `body_bytes` wins over body_text. An empty one receives the bytes of
    // body_text, which are the bytes sent.
    Bytes& body = body_bytes != nullptr ? *body_bytes : local_body;
    if (method == kWebGet) {
        // GET always sends no body, whatever body_text holds.
        request.send(Bytes());
    } else {
        if (body.empty()) {
            body = text_to_bytes(body_text);
        }
        request.send(body);
    }

    Bytes result = request.take_body();
    if (exchange != nullptr) {
        // A body cut at kWebRequestMaxBody counts as incomplete even with a good status.
        exchange->complete = request.error() == HttpError::none && request.status_code() > 0 &&
                             !request.body_truncated();
        exchange->status_code = request.status_code();
        exchange->raw_headers = request.raw_headers();
    }
    // A block that does not fit the header buffer reads as no headers at all.
    Text headers = request.raw_headers().size() < kHeaderBuffer ? request.raw_headers() : Text();
    if (response_headers != nullptr) {
        *response_headers = headers;
    }

    Text received = cookies_set_by(headers);
    if (merge_cookies && send_cookies != nullptr) {
        received = merge_cookie_text(*send_cookies, received);
    }
    if (received_cookies != nullptr) {
        *received_cookies = received;
    }
    // The body is returned whatever the status code, including error pages.
    return result;
}
