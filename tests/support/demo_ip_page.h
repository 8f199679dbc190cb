// The demo's IP line: a page on 127.0.0.1 whose address changes at every third visit
// (203.0.113.10 for the first three, .11 for the next three, ...), so that a client
// checking it once per period sees its address change at one check and stay the same
// at the next two.
#pragma once

#include <atomic>
#include <string>

#include "support/loopback_server.h"

class DemoIpPage {
  public:
    explicit DemoIpPage(int visits_per_address = 3);
    // Serves the page; false when the server cannot listen.
    bool start();
    std::string url() const { return server_.url("/ip"); }
    int port() const { return server_.port(); }
    // The address shown at visit `visit` (1 for the first).
    std::string address_at(int visit) const;

  private:
    int visits_per_address_;
    std::atomic<int> visits_{0};
    LoopbackServer server_;
};
