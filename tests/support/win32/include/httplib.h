// The server side of cpp-httplib that the loopback tests name (Server::Get and Post with
// their path patterns, Request, Response), for the Windows test build, where Debian's
// cpp-httplib does not build. Here a Server only keeps routes; LoopbackServer serves them
// over Winsock (win32/loopback_server.cpp). Plain HTTP, whole bodies, no content providers.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace httplib {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string path;
    std::string target;
    Headers headers;
    std::string body;
    std::string remote_addr;
    std::smatch matches;  // of the route's pattern against path

    bool has_header(const std::string& key) const;
    // The first header of that name in any case; empty when there is none.
    std::string get_header_value(const std::string& key) const;
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;

    // Replaces any header of that name.
    void set_header(const std::string& key, const std::string& value);
    void set_content(const std::string& content, const std::string& content_type);
    void set_redirect(const std::string& url, int status = 302);
};

using Handler = std::function<void(const Request&, Response&)>;

class Server {
  public:
    Server& Get(const std::string& pattern, Handler handler);
    Server& Post(const std::string& pattern, Handler handler);

    // Not cpp-httplib's: runs the first route whose method and pattern match (its groups in
    // request.matches, which refer to request.path); 404 when none does.
    void route(Request& request, Response& response) const;

  private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace httplib
