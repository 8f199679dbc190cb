// The TCP sockets of the loopback test servers and clients, over 127.0.0.1 only: these
// declarations are portable, loopback_socket.cpp holds them for POSIX and
// win32/loopback_socket.cpp for Winsock.
#pragma once

#include <cstddef>
#include <cstdint>

// A socket as the system numbers it; wide enough for a Winsock handle.
using LoopbackSocket = std::intptr_t;
inline constexpr LoopbackSocket kNoSocket = -1;

// Binds and listens on 127.0.0.1 with a free port, which `port` receives; kNoSocket when
// that fails.
LoopbackSocket listen_on_loopback(int& port, int backlog = 16);

// A connection to 127.0.0.1:`port`; kNoSocket when nothing takes it.
LoopbackSocket connect_to_loopback(int port);

// True when `socket` has bytes, an end or a connection to accept within `milliseconds`.
// The servers wait in such short slices so that they notice a request to stop.
bool wait_readable(LoopbackSocket socket, int milliseconds);

// The next connection waiting on `listener`; kNoSocket when there is none.
LoopbackSocket accept_connection(LoopbackSocket listener);

// As send() and recv(): the bytes moved, 0 at the peer's end, below 0 on a failure. A send
// to a peer that has gone fails rather than ending the process.
long send_some(LoopbackSocket socket, const char* bytes, std::size_t size);
long receive_some(LoopbackSocket socket, char* buffer, std::size_t size);

// Ends both directions (the peer reads its end) and leaves the handle open.
void shut_down(LoopbackSocket socket);
// Nothing happens for kNoSocket.
void close_socket(LoopbackSocket socket);
// Closes with a TCP reset instead of an orderly end (a zero linger time).
void reset_socket(LoopbackSocket socket);
