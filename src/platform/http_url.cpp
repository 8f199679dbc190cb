// URL cracking for the HTTP clients.
#include "platform/http_url.h"

namespace {

// Lowers only the head of `text`, so `prefix` must already be in lower case to match.
bool starts_with_ignoring_case(const Text& text, const Text& prefix) {
    return lower_text(left_text(text, static_cast<int>(prefix.size()))) == prefix;
}

// Takes one to five decimal digits worth 1 to 65535. Five digits keep the value at most 99999, so
// the int cannot overflow. For example, "08080" gives 8080, while "0" and "65536" fail. `port` is
// left untouched on failure.
bool read_port(const Text& digits, int& port) {
    if (digits.empty() || digits.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        return false;
    }
    port = value;
    return true;
}

}  // namespace

bool is_https_url(const Text& url) {
    return starts_with_ignoring_case(url, "https://");
}

bool is_http_or_https_url(const Text& url) {
    return is_https_url(url) || starts_with_ignoring_case(url, "http://");
}

Text with_http_scheme(const Text& url) {
    return is_http_or_https_url(url) ? url : "http://" + url;
}

bool crack_http_url(const Text& url, HttpUrlParts& parts) {
    // Results go into a local copy that is assigned to `parts` only at the end, so `parts` stays
    // as it was on every false return.
    HttpUrlParts cracked;
    std::size_t rest;
    if (starts_with_ignoring_case(url, "http://")) {
        cracked.scheme = kUrlSchemeHttp;
        cracked.port = 80;
        rest = 7;
    } else if (starts_with_ignoring_case(url, "https://")) {
        cracked.scheme = kUrlSchemeHttps;
        cracked.port = 443;
        rest = 8;
    } else {
        return false;
    }
    std::size_t authority_end = url.find_first_of("/?#", rest);
    if (authority_end == Text::npos) {
        authority_end = url.size();
    }
    Text authority = url.substr(rest, authority_end - rest);
    // Searching from the end drops everything up to the last '@', even when the user info itself
    // holds one.
    std::size_t at = authority.rfind('@');
    if (at != Text::npos) {
        authority = authority.substr(at + 1);
    }
    Text port_text;
    // For a bracketed IPv6 host, the host is taken between the brackets and only ":port" may
    // follow them.
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        if (close == Text::npos) {
            return false;
        }
        cracked.host = authority.substr(1, close - 1);
        Text after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                return false;
            }
            port_text = after.substr(1);
        }
    } else {
        std::size_t colon = authority.find(':');
        // Without a colon, npos makes substr take the whole authority as the host.
        cracked.host = authority.substr(0, colon);
        if (colon != Text::npos) {
            port_text = authority.substr(colon + 1);
        }
    }
    if (cracked.host.empty()) {
        return false;
    }
    if (!port_text.empty() && !read_port(port_text, cracked.port)) {
        return false;
    }
    std::size_t extra_start = url.find_first_of("?#", authority_end);
    if (extra_start == Text::npos) {
        extra_start = url.size();
    }
    cracked.path = url.substr(authority_end, extra_start - authority_end);
    cracked.extra = url.substr(extra_start);
    parts = cracked;
    return true;
}

Text http_url_origin(int scheme, const Text& host, int port) {
    Text origin = scheme == kUrlSchemeHttps ? "https://" : "http://";
    // A host holding a colon is taken as IPv6 and bracketed again, the reverse of crack_http_url.
    origin += host.find(':') != Text::npos ? "[" + host + "]" : host;
    return origin + ":" + std::to_string(port);
}
