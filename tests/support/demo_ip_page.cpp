// The demo's IP line.
#include "support/demo_ip_page.h"

#include <algorithm>

// Clamps to at least 1 visit per address, so address_at never divides by zero.
DemoIpPage::DemoIpPage(int visits_per_address)
    : visits_per_address_(std::max(1, visits_per_address)) {
    server_.server().Get("/ip", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>IP: " + address_at(++visits_) + "</p>", "text/html; charset=utf-8");
    });
}

bool DemoIpPage::start() {
    return server_.start();
}

std::string DemoIpPage::address_at(int visit) const {
    // With 3 visits per address, visit 4 gives (4-1)/3 = 1, so the address is .11. The % 200 wraps
    // back to .10 after 200 addresses.
    const int step = (std::max(1, visit) - 1) / visits_per_address_ % 200;
    return "203.0.113." + std::to_string(10 + step);
}
