// A loopback TCP server with scripted answers, over the sockets of loopback_socket.h.
#include "scripted_server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Lower-cases the head so the header name matches in any case, then parses the digits after it; a
// head without Content-Length gives 0.
std::size_t declared_length(const std::string& head) {
    std::string lower;
    for (char c : head) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    std::size_t at = lower.find("\r\ncontent-length:");
    // 17 is the length of "\r\ncontent-length:", so strtoul starts right after the colon, skips
    // the blank and, for "Content-Length: 12", reads 12.
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

// Content-Length counts the body's bytes, e.g. a body of "ok" gives "Content-Length: 2".
std::string http_answer(const std::string& body, const std::string& extra_headers,
                        const std::string& status) {
    return "HTTP/1.1 " + status + "\r\n" + extra_headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// Returns "" when the connection or a full send fails; a read of 0 or an error ends reading early
// with whatever had arrived.
std::string raw_exchange(int port, const std::string& request, int timeout_ms) {
    const LoopbackSocket socket = connect_to_loopback(port);
    std::string answer;
    if (socket != kNoSocket &&
        send_some(socket, request.data(), request.size()) == static_cast<long>(request.size())) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            // Waits in 20 ms slices so the deadline is checked between them.
            if (!wait_readable(socket, 20)) {
                continue;
            }
            const long count = receive_some(socket, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(count));
        }
    }
    close_socket(socket);
    return answer;
}

ScriptedServer::ScriptedServer(Responder responder, bool hold_open) {
    // Wraps the responder as a planner whose bytes go out at once; an empty answer always closes,
    // even with hold_open.
    planner_ = [responder = std::move(responder), hold_open](const std::string& request) {
        ScriptedAnswer answer;
        answer.bytes = responder(request);
        answer.end = hold_open && !answer.bytes.empty() ? ScriptedAnswer::End::hold
                                                        : ScriptedAnswer::End::close;
        return answer;
    };
    start();
}

ScriptedServer::ScriptedServer(Planner planner) : planner_(std::move(planner)) {
    start();
}

// When no port can be bound no thread starts and port() stays 0.
void ScriptedServer::start() {
    listener_ = listen_on_loopback(port_);
    if (listener_ != kNoSocket) {
        thread_ = std::thread([this] { serve(); });
    }
}

ScriptedServer::~ScriptedServer() {
    // serve() and read_request() check stopping_ between 20 ms waits, so the join ends soon; held
    // sockets are closed only after it, since serve() adds to open_sockets_ without a lock.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    for (LoopbackSocket socket : open_sockets_) {
        close_socket(socket);
    }
    close_socket(listener_);
}

std::string ScriptedServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// A copy taken under the lock, since serve() appends from its own thread.
std::vector<std::string> ScriptedServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Reads until the head and the body it declares have arrived, the peer ends, the server stops or 1
// MiB is read; e.g. a head ending at offset 100 with Content-Length 20 gives wanted 100 + 4 + 20 =
// 124.
std::string ScriptedServer::read_request(LoopbackSocket socket) {
    std::string request;
    std::size_t wanted = std::string::npos;
    char buffer[4096];
    while (!stopping_ && request.size() < (1u << 20)) {
        if (wanted != std::string::npos && request.size() >= wanted) {
            break;
        }
        if (!wait_readable(socket, 20)) {
            continue;
        }
        const long count = receive_some(socket, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(count));
        std::size_t head_end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && head_end != std::string::npos) {
            // The head passed keeps the last header's CR LF but not the blank line.
            wanted = head_end + 4 + declared_length(request.substr(0, head_end + 2));
        }
    }
    return request;
}

// Serves one connection at a time, so a held or dripping answer delays the next accept.
void ScriptedServer::serve() {
    while (!stopping_) {
        if (!wait_readable(listener_, 20)) {
            continue;
        }
        const LoopbackSocket socket = accept_connection(listener_);
        if (socket == kNoSocket) {
            continue;
        }
        // Counted before reading, so a connection that sends nothing still counts.
        ++accepted_;
        std::string request = read_request(socket);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        const ScriptedAnswer answer = planner_(request);
        const std::string& bytes = answer.bytes;
        std::size_t sent = 0;
        while (sent < bytes.size() && !stopping_) {
            // E.g. 10 bytes with drip_after 4 and drip_ms 50 send 4 bytes at once, then 6 single
            // bytes each followed by a 50 ms pause; with drip_after 0 the drip starts at the first
            // byte.
            const bool dripping = answer.drip_ms > 0 && sent >= answer.drip_after;
            const std::size_t piece = dripping ? 1
                                      : answer.drip_ms > 0
                                          ? std::min(answer.drip_after, bytes.size()) - sent
                                          : bytes.size() - sent;
            const long count = send_some(socket, bytes.data() + sent, piece);
            // A failed send stops the answer; the connection still ends the way the answer
            // planned.
            if (count <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(count);
            if (dripping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.drip_ms));
            }
        }
        // A held socket stays open until the destructor closes it.
        if (answer.end == ScriptedAnswer::End::hold) {
            open_sockets_.push_back(socket);
        } else if (answer.end == ScriptedAnswer::End::reset) {
            reset_socket(socket);
        } else {
            // shut_down ends both directions, so the peer reads its end, before the handle is
            // closed.
            shut_down(socket);
            close_socket(socket);
        }
    }
}

// Backlog 4, and nothing ever accepts, so connections wait in the system's queue with no answer.
SilentPort::SilentPort() {
    listener_ = listen_on_loopback(port_, 4);
}

SilentPort::~SilentPort() {
    close();
}

std::string SilentPort::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Setting kNoSocket makes the destructor's later close do nothing.
void SilentPort::close() {
    close_socket(listener_);
    listener_ = kNoSocket;
}
