// The demo's IP line as a client sees it: the same address at three visits in a row,
// then the next one, so the demo shows both an update and unchanged checks.
#include "support/demo_ip_page.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

namespace {

TEST(DemoIpPage, ChangesTheAddressAtEveryThirdVisit) {
    DemoIpPage page;
    ASSERT_TRUE(page.start());
    httplib::Client client("127.0.0.1", page.port());
    std::vector<std::string> shown;
    for (int visit = 1; visit <= 7; ++visit) {
        const httplib::Result res = client.Get("/ip");
        ASSERT_TRUE(res) << visit;
        shown.push_back(res->body);
    }
    const std::vector<std::string> expected = {"<p>IP: 203.0.113.10</p>", "<p>IP: 203.0.113.10</p>",
                                               "<p>IP: 203.0.113.10</p>", "<p>IP: 203.0.113.11</p>",
                                               "<p>IP: 203.0.113.11</p>", "<p>IP: 203.0.113.11</p>",
                                               "<p>IP: 203.0.113.12</p>"};
    EXPECT_EQ(shown, expected);
}

}  // namespace
