// An IP line on loopback whose page (/ip) shows whatever the test sets, counting its visits.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "support/loopback_server.h"

class IpPage {
  public:
    explicit IpPage(std::string body = "") : body_(std::move(body)) {
        server_.server().Get("/ip", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++hits_;
            res.set_content(body_, "text/html; charset=utf-8");
        });
        server_.start();
    }
    bool is_running() const { return server_.port() > 0; }
    void show(const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = body;
    }
    int hits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hits_;
    }
    std::string url() const { return server_.url("/ip"); }

  private:
    std::mutex mutex_;
    std::string body_;
    int hits_ = 0;
    LoopbackServer server_;  // last: it stops before what its handler uses goes away
};
