// The demo's IP line as a client sees it: the same address at three visits in a row,
// then the next one, so the demo shows both an update and unchanged checks.
#include "support/demo_ip_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/web_request.h"

namespace {

TEST(DemoIpPage, ChangesTheAddressAtEveryThirdVisit) {
    DemoIpPage page;
    ASSERT_TRUE(page.start());
    std::vector<std::string> shown;
    for (int visit = 1; visit <= 7; ++visit) {
        WebExchange exchange;
        const Bytes body =
            web_request(page.url(), kWebGet, Text(), nullptr, nullptr, Text(), nullptr, false,
                        nullptr, Text(), true, true, true, &exchange);
        ASSERT_TRUE(exchange.complete) << visit;
        shown.emplace_back(body.begin(), body.end());
    }
    const std::vector<std::string> expected = {"<p>IP: 203.0.113.10</p>", "<p>IP: 203.0.113.10</p>",
                                               "<p>IP: 203.0.113.10</p>", "<p>IP: 203.0.113.11</p>",
                                               "<p>IP: 203.0.113.11</p>", "<p>IP: 203.0.113.11</p>",
                                               "<p>IP: 203.0.113.12</p>"};
    EXPECT_EQ(shown, expected);
}

}  // namespace
