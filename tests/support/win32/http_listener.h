// An HTTP/1.1 server on 127.0.0.1 over Winsock, for the loopback servers of the Windows
// test build: each connection is served on its own thread, so a handler may block without
// holding up the others, and stays open for further requests until the client closes it,
// asks for a close, or leaves it idle for 2 s.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback_socket.h"

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ListenerRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // the target up to its query
    HeaderList headers;
    std::string body;  // as long as its Content-Length says
    std::string remote_addr;
    // The first header of that name in any case; empty when there is none.
    std::string header(const std::string& name) const;
};

struct ListenerResponse {
    int status = 200;
    // Content-Length is added from the body unless one is here.
    HeaderList headers;
    std::string body;
    // The head and body go out, then the connection closes, whatever the head promised.
    bool close = false;
};

class HttpListener {
  public:
    using Handler = std::function<ListenerResponse(const ListenerRequest&)>;

    explicit HttpListener(Handler handler);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Listens on a free port; false when it cannot.
    bool start();
    // Stops accepting, closes every connection and waits for their threads (a handler that
    // blocks must be released first).
    void stop();
    bool is_running() const { return running_; }
    int port() const { return port_; }
    int accepted_connections() const { return accepted_; }

  private:
    struct Connection {
        LoopbackSocket socket;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void accept_loop();
    void serve(Connection& connection);
    void reap_finished();

    Handler handler_;
    LoopbackSocket listener_ = kNoSocket;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread accept_thread_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};
