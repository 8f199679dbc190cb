// A loopback TCP server that answers each connection with bytes the test writes itself:
// for malformed, stalled or closed responses that no well-behaved server would send.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_socket.h"

// "HTTP/1.1 <status>", the extra header lines (each ended by CR LF), Content-Length,
// Connection: close, an empty line and the body.
std::string http_answer(const std::string& body, const std::string& extra_headers = "",
                        const std::string& status = "200 OK");

// Sends `request` as it stands to 127.0.0.1:`port` and returns every byte read until the
// server closes the connection, or `timeout_ms` passes: a client that shows an answer
// exactly as it came.
std::string raw_exchange(int port, const std::string& request, int timeout_ms = 5000);

// One scripted answer: its bytes, how fast they go out, and how the connection ends.
struct ScriptedAnswer {
    enum class End {
        close,  // an orderly close after the bytes
        reset,  // a TCP reset after the bytes
        hold,   // left open until the server stops
    };
    std::string bytes;
    int drip_ms = 0;             // above 0: one byte, then this pause, and so on
    std::size_t drip_after = 0;  // bytes sent at once before the drip starts
    End end = End::close;
};

class ScriptedServer {
  public:
    // Gets the request (head and body) and returns the bytes to write back. An empty
    // answer closes the connection without a response.
    using Responder = std::function<std::string(const std::string& request)>;
    using Planner = std::function<ScriptedAnswer(const std::string& request)>;

    // With `hold_open` every connection stays open after the answer until the server
    // stops, like a server that stops sending.
    explicit ScriptedServer(Responder responder, bool hold_open = false);
    explicit ScriptedServer(Planner planner);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    int accepted_connections() const { return accepted_.load(); }
    std::vector<std::string> requests() const;

  private:
    void serve();
    std::string read_request(LoopbackSocket socket);

    void start();

    Planner planner_;
    LoopbackSocket listener_ = kNoSocket;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<LoopbackSocket> open_sockets_;
    std::thread thread_;
};

// A port of 127.0.0.1 that takes connections into its backlog and never answers them, like
// a server that hangs before it reads; after close() nothing listens there any more.
class SilentPort {
  public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    void close();

  private:
    LoopbackSocket listener_ = kNoSocket;
    int port_ = 0;
};
