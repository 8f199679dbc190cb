// Servers that misbehave: malformed answers, oversized bodies, stalls and endless
// redirects end every transfer without a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "http/web_request.h"
#include "http/win_http_client.h"
#include "platform/event_loop.h"
#include "platform/http_transport.h"
#include "support/build_limits.h"
#include "support/loopback_server.h"
#include "support/scripted_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time in fractional seconds, read from the monotonic clock.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

TEST(HostileServer, MalformedAnswersAreReadLikeABrowserOrRefused) {
    struct Case {
        const char* name;
        std::string answer;
        bool sent;
        Text body;
        Text cookies;
        const char* gap = nullptr;  // how the Windows build still reads it otherwise
    };
    const char* const kAnsiHeaders =
        "Wine reads a header block in the ANSI code page: bytes that make no GBK character are "
        "lost";
    // Cookies are joined with a semicolon and a space. Attributes after a cookie's first semicolon
    // are dropped, and a missing space after the colon is accepted. An empty Set-Cookie adds
    // nothing. A lead byte with no continuation is kept as it came.
    const Case cases[] = {
        {"garbage instead of a status line", "garbage\r\n\r\nbody", false, "", ""},
        // libcurl refuses such a response as a whole rather than guessing.
        {"header line without colon",
         "HTTP/1.1 200 OK\r\nNoColonHere\r\nContent-Length: 2\r\n\r\nok", false, "", "",
         "Wine ends the header block at such a line and reads the rest as the body"},
        {"set-cookie without semicolon",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2; path=/\r\nSet-Cookie:c=3\r\n"
         "Content-Length: 2\r\n\r\nok",
         true, "ok", "a=1; b=2; c=3"},
        {"set-cookie without a value",
         "HTTP/1.1 200 OK\r\nSet-Cookie:\r\nContent-Length: 0\r\n\r\n", true, "", ""},
        {"lead byte before CR",
         "HTTP/1.1 200 OK\r\nSet-Cookie:a=\xE4\r\nX:1\r\nSet-Cookie: b=\xE4\xB8\xAD; path=/\r\n"
         "Content-Length: 2\r\n\r\nok",
         true, "ok", "a=\xE4; b=\xE4\xB8\xAD", kAnsiHeaders},
        {"status line without reason", "HTTP/1.1 204\r\n\r\n", true, "", "",
         "Wine refuses a status line without a reason phrase"},
        {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", true, "ok", ""},
        {"nothing at all", "", false, "", ""},
    };
    std::string gaps;
    for (const Case& c : cases) {
        // A case with a gap runs only when windows_gap returns null. Otherwise its reason is
        // collected while the other cases still run, and the whole test is reported skipped at the
        // end.
        if (const char* gap = c.gap != nullptr ? windows_gap(c.gap) : nullptr) {
            gaps += std::string(c.name) + ": " + gap + "; ";
            continue;
        }
        ScriptedServer server([&](const std::string&) { return c.answer; });
        WinHttpClient client;
        client.set_cookie_mode();
        ASSERT_TRUE(client.open("GET", server.url("/")));
        EXPECT_EQ(client.send(), c.sent) << c.name;
        EXPECT_EQ(client.response_text(), c.body) << c.name;
        // With a fresh client and a single response, the jar is expected to hold exactly this
        // response's cookies.
        EXPECT_EQ(client.cookie_jar(), c.cookies) << c.name;
        EXPECT_EQ(client.response_cookies(), c.cookies) << c.name;
        // The one-shot request reads the same answers the same way.
        const Bytes once = web_request(server.url("/"));
        EXPECT_EQ(Text(once.begin(), once.end()), c.body) << c.name;
    }
    if (!gaps.empty()) {
        GTEST_SKIP() << gaps;
    }
}

TEST(HostileServer, SetCookieFloodEndsWithTheNewestCookiesInTheJar) {
    // 20,000 lines under libcurl's cap on a header block: mostly bare "Set-Cookie:", every
    // 40th a new cookie, 500 in all.
    std::string flood;
    // Line i adds cookie c(i/40) when i is a multiple of 40, so c0 through c499 arrive, 500 in
    // all.
    for (int i = 0; i < 20000; ++i) {
        flood +=
            i % 40 == 0 ? "Set-Cookie:c" + std::to_string(i / 40) + "=1\r\n" : "Set-Cookie:\r\n";
    }
    ScriptedServer server([&](const std::string&) { return http_answer("1.2.3.4", flood); });
    WinHttpClient client;
    client.set_cookie_mode();
    ASSERT_TRUE(client.open("GET", server.url("/")));
    ASSERT_TRUE(client.send());
    EXPECT_EQ(client.response_text_utf8(), "1.2.3.4");
    const Text jar = client.cookie_jar();
    // Each kept cookie reads cN=1 and has one equals sign, so 300 signs mean 300 cookies. The
    // oldest 200, c0 to c199, were pushed out, and c200 to c499 remain in arrival order.
    EXPECT_EQ(std::count(jar.begin(), jar.end(), '='), 300);
    EXPECT_EQ(jar.rfind("c200=1; c201=1; ", 0), 0u);
    EXPECT_EQ(jar.substr(jar.size() - 8), "; c499=1");
}

TEST(HostileServer, BodyIsCappedAndTheBytesReadAreKept) {
    LoopbackServer server;
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        // Half a mebibyte more than the cap, so the client has to stop reading partway through.
        res.set_content(std::string(kHttpMaxBodyBytes + 512 * 1024, 'z'), "text/plain");
    });
    ASSERT_TRUE(server.start());
    WinHttpClient client;
    ASSERT_TRUE(client.open("GET", server.url("/")));
    ASSERT_TRUE(client.send());
    Bytes body = client.response_body();
    EXPECT_EQ(body.size(), kHttpMaxBodyBytes);
    // The last kept byte is still 'z', showing the body was cut at the cap rather than replaced.
    EXPECT_EQ(body.back(), 'z');
    WebExchange exchange;
    // Set to true first, so reading false after the call shows that web_request cleared it for the
    // cut body.
    exchange.complete = true;
    Bytes answer = web_request(server.url("/"), kWebGet, Text(), nullptr, nullptr, Text(), nullptr,
                               false, nullptr, Text(), true, true, true, &exchange);
    EXPECT_EQ(answer.size(), kWebRequestMaxBody);
    EXPECT_FALSE(exchange.complete);
    // The status is still recorded even though the body was cut.
    EXPECT_EQ(exchange.status_code, 200);
    EXPECT_TRUE(web_request(server.url("/")).size() == kWebRequestMaxBody);
}

TEST(HostileServer, StalledServerEndsWithinTheReceiveTimeout) {
    struct Case {
        const char* name;
        std::string answer;
        bool sent;
        Text body;
    };
    // Stalling inside the body still counts as sent and keeps the seven bytes that arrived.
    // Stalling inside the headers fails the send and leaves no body.
    const Case cases[] = {
        {"stalls inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true,
         "partial"},
        {"stalls inside the headers", "HTTP/1.1 200 OK\r\nX-Slow: 1\r\n", false, ""},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](const std::string&) { return c.answer; }, true);
        WinHttpClient client;
        // The fourth value is the receive time-out, here 400 ms.
        EXPECT_TRUE(client.set_timeouts(1000, 1000, 1000, 400));
        ASSERT_TRUE(client.open("GET", server.url("/")));
        Clock::time_point start = Clock::now();
        EXPECT_EQ(client.send(), c.sent) << c.name;
        EXPECT_EQ(client.response_text(), c.body) << c.name;
        // Far below the default receive time-out of five minutes.
        EXPECT_LT(seconds_since(start), 10.0) << c.name;
    }
}

// The session's deadline ends a transfer that waits, not only the hop that would begin
// after it: a server that holds after its headers (or inside them) has no say in it.
TEST(HostileServer, StalledServerEndsAtTheDeadline) {
    // The three answers are head only, head with part of the body, and headers never finished. The
    // result of send differs among them, so only completeness and elapsed time are checked.
    const std::string cases[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial",
        "HTTP/1.1 200 OK\r\nX-Slow: 1\r\n",
    };
    for (const std::string& answer : cases) {
        ScriptedServer server([&](const std::string&) { return answer; }, true);
        WinHttpClient client;
        // A receive time-out far beyond the deadline: only the deadline can end it soon.
        EXPECT_TRUE(client.set_timeouts(1000, 1000, 1000, 30000));
        client.set_deadline(400);
        ASSERT_TRUE(client.open("GET", server.url("/")));
        Clock::time_point start = Clock::now();
        client.send();
        EXPECT_FALSE(client.response_complete()) << answer;
        EXPECT_LT(seconds_since(start), 10.0) << answer;
    }
}

TEST(HostileServer, TricklingServerEndsWithinTheReceiveTimeout) {
    // One byte every 100 ms would take six seconds; the receive time-out bounds the whole
    // response, not just the pause between two bytes.
    const std::size_t trickle_length = 60;
    // At 100 ms per byte, the 60-byte body would outlast the 400 ms receive time-out many times
    // over. So fewer than 60 bytes arrive, yet the send still succeeds with the part it read.
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(trickle_length) + "\r\n\r\n";
    ScriptedServer server([&](const std::string&) {
        return ScriptedAnswer{head + std::string(trickle_length, 't'), 100, head.size()};
    });
    WinHttpClient client;
    EXPECT_TRUE(client.set_timeouts(1000, 1000, 1000, 400));
    ASSERT_TRUE(client.open("GET", server.url("/")));
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(client.send());
    EXPECT_LT(client.response_text().size(), trickle_length);
    EXPECT_LT(seconds_since(start), 3.0);
}

TEST(HostileServer, HeaderBlockOverTheCapIsRefused) {
    if (const char* why = windows_gap("Wine cuts a header line after 1460 bytes")) {
        GTEST_SKIP() << why;
    }
    std::string answer = "HTTP/1.1 200 OK\r\n";
    const std::string line = "X-Flood: " + std::string(8000, 'f') + "\r\n";
    // Each flood line is 8011 bytes, and lines are added until the block exceeds
    // kHttpMaxHeaderBytes, so it passes the cap by at most one line.
    while (answer.size() <= kHttpMaxHeaderBytes) {
        answer += line;
    }
    answer += "Content-Length: 2\r\n\r\nok";
    ScriptedServer server([&](const std::string&) { return answer; });
    WinHttpClient client;
    ASSERT_TRUE(client.open("GET", server.url("/")));
    EXPECT_FALSE(client.send());
    // A refused header block leaves no headers behind.
    EXPECT_EQ(client.response_headers(), "");
}

TEST(HostileServer, WindowsKeepRunningWhileATransferWaits) {
    // The server sends only a status line and then stalls, so send waits until the 600 ms receive
    // time-out.
    ScriptedServer server([](const std::string&) { return std::string("HTTP/1.1 200 OK\r\n"); },
                          true);
    WinHttpClient client;
    client.set_timeouts(1000, 1000, 1000, 600);
    ASSERT_TRUE(client.open("GET", server.url("/")));
    int timer_events = 0;
    Timer timer("计时");
    timer.on_tick([&] { ++timer_events; });
    // The timer ticks every 100 ms, so at least two ticks during the blocking send show that
    // events keep flowing while it waits.
    timer.set_period(100);
    EXPECT_FALSE(client.send());
    EXPECT_GE(timer_events, 2);
}
