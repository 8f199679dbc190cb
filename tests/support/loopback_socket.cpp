// The loopback test sockets over POSIX sockets.
#include "loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// On POSIX a LoopbackSocket holds the file descriptor itself.
int fd(LoopbackSocket socket) {
    return static_cast<int>(socket);
}

}  // namespace

LoopbackSocket listen_on_loopback(int& port, int backlog) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) {
        return kNoSocket;
    }
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    // Any failing step closes the listener so no descriptor is left open, and `port` is left
    // unchanged.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return kNoSocket;
    }
    // getsockname reads back the port the system chose; ntohs turns it into a host number.
    port = ntohs(address.sin_port);
    return listener;
}

LoopbackSocket connect_to_loopback(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) {
        return kNoSocket;
    }
    sockaddr_in address = loopback_address(port);
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return kNoSocket;
    }
    return socket;
}

bool wait_readable(LoopbackSocket socket, int milliseconds) {
    // poll returns the count of ready entries, 0 on timeout and -1 on error, so both of the latter
    // read as not readable.
    pollfd entry{fd(socket), POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

LoopbackSocket accept_connection(LoopbackSocket listener) {
    // The peer's address is not asked for.
    const int socket = accept(fd(listener), nullptr, nullptr);
    return socket < 0 ? kNoSocket : socket;
}

long send_some(LoopbackSocket socket, const char* bytes, std::size_t size) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
    return ::send(fd(socket), bytes, size, MSG_NOSIGNAL);
}

long receive_some(LoopbackSocket socket, char* buffer, std::size_t size) {
    return recv(fd(socket), buffer, size, 0);
}

void shut_down(LoopbackSocket socket) {
    shutdown(fd(socket), SHUT_RDWR);
}

void close_socket(LoopbackSocket socket) {
    if (socket != kNoSocket) {
        ::close(fd(socket));
    }
}

void reset_socket(LoopbackSocket socket) {
    // Linger on with a zero time makes close() discard unsent data and send a reset.
    linger abort{1, 0};
    setsockopt(fd(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close_socket(socket);
}
