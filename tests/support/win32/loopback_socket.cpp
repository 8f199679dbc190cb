// The loopback test sockets over Winsock.
#include "support/loopback_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

// WSAStartup runs once per process, even when several threads call this first. Every function that
// opens a socket calls it beforehand.
void ensure_winsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// The address and port are converted to network byte order. Port 0 lets bind pick a free port.
sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    return address;
}

SOCKET handle(LoopbackSocket socket) {
    return static_cast<SOCKET>(socket);
}

// INVALID_SOCKET becomes kNoSocket, the value callers compare against.
LoopbackSocket wrap(SOCKET socket) {
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<LoopbackSocket>(socket);
}

// Winsock counts in int.
int chunk(std::size_t size) {
    // Sizes above INT_MAX are cut to INT_MAX. The caller's loop sends or reads the rest.
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

}  // namespace

LoopbackSocket listen_on_loopback(int& port, int backlog) {
    ensure_winsock();
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        return kNoSocket;
    }
    sockaddr_in address = loopback_address(0);
    int length = sizeof address;
    // The socket binds to port 0, and getsockname then reads back the port the system chose. On
    // any failure the socket is closed and `port` is left unchanged.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return wrap(listener);
}

LoopbackSocket connect_to_loopback(int port) {
    ensure_winsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        return kNoSocket;
    }
    sockaddr_in address = loopback_address(port);
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(socket);
        return kNoSocket;
    }
    return wrap(socket);
}

bool wait_readable(LoopbackSocket socket, int milliseconds) {
    // Any event WSAPoll reports counts, including a close or an error, and the next receive then
    // sees it. A timeout or a poll failure gives false.
    WSAPOLLFD entry{handle(socket), POLLRDNORM, 0};
    return WSAPoll(&entry, 1, milliseconds) > 0;
}

LoopbackSocket accept_connection(LoopbackSocket listener) {
    return wrap(accept(handle(listener), nullptr, nullptr));
}

long send_some(LoopbackSocket socket, const char* bytes, std::size_t size) {
    return send(handle(socket), bytes, chunk(size), 0);
}

long receive_some(LoopbackSocket socket, char* buffer, std::size_t size) {
    return recv(handle(socket), buffer, chunk(size), 0);
}

// SD_BOTH makes blocked and later sends and receives on this socket fail without freeing the
// handle.
void shut_down(LoopbackSocket socket) {
    shutdown(handle(socket), SD_BOTH);
}

// kNoSocket is ignored, so closing a socket that was never opened does nothing.
void close_socket(LoopbackSocket socket) {
    if (socket != kNoSocket) {
        closesocket(handle(socket));
    }
}

// A linger of zero seconds makes the close abort the connection with a reset instead of a graceful
// close.
void reset_socket(LoopbackSocket socket) {
    linger abort{1, 0};
    setsockopt(handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
               sizeof abort);
    close_socket(socket);
}
