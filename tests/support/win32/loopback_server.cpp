// Loopback HTTP servers for tests on Windows: the routes of win32/include/httplib.h
// served by the Winsock listener. No HTTPS here: no TLS server builds for mingw-w64.
#include "support/loopback_server.h"

#include <winsock2.h>

#include "support/win32/http_listener.h"

// Adapts the Winsock listener to the route table. Each request is copied into an httplib::Request
// and routed, and the Response is copied back.
struct LoopbackServer::Serving {
    explicit Serving(const httplib::Server& routes)
        : listener([&routes](const ListenerRequest& request) {
              // Not const, because route() fills req.matches.
              httplib::Request req;
              req.method = request.method;
              req.path = request.path;
              req.target = request.target;
              req.headers = request.headers;
              req.body = request.body;
              req.remote_addr = request.remote_addr;
              httplib::Response res;
              routes.route(req, res);
              ListenerResponse response;
              response.status = res.status;
              response.headers = res.headers;
              response.body = res.body;
              // close stays false, so the connection is kept for further requests unless the
              // client asks for a close.
              return response;
          }) {}

    HttpListener listener;
};

LoopbackServer::LoopbackServer()
    : server_(std::make_unique<httplib::Server>()), serving_(std::make_unique<Serving>(*server_)) {}

// The certificates go unused; start() on such a server only reports an error.
LoopbackServer::LoopbackServer(const TestCertificates&)
    : server_(std::make_unique<httplib::Server>()),
      serving_(std::make_unique<Serving>(*server_)),
      secure_(true) {}

LoopbackServer::~LoopbackServer() {
    stop();
}

bool LoopbackServer::start() {
    failure_.clear();
    if (secure_) {
        return fail("HTTPS is not served in the Windows test build");
    }
    if (!serving_->listener.start()) {
        return fail("cannot bind 127.0.0.1: Winsock error " + std::to_string(WSAGetLastError()));
    }
    // port_ changes only after a successful start.
    port_ = serving_->listener.port();
    return true;
}

void LoopbackServer::stop() {
    serving_->listener.stop();
}

int LoopbackServer::accepted_connections() const {
    return serving_->listener.accepted_connections();
}
