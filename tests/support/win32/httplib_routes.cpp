// The routes and messages of the Windows test build's cpp-httplib subset.
#include <httplib.h>

namespace httplib {

namespace {

// ASCII case-insensitive equality, with the lengths compared first; "content-type" equals
// "Content-Type".
bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool Request::has_header(const std::string& key) const {
    for (const auto& [name, value] : headers) {
        if (same_name(name, key)) {
            return true;
        }
    }
    return false;
}

std::string Request::get_header_value(const std::string& key) const {
    for (const auto& [name, value] : headers) {
        if (same_name(name, key)) {
            return value;
        }
    }
    return std::string();
}

// Erases every header of that name in any case, using erase's result as the next position, then
// appends one, so the header ends up last.
void Response::set_header(const std::string& key, const std::string& value) {
    for (auto it = headers.begin(); it != headers.end();) {
        it = same_name(it->first, key) ? headers.erase(it) : it + 1;
    }
    headers.emplace_back(key, value);
}

// Replaces the body and any Content-Type header.
void Response::set_content(const std::string& content, const std::string& content_type) {
    body = content;
    set_header("Content-Type", content_type);
}

// The body is left as it is.
void Response::set_redirect(const std::string& url, int redirect_status) {
    set_header("Location", url);
    status = redirect_status;
}

Server& Server::Get(const std::string& pattern, Handler handler) {
    // Routes keep their registration order. The pattern is compiled here, so std::regex throws on
    // an invalid one at registration time.
    routes_.push_back({"GET", std::regex(pattern), std::move(handler)});
    return *this;
}

Server& Server::Post(const std::string& pattern, Handler handler) {
    routes_.push_back({"POST", std::regex(pattern), std::move(handler)});
    return *this;
}

void Server::route(Request& request, Response& response) const {
    // As cpp-httplib does, a HEAD request takes the GET route and sends no body.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    // The first route in registration order wins. Its pattern must match the whole path, so
    // "/update" does not match "/update/x".
    for (const Route& candidate : routes_) {
        if (candidate.method == method &&
            std::regex_match(request.path, request.matches, candidate.pattern)) {
            candidate.handler(request, response);
            return;
        }
    }
    // No route matched: status 404 with whatever body and headers the response already had.
    response.status = 404;
}

}  // namespace httplib
