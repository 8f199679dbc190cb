// The Winsock HTTP/1.1 server of the Windows test build.
#include "support/win32/http_listener.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdlib>

#include "support/loopback_socket.h"

namespace {

// Both loops check stopping_ between waits of at most this long.
constexpr int kPollMs = 20;
// Applies only between requests: a connection with no unfinished request is closed after this long
// without new bytes.
constexpr auto kIdleLimit = std::chrono::seconds(2);
// 16 << 20 is 16,777,216 bytes. A connection whose unfinished request grows past this is dropped.
constexpr std::size_t kMaxRequestBytes = 16u << 20;

// ASCII-only lowering, used to compare header names and the Connection value without regard to
// case.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Strips spaces and tabs from both ends: " x\t" gives "x", and a text of only blanks gives an
// empty string.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Codes not in the table get the generic phrase "Status".
const char* reason_phrase(int status) {
    static const std::pair<int, const char*> kPhrases[] = {
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    for (const auto& [code, phrase] : kPhrases) {
        if (code == status) {
            return phrase;
        }
    }
    return "Status";
}

// The first name that matches in any case wins. An absent header gives an empty string, which
// callers cannot tell from an empty value.
std::string find_header(const HeaderList& headers, const std::string& name) {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted) {
            return value;
        }
    }
    return std::string();
}

// Reads the request line and header lines of `head` (without its empty line).
bool parse_head(const std::string& head, ListenerRequest& request) {
    // For "GET /a?b=1 HTTP/1.1", the first and last spaces give method "GET", target "/a?b=1" and
    // path "/a". A line with fewer than two spaces is rejected.
    std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const std::size_t first_space = line.find(' ');
    const std::size_t last_space = line.rfind(' ');
    if (first_space == std::string::npos || last_space == first_space) {
        return false;
    }
    request.method = line.substr(0, first_space);
    request.target = line.substr(first_space + 1, last_space - first_space - 1);
    request.path = request.target.substr(0, request.target.find('?'));
    // Each pass takes the text from the previous CRLF to the next one. After the last header, find
    // gives npos and substr takes the rest. Lines without a colon are skipped.
    while (line_end != std::string::npos) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string header = head.substr(start, line_end - start);
        const std::size_t colon = header.find(':');
        if (colon != std::string::npos) {
            request.headers.emplace_back(trimmed(header.substr(0, colon)),
                                         trimmed(header.substr(colon + 1)));
        }
    }
    return true;
}

std::string response_text(const ListenerRequest& request, const ListenerResponse& response,
                          bool close) {
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       reason_phrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        text += name + ": " + value + "\r\n";
    }
    // Added only when absent, so a handler may declare a length other than its body's. For HEAD
    // the length still counts the body that is left out.
    if (find_header(response.headers, "Content-Length").empty()) {
        text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    text += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (request.method != "HEAD") {
        text += response.body;
    }
    return text;
}

// send_some may take only part of the bytes, so the loop resumes at the first unsent byte. A
// result of zero or less ends with false.
bool send_all(LoopbackSocket socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const long count = send_some(socket, bytes.data() + sent, bytes.size() - sent);
        if (count <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// The client's IPv4 address as text, or empty when getpeername or inet_ntop fails.
std::string peer_address(LoopbackSocket socket) {
    sockaddr_in address{};
    int length = sizeof address;
    char text[INET_ADDRSTRLEN] = {};
    const SOCKET handle = static_cast<SOCKET>(socket);
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) {
        return std::string();
    }
    return text;
}

}  // namespace

std::string ListenerRequest::header(const std::string& name) const {
    return find_header(headers, name);
}

HttpListener::HttpListener(Handler handler) : handler_(std::move(handler)) {}

HttpListener::~HttpListener() {
    stop();
}

// port_ receives the chosen port and is reset to 0 on failure. stopping_ is cleared so that a
// stopped listener can start again.
bool HttpListener::start() {
    listener_ = listen_on_loopback(port_, SOMAXCONN);
    if (listener_ == kNoSocket) {
        port_ = 0;
        return false;
    }
    stopping_ = false;
    running_ = true;
    accept_thread_ = std::thread([this] { accept_loop(); });
    return true;
}

void HttpListener::stop() {
    // Set first, so the accept loop ends after its current wait and each serve loop ends at its
    // next check.
    stopping_ = true;
    // The accept thread is joined before the list is taken, so no connection can be added
    // afterwards.
    if (accept_thread_.joinable()) {
        accept_thread_.join();
    }
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    // A send to a client that reads no more would wait for ever.
    for (auto& connection : connections) {
        shut_down(connection->socket);
    }
    // Each thread ends once its shut-down socket fails a read or send. Its socket is closed only
    // after the join, as serve expects.
    for (auto& connection : connections) {
        connection->thread.join();
        close_socket(connection->socket);
    }
    // close_socket ignores kNoSocket, so a second stop() finds nothing left to close.
    close_socket(listener_);
    listener_ = kNoSocket;
    running_ = false;
}

// Runs on the accept thread on each pass. done is the thread's last write, so the join returns
// promptly, and only then is the socket closed.
void HttpListener::reap_finished() {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            close_socket((*it)->socket);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void HttpListener::accept_loop() {
    while (!stopping_) {
        reap_finished();
        if (!wait_readable(listener_, kPollMs)) {
            continue;
        }
        const LoopbackSocket socket = accept_connection(listener_);
        if (socket == kNoSocket) {
            continue;
        }
        // Counts every accepted connection, including ones that have since closed.
        ++accepted_;
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // The reference stays valid because the list holds each Connection through a unique_ptr.
        // The entry is erased only after its thread is joined.
        Connection& served = *connection;
        std::lock_guard lock(mutex_);
        connections_.push_back(std::move(connection));
        served.thread = std::thread([this, &served] {
            serve(served);
            served.done = true;
        });
    }
}

void HttpListener::serve(Connection& connection) {
    const LoopbackSocket socket = connection.socket;
    // Looked up once, so every request on this connection carries the same remote_addr.
    const std::string remote = peer_address(socket);
    // Bytes received but not yet consumed. Anything after one request stays here for the next, so
    // pipelined requests are served in order.
    std::string pending;
    char buffer[16384];
    auto last_bytes = std::chrono::steady_clock::now();
    bool open = true;
    while (open && !stopping_) {
        // A whole request: its head, then as much body as it declares.
        ListenerRequest request;
        std::size_t wanted = std::string::npos;
        const std::size_t head_end = pending.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            if (!parse_head(pending.substr(0, head_end), request)) {
                send_all(socket,
                         "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n");
                break;
            }
            // With the blank line at index 96 and Content-Length 10, wanted is 96 + 4 + 10 = 110
            // and the body is bytes 100 to 109. A missing or non-numeric Content-Length parses as
            // 0, which means no body.
            wanted =
                head_end + 4 + std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
        }
        if (wanted == std::string::npos || pending.size() < wanted) {
            if (pending.size() > kMaxRequestBytes) {
                break;
            }
            if (!wait_readable(socket, kPollMs)) {
                // Only an empty buffer times out. A partly received request keeps waiting until a
                // stop, a close or the size limit.
                if (pending.empty() && std::chrono::steady_clock::now() - last_bytes > kIdleLimit) {
                    break;
                }
                continue;
            }
            const long count = receive_some(socket, buffer, sizeof buffer);
            // Zero means the client closed and a negative value is an error; both end the
            // connection.
            if (count <= 0) {
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(count));
            last_bytes = std::chrono::steady_clock::now();
            continue;
        }
        request.body = pending.substr(head_end + 4, wanted - head_end - 4);
        request.remote_addr = remote;
        pending.erase(0, wanted);
        const ListenerResponse response = handler_(request);
        // Either side may ask for a close: the handler through response.close, or the client
        // through a Connection: close header in any case.
        const bool close = response.close || lower(request.header("Connection")) == "close";
        // A failed send also ends the connection.
        open = send_all(socket, response_text(request, response, close)) && !close;
        last_bytes = std::chrono::steady_clock::now();
    }
    // The socket is closed once this thread is joined, so that stop() never shuts down a
    // handle already handed to another connection.
    shut_down(socket);
}
