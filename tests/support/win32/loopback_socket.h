// Winsock pieces the Windows test servers and clients share: start-up, a listener on a free
// port of 127.0.0.1, and a bounded wait for bytes.
#pragma once

#include <winsock2.h>

// Starts Winsock once for the process.
void ensure_winsock();

// Binds and listens on 127.0.0.1 with a free port, which `port` receives;
// INVALID_SOCKET when that fails.
SOCKET listen_on_loopback(int& port, int backlog = 16);

// True when `socket` has bytes (or a close) to read within `milliseconds`.
bool wait_readable(SOCKET socket, int milliseconds);
