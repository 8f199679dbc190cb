// The scripted loopback server of support/scripted_server.h over Winsock, for the tests
// that run on Windows.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/scripted_server.h"
#include "support/win32/loopback_socket.h"

namespace {

// Lowercases only ASCII letters, so every offset found in `lower` is also valid in `head`. The
// search includes the leading CRLF, so the name must begin a header line; 17 is the length of
// "\r\ncontent-length:". strtoul skips the spaces after the colon. A head without the header gives
// 0. Example: "POST / HTTP/1.1\r\nContent-Length: 5\r\n" gives 5.
std::size_t declared_length(const std::string& head) {
    std::string lower;
    for (char c : head) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    std::size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

// Goes through unsigned to turn the int kept in the header's fields back into a SOCKET, reversing
// the narrowing done in start and serve.
SOCKET as_socket(int handle) {
    return static_cast<SOCKET>(static_cast<unsigned>(handle));
}

}  // namespace

// extra_headers is pasted as it stands before Content-Length, so each of its headers must end in
// "\r\n". Example: body "IP: 1" with status "200 OK" gives "HTTP/1.1 200 OK\r\nContent-Length:
// 5\r\nConnection: close\r\n\r\nIP: 1".
std::string http_answer(const std::string& body, const std::string& extra_headers,
                        const std::string& status) {
    return "HTTP/1.1 " + status + "\r\n" + extra_headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// Sends the request once, then keeps what arrives until the peer closes, recv fails or timeout_ms
// passes. It returns whatever came so far. A failed socket, a failed connect or a short send skips
// reading and returns an empty string.
std::string raw_exchange(int port, const std::string& request, int timeout_ms) {
    ensure_winsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    std::string answer;
    if (socket != INVALID_SOCKET &&
        connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, request.data(), static_cast<int>(request.size()), 0) ==
            static_cast<int>(request.size())) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            // The 20 ms poll lets the loop recheck the deadline, so a silent peer is left at most
            // about one poll after timeout_ms.
            if (!wait_readable(socket, 20)) {
                continue;
            }
            const int count = recv(socket, buffer, sizeof buffer, 0);
            if (count <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(count));
        }
    }
    if (socket != INVALID_SOCKET) {
        closesocket(socket);
    }
    return answer;
}

// An empty answer always closes, even with hold_open; only non-empty bytes are held open.
ScriptedServer::ScriptedServer(Responder responder, bool hold_open) {
    planner_ = [responder = std::move(responder), hold_open](const std::string& request) {
        ScriptedAnswer answer;
        answer.bytes = responder(request);
        answer.end = hold_open && !answer.bytes.empty() ? ScriptedAnswer::End::hold
                                                        : ScriptedAnswer::End::close;
        return answer;
    };
    // start comes last because the serving thread calls planner_ from its first connection on.
    start();
}

ScriptedServer::ScriptedServer(Planner planner) : planner_(std::move(planner)) {
    start();
}

// Socket handles fit the header's int fields: Windows hands out small values.
void ScriptedServer::start() {
    // If listening fails, no thread starts and no connection is ever served.
    const SOCKET listener = listen_on_loopback(port_);
    listener_ = static_cast<int>(listener);
    if (listener != INVALID_SOCKET) {
        thread_ = std::thread([this] { serve(); });
    }
}

// stopping_ is set before the join, because serve and read_request check it on every 20 ms poll.
// The sockets are closed only after the join, so the serving thread never uses a closed handle.
// open_sockets_ is only touched by that thread and, after the join, here, so it needs no lock.
ScriptedServer::~ScriptedServer() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    for (int socket : open_sockets_) {
        closesocket(as_socket(socket));
    }
    closesocket(as_socket(listener_));
}

std::string ScriptedServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy taken under mutex_, because the serving thread appends to requests_ at the same
// time.
std::vector<std::string> ScriptedServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Reads until the head plus its declared body has arrived, the peer closes or fails, the server
// stops, or 1 MiB (1u << 20) is held. wanted stays npos until the blank line after the head is
// seen.
std::string ScriptedServer::read_request(int handle) {
    const SOCKET socket = as_socket(handle);
    std::string request;
    std::size_t wanted = std::string::npos;
    char buffer[4096];
    while (!stopping_ && request.size() < (1u << 20)) {
        // Checked before waiting, so a request that came whole in one recv ends without another 20
        // ms poll.
        if (wanted != std::string::npos && request.size() >= wanted) {
            break;
        }
        if (!wait_readable(socket, 20)) {
            continue;
        }
        const int count = recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0) {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(count));
        std::size_t head_end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && head_end != std::string::npos) {
            // The head passed keeps its last CRLF, so declared_length can match a Content-Length
            // on the final header line. Example: "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\n"
            // has its blank line at 35, so wanted = 35 + 4 + 5 = 44.
            wanted = head_end + 4 + declared_length(request.substr(0, head_end + 2));
        }
    }
    return request;
}

// Serves one connection at a time: accept, read the whole request, record it, plan, send, then end
// it as planned. A second client waits until the first is finished.
void ScriptedServer::serve() {
    const SOCKET listener = as_socket(listener_);
    while (!stopping_) {
        if (!wait_readable(listener, 20)) {
            continue;
        }
        const SOCKET socket = accept(listener, nullptr, nullptr);
        if (socket == INVALID_SOCKET) {
            continue;
        }
        // Counted before the request is read, so a test can tell that a connection is under way
        // while the server is still silent.
        ++accepted_;
        std::string request = read_request(static_cast<int>(socket));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before the planner runs, so requests() already shows it while the answer is
            // being planned.
            requests_.push_back(request);
        }
        const ScriptedAnswer answer = planner_(request);
        const std::string& bytes = answer.bytes;
        std::size_t sent = 0;
        while (sent < bytes.size() && !stopping_) {
            // With drip_ms set, the first drip_after bytes go in one piece and the rest go one
            // byte per send, with a sleep after each. Example: 10 bytes, drip_after 4, drip_ms 50:
            // one send of 4, then 6 single bytes, about 300 ms. After a partial first send, the
            // next piece is the rest up to drip_after.
            const bool dripping = answer.drip_ms > 0 && sent >= answer.drip_after;
            const std::size_t piece = dripping ? 1
                                      : answer.drip_ms > 0
                                          ? std::min(answer.drip_after, bytes.size()) - sent
                                          : bytes.size() - sent;
            const int count = ::send(socket, bytes.data() + sent, static_cast<int>(piece), 0);
            // A failed send or a stop ends the sending, but the connection still ends the way the
            // answer planned.
            if (count <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(count);
            if (dripping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.drip_ms));
            }
        }
        if (answer.end == ScriptedAnswer::End::hold) {
            // Held sockets stay open until the destructor, so the client sees neither an end of
            // data nor a reset.
            open_sockets_.push_back(static_cast<int>(socket));
        } else if (answer.end == ScriptedAnswer::End::reset) {
            // Linger on with a zero timeout makes closesocket abort the connection with a reset
            // instead of an orderly close.
            linger abort{1, 0};
            setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                       sizeof abort);
            closesocket(socket);
        } else {
            shutdown(socket, SD_BOTH);
            closesocket(socket);
        }
    }
}

// Listens but never accepts or reads, so a client's request gets no answer.
SilentPort::SilentPort() {
    const SOCKET listener = listen_on_loopback(port_, 4);
    // -1 marks a port without a listener, so close() skips it.
    listener_ = listener == INVALID_SOCKET ? -1 : static_cast<int>(listener);
}

SilentPort::~SilentPort() {
    close();
}

std::string SilentPort::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Resetting listener_ to -1 makes a second call, such as the destructor's after an explicit close,
// do nothing.
void SilentPort::close() {
    if (listener_ >= 0) {
        closesocket(as_socket(listener_));
        listener_ = -1;
    }
}
