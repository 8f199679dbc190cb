// The parts of LoopbackServer that do not depend on the system's listener.
#include "support/loopback_server.h"

#include <iostream>

bool LoopbackServer::fail(const std::string& reason) {
    failure_ = "LoopbackServer::start: " + reason;
    std::cerr << failure_ << '\n';
    return false;
}

std::string LoopbackServer::url(const std::string& path) const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}
