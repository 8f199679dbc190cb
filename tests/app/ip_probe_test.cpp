// The public IP probe against pages served on loopback: what it takes out of a
// body, the two sentinels, redirects with cookies, untrusted HTTPS and a silent line
// (a dual-stack line: ip_probe_dual_stack_test.cpp).
#include "app/ip_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/settings.h"
#include "support/build_limits.h"
#include "support/loopback_server.h"
#include "support/scripted_server.h"

namespace {

class IpProbe : public ::testing::Test {
  protected:
    void SetUp() override { settings() = Settings(); }
    void TearDown() override {
        settings() = Settings();
        set_probe_timeouts_for_testing();
    }
};

TEST_F(IpProbe, TakesTheFirstDottedQuadOfTheBody) {
    struct Case {
        std::string body;
        int status;
        Text expected;
    };
    const Case cases[] = {
        {"IP: 203.0.113.7", 200, "203.0.113.7"},
        {"1234.5.6.7 or 203.0.113.8", 200, "203.0.113.8"},  // no "234.5.6.7"
        {"1.2.3.4.5", 200, kLineFailed},
        {"999.999.999.999", 200, kLineFailed},
        {"nginx 1.18.0.2 says you are 203.0.113.7", 200, "1.18.0.2"},  // looks like one
        {"<p>\xE4\xBD\xA0\xE7\x9A\x84IP\xEF\xBC\x9A"
         "198.51.100.23</p>",
         200, "198.51.100.23"},
        {"<h1>Not Found</h1>", 404, kLineFailed},
        // Error pages, whatever address they show: a proxy's refusal, a gateway's page.
        {"Access denied for 203.0.113.7", 403, kLineFailed},
        {"No page here, 203.0.113.7", 404, kLineFailed},
        {"Blocked: 10.0.0.1", 451, kLineFailed},
        {"error from 10.0.0.1", 502, kLineFailed},
        {"Moved to 203.0.113.9", 301, kLineFailed},  // no Location: nowhere to follow
        {"IP: 203.0.113.7", 203, "203.0.113.7"},
        {"", 200, kLineFailed},
        // Only a dotted quad that stands alone, with numbers up to 255, is an address.
        {"203.0.113.7", 200, "203.0.113.7"},
        {"IP 203.0.113.7. Thanks", 200, "203.0.113.7"},  // a full stop is no fifth number
        {"0.0.0.0 255.255.255.255", 200, "0.0.0.0"},
        {"1234.5.6.7", 200, kLineFailed},  // a longer number, not "234.5.6.7"
        {"1.2.3.4567", 200, kLineFailed},  // not "1.2.3.456"
        {"v2.1.2.3.4", 200, kLineFailed},  // letters do not bound a number run of dots
        {"999.1.1.1 then 203.0.113.9", 200, "203.0.113.9"},
        {"256.1.1.1", 200, kLineFailed},
        {"1.2.3", 200, kLineFailed},
        {"1..2.3.4", 200, kLineFailed},
        {"a1.2.3.4b", 200, "1.2.3.4"},
        {"..1.2.3.4", 200, "1.2.3.4"},
        {"1.02.003.4", 200, "1.02.003.4"},  // as written
        {"line one\n10.0.0.1\nline three", 200, "10.0.0.1"},
        {"\xE5\x9C\xB0\xE5\x9D\x80"
         "10.0.0.1",
         200, "10.0.0.1"},  // after a Chinese character
    };
    LoopbackServer server;
    const Case* current = nullptr;
    server.server().Get("/ip", [&](const httplib::Request&, httplib::Response& res) {
        res.status = current->status;
        res.set_content(current->body, "text/html; charset=utf-8");
    });
    ASSERT_TRUE(server.start());
    for (const Case& c : cases) {
        current = &c;
        EXPECT_EQ(probe_ip_line(server.url("/ip")), c.expected) << c.body;
    }
}

TEST_F(IpProbe, NoUrlSendsNothing) {
    LoopbackServer server;
    server.server().Get("/ip", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("203.0.113.7", "text/plain");
    });
    ASSERT_TRUE(server.start());
    EXPECT_EQ(probe_ip_line(""), kLineEmpty);

    Settings& s = settings();
    for (int line = 1; line <= 6; ++line) {
        s.line_urls[static_cast<std::size_t>(line)] = server.url("/ip");
    }
    for (int line : {0, 7, -1}) {
        s.current_line = line;
        EXPECT_EQ(probe_public_ip(), kLineEmpty) << line;
    }
    s.current_line = 4;
    s.line_urls[4] = "";
    EXPECT_EQ(probe_public_ip(), kLineEmpty);
    EXPECT_EQ(server.accepted_connections(), 0);

    s.current_line = 6;
    EXPECT_EQ(probe_public_ip(), "203.0.113.7");
}

// The probe's own user agent goes with the first request; a hop is a new request.
TEST_F(IpProbe, FollowsARedirectCarryingItsCookie) {
    LoopbackServer server;
    std::string user_agent;
    server.server().Get("/start", [&](const httplib::Request& req, httplib::Response& res) {
        user_agent = req.get_header_value("User-Agent");
        res.set_header("Set-Cookie", "visit=abc; Path=/");
        res.set_redirect("/ip", 302);
    });
    server.server().Get("/ip", [&](const httplib::Request& req, httplib::Response& res) {
        bool has_cookie = req.get_header_value("Cookie").find("visit=abc") != std::string::npos;
        res.set_content(has_cookie ? "ip=203.0.113.9" : "no cookie", "text/plain");
    });
    ASSERT_TRUE(server.start());
    EXPECT_EQ(probe_ip_line(server.url("/start")), "203.0.113.9");
    EXPECT_EQ(user_agent.find("Mozilla/5.0 (iPhone; CPU iPhone OS 12_1_4"), 0u) << user_agent;
    EXPECT_NE(user_agent.find("MicroMessenger/7.0.3(0x17000321) NetType/WIFI Language/zh_CN"),
              std::string::npos);
}

TEST_F(IpProbe, AcceptsASelfSignedCertificate) {
    if (const char* why = without_https_servers()) {
        GTEST_SKIP() << why;
    }
    // The authority's own certificate serves: self-signed, and not naming 127.0.0.1.
    const TestCertificates& made = test_certificates();
    ASSERT_TRUE(made.ok);
    TestCertificates self_signed = made;
    self_signed.server_cert_file = made.ca_file;
    self_signed.server_key_file = made.directory + "/ca.key";
    LoopbackServer server(self_signed);
    server.server().Get("/ip", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("203.0.113.44", "text/plain");
    });
    ASSERT_TRUE(server.start());
    EXPECT_EQ(probe_ip_line(server.url("/ip")), "203.0.113.44");
}

TEST_F(IpProbe, ASilentLineFails) {
    // A listening socket that is never accepted: the connection opens, no answer comes.
    SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    set_probe_timeouts_for_testing({1000, 1000, 1000, 300});
    EXPECT_EQ(probe_ip_line(silent.url("/ip")), kLineFailed);
    silent.close();
    // Nobody listens any more: refused at once.
    EXPECT_EQ(probe_ip_line(silent.url("/ip")), kLineFailed);
}

TEST_F(IpProbe, ABodyCutShortIsNoAddress) {
    using End = ScriptedAnswer::End;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 14\r\n\r\n";
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        Text expected;
    };
    const Case cases[] = {
        {"whole", {head + "198.51.100.234"}, "198.51.100.234"},
        {"ended by a close, no length given",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n198.51.100.234"},
         "198.51.100.234"},
        {"closed before its length", {head + "198.51.100.2"}, kLineFailed},
        {"reset mid-body", {head + "198.51.100.2", 0, 0, End::reset}, kLineFailed},
        {"longer than an address page",
         {http_answer("IP: 198.51.100.234 " + std::string(2 * 1024 * 1024, 'x'))},
         kLineFailed},
        {"dripping past the time-out",
         {head + "198.51.100.234", 250, head.size() + 10},
         kLineFailed},
    };
    set_probe_timeouts_for_testing({1000, 1000, 1000, 600});
    for (const Case& c : cases) {
        ScriptedServer server([&](const std::string&) { return c.answer; });
        EXPECT_EQ(probe_ip_line(server.url("/ip")), c.expected) << c.what;
    }
}

// The connection closes after a chunk, before the last (empty) one.
TEST_F(IpProbe, AChunkedBodyCutShortIsNoAddress) {
    if (const char* why =
            windows_gap("Wine reads a chunked body that a close cuts short as a whole one")) {
        GTEST_SKIP() << why;
    }
    ScriptedServer server([](const std::string&) {
        return std::string(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nc\r\n198.51.100.2\r\n");
    });
    set_probe_timeouts_for_testing({1000, 1000, 1000, 600});
    EXPECT_EQ(probe_ip_line(server.url("/ip")), kLineFailed);
}

TEST_F(IpProbe, ASlowRedirectChainEndsAtTheProbesDeadline) {
    ScriptedServer chain([](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return http_answer("", "Location: /next\r\n", "302 Found");
    });
    ProbeTimeouts timeouts;
    timeouts.deadline_ms = 400;
    set_probe_timeouts_for_testing(timeouts);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(probe_ip_line(chain.url("/")), kLineFailed);
    const auto took = std::chrono::steady_clock::now() - started;
    // Twenty hops of 150 ms would take 3 s.
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_GE(chain.accepted_connections(), 2);
    EXPECT_LT(chain.accepted_connections(), 15);
}

}  // namespace
