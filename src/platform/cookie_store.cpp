// Cookie stores by URL host and path.
#include "platform/cookie_store.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include "base/http_date.h"
#include "platform/clock.h"
#include "platform/http_url.h"

namespace {

// The whole Set-Cookie value, name, value and attributes together, counts against this cap.
// set_from_header checks it before parsing anything.
constexpr std::size_t kMaxCookieBytes = 4096;

// Browsers keep no cookie longer than 400 days; this also keeps the expiry from overflowing.
constexpr long long kMaxLifetime = 400LL * 24 * 3600;

// True when the host is the domain itself or ends with it just after a dot. For example, "x.ab.c"
// matches "ab.c", but "xab.c" does not, because the byte before the suffix must be '.'.
bool domain_matches(const Text& host, const Text& domain) {
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// The match is a prefix match that must end on a segment boundary. Cookie path "/a" matches "/a"
// and "/a/b" but not "/ab", and "/a/" matches anything starting with it. A cookie path longer than
// the request path fails the compare, so the index below stays in range.
bool path_matches(const Text& request_path, const Text& cookie_path) {
    if (request_path.compare(0, cookie_path.size(), cookie_path) != 0) {
        return false;
    }
    return request_path.size() == cookie_path.size() || cookie_path.back() == '/' ||
           request_path[cookie_path.size()] == '/';
}

// Gives the request path up to its last slash: "/a/b/c" gives "/a/b". An empty path, one not
// starting with '/', or one whose only slash leads (such as "/a") gives "/". The result is never
// empty, and path_matches relies on that for back().
Text default_path(const Text& request_path) {
    std::size_t slash = request_path.rfind('/');
    if (request_path.empty() || request_path[0] != '/' || slash == 0) {
        return "/";
    }
    return request_path.substr(0, slash);
}

}  // namespace

// With an empty name, `data` is taken as the whole header value, so it must carry its own
// "name=value".
bool CookieStore::set_cookie(const Text& url, const Text& name, const Text& data) {
    return set_from_header(url, name.empty() ? data : name + "=" + data);
}

// The first ';' piece is the name and value, and each later piece is an attribute. False means
// nothing was stored; a removal, even of a cookie not held, returns true.
bool CookieStore::set_from_header(const Text& url, const Text& header_value) {
    // Browsers ignore a cookie over 4 KiB.
    if (header_value.size() > kMaxCookieBytes) {
        return false;
    }
    HttpUrlParts parts;
    if (!crack_http_url(url, parts)) {
        return false;
    }
    TextArray pieces = split_bytes(header_value, ";");
    if (pieces.empty()) {
        return false;
    }
    std::size_t equals = pieces[0].find('=');
    if (equals == Text::npos) {
        return false;
    }
    Cookie cookie;
    cookie.name = trim_blanks(pieces[0].substr(0, equals));
    cookie.value = trim_blanks(pieces[0].substr(equals + 1));
    if (cookie.name.empty()) {
        return false;
    }
    // Without a Domain attribute the cookie belongs to the request host itself and to no
    // subdomain.
    Text host = lower_text(parts.host);
    cookie.domain = host;
    cookie.path = default_path(parts.path);
    bool remove = false;
    const std::time_t now = static_cast<std::time_t>(utc_now_seconds());
    bool has_max_age = false;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        Text attribute = pieces[i];
        std::size_t eq = attribute.find('=');
        Text key = lower_text(trim_blanks(attribute.substr(0, eq)));
        Text value = eq == Text::npos ? Text() : trim_blanks(attribute.substr(eq + 1));
        if (key == "domain" && !value.empty()) {
            // A leading dot is dropped, so ".ab.c" acts as "ab.c". A domain the request host does
            // not fall under rejects the whole cookie.
            Text domain = lower_text(value[0] == '.' ? value.substr(1) : value);
            if (!domain_matches(host, domain)) {
                return false;
            }
            cookie.domain = domain;
            cookie.host_only = false;
        } else if (key == "path" && !value.empty() && value[0] == '/') {
            cookie.path = value;
        } else if (key == "secure") {
            cookie.secure = true;
        } else if (key == "max-age" && !value.empty()) {
            // Text strtoll cannot read gives 0, which removes the cookie. For example, Max-Age=-5
            // removes it, while Max-Age=999999999999 is held to 34560000 seconds. Because Max-Age
            // sets has_max_age and overwrites any expiry, it wins over Expires in either order.
            long long seconds = std::strtoll(value.c_str(), nullptr, 10);
            has_max_age = true;
            remove = seconds <= 0;
            cookie.has_expiry = true;
            cookie.expires = now + static_cast<std::time_t>(std::clamp(seconds, 0LL, kMaxLifetime));
        } else if (key == "expires" && !has_max_age) {
            // A date that cannot be parsed is ignored, and the cookie stays as it was.
            if (const std::optional<std::int64_t> when = parse_http_date(value)) {
                cookie.has_expiry = true;
                cookie.expires = static_cast<std::time_t>(*when);
                remove = cookie.expires <= now;
            }
        }
    }
    // Sweeping first lets a lapsed entry under the same key go before the lookup, and keeps
    // make_room from counting dead cookies.
    drop_expired(now);
    // The key joins name, domain and path, so one name under two paths makes two cookies.
    auto existing = by_key_.find(key_of(cookie));
    if (remove) {
        if (existing != by_key_.end()) {
            erase(existing->second);
        }
        return true;
    }
    if (existing != by_key_.end()) {
        // A cookie set again keeps its place (and age) among the others.
        cookie.order = existing->second->order;
        *existing->second = cookie;
        return true;
    }
    // The eviction happens before the append, so the store never exceeds its limits even for a
    // moment.
    make_room(cookie.domain);
    cookie.order = next_order_++;
    cookies_.push_back(cookie);
    by_key_.emplace(key_of(cookie), std::prev(cookies_.end()));
    ++per_domain_[cookie.domain];
    return true;
}

// For example, name "a", domain "bc" and path "/" give "1:a2:bc/".
Text CookieStore::key_of(const Cookie& cookie) {
    // Lengths in front keep "a" + "bc" apart from "ab" + "c".
    return std::to_string(cookie.name.size()) + ":" + cookie.name +
           std::to_string(cookie.domain.size()) + ":" + cookie.domain + cookie.path;
}

// Keeps the key index, the per-domain count (dropped at zero) and the list in step. Every removal
// goes through here.
void CookieStore::erase(Cookies::iterator cookie) {
    by_key_.erase(key_of(*cookie));
    auto count = per_domain_.find(cookie->domain);
    if (count != per_domain_.end() && --count->second == 0) {
        per_domain_.erase(count);
    }
    cookies_.erase(cookie);
}

// Expired cookies are dropped once a second at most, so a store kept for months stays
// small and a flood of cookies does not walk the store for each one.
void CookieStore::drop_expired(std::time_t now) {
    // A second sweep within the same second would find nothing new.
    if (now == swept_at_) {
        return;
    }
    swept_at_ = now;
    for (auto it = cookies_.begin(); it != cookies_.end();) {
        // The next position is taken before erase, which ends `it`.
        auto next = std::next(it);
        if (it->has_expiry && it->expires <= now) {
            erase(it);
        }
        it = next;
    }
}

// When the domain is at its limit, the first cookie of that domain in the list goes. When the
// store is full, the first cookie of all goes. Re-set cookies keep their place, so the first
// cookie in the list is the one added earliest.
void CookieStore::make_room(const Text& domain) {
    auto count = per_domain_.find(domain);
    if (count != per_domain_.end() && count->second >= kMaxPerDomain) {
        erase(std::find_if(cookies_.begin(), cookies_.end(),
                           [&](const Cookie& cookie) { return cookie.domain == domain; }));
    }
    if (cookies_.size() >= kMaxCookies) {
        erase(cookies_.begin());
    }
}

// Gives "a=1; b=2"-style text for the Cookie header. It is empty for a URL that cannot be parsed
// or when no cookie applies.
Text CookieStore::cookies_for(const Text& url) const {
    HttpUrlParts parts;
    if (!crack_http_url(url, parts)) {
        return Text();
    }
    Text host = lower_text(parts.host);
    // An empty URL path counts as "/".
    Text path = parts.path.empty() ? "/" : parts.path;
    const std::time_t now = static_cast<std::time_t>(utc_now_seconds());
    std::vector<const Cookie*> visible;
    for (const Cookie& cookie : cookies_) {
        bool host_ok =
            cookie.host_only ? host == cookie.domain : domain_matches(host, cookie.domain);
        if (host_ok && path_matches(path, cookie.path) &&
            (!cookie.secure || parts.scheme == kUrlSchemeHttps) &&
            (!cookie.has_expiry || cookie.expires > now)) {
            visible.push_back(&cookie);
        }
    }
    // Longer paths go first: a "/a/b" cookie comes before a "/" one. Equal lengths keep the order
    // in which the cookies were first set.
    std::stable_sort(visible.begin(), visible.end(), [](const Cookie* a, const Cookie* b) {
        return a->path.size() != b->path.size() ? a->path.size() > b->path.size()
                                                : a->order < b->order;
    });
    TextArray pairs;
    for (const Cookie* cookie : visible) {
        pairs.push_back(cookie->name + "=" + cookie->value);
    }
    return join_texts(pairs, "; ");
}

// swept_at_ and next_order_ are left as they are, so later cookies still get rising orders.
void CookieStore::clear() {
    cookies_.clear();
    by_key_.clear();
    per_domain_.clear();
}

// One store for the process, created on the first call.
CookieStore& system_cookie_store() {
    static CookieStore store;
    return store;
}
