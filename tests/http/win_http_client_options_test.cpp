// WinHttpClient::set_option: which handle, option and length it takes, what each changes,
// and that it refuses the rest.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "http/win_http_client.h"
#include "platform/http_transport.h"
#include "support/loopback_server.h"

namespace {

// Selects the session value a case reads back. none is for options whose effect is not readable
// from the session.
enum class Field { none, resolve, connect, send, receive, redirects };

// Reads the chosen time-out or the redirect limit from the session. Field::none yields 0, but
// callers never read it.
int field_value(const HttpSession& session, Field field) {
    switch (field) {
        case Field::resolve:
            return session.timeouts().resolve;
        case Field::connect:
            return session.timeouts().connect;
        case Field::send:
            return session.timeouts().send;
        case Field::receive:
            return session.timeouts().receive;
        case Field::redirects:
            return session.max_redirects();
        case Field::none:
            break;
    }
    return 0;
}

TEST(WinHttpClientOptions, TakesTheKnownOptionsOnTheirHandleAndRefusesTheRest) {
    // As the case names show, kind 0 is the session, 1 the connection and 2 the request, and any
    // other kind is treated as the session. The length must be exactly 4. Options 2, 3, 5, 6 and
    // 89 belong only to the session, and options 63 and 31 only to an opened request.
    struct Case {
        const char* name;
        bool opened;  // connection and request handles exist
        int kind;
        int option;
        std::uint32_t value;
        int length;
        bool taken;
        Field field;  // the session value it sets to `value`
    };
    // Before open there is no connection or request handle, so any option on those kinds is
    // refused. After open, time-outs are still refused on the connection and request, and 63 and
    // 31 are refused on the session.
    const Case cases[] = {
        {"resolve time-out", false, 0, 2, 1234, 4, true, Field::resolve},
        {"connect time-out", false, 0, 3, 2345, 4, true, Field::connect},
        {"send time-out", false, 0, 5, 3456, 4, true, Field::send},
        {"receive time-out", false, 0, 6, 4567, 4, true, Field::receive},
        {"redirect hops", false, 0, 89, 7, 4, true, Field::redirects},
        {"any other kind means the session", false, 9, 6, 5678, 4, true, Field::receive},
        {"unknown session option", false, 0, 4, 1, 4, false, Field::none},
        {"length other than 4", false, 0, 6, 100, 8, false, Field::none},
        {"length 0", false, 0, 6, 100, 0, false, Field::none},
        {"connection without one", false, 1, 6, 100, 4, false, Field::none},
        {"request without one", false, 2, 63, 2, 4, false, Field::none},
        {"time-out on the connection", true, 1, 6, 100, 4, false, Field::none},
        {"time-out on the request", true, 2, 6, 100, 4, false, Field::none},
        {"disable cookies", true, 2, 63, 1, 4, true, Field::none},
        {"disable redirects", true, 2, 63, 2, 4, true, Field::none},
        {"security flags", true, 2, 31, 0x3300, 4, true, Field::none},
        {"security flags on the session", true, 0, 31, 0x3300, 4, false, Field::none},
        {"disable feature on the session", true, 0, 63, 2, 4, false, Field::none},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh client, so an option taken in one case cannot affect the next.
        WinHttpClient client;
        if (c.opened) {
            ASSERT_TRUE(client.open("GET", "http://127.0.0.1:9/")) << c.name;
        }
        EXPECT_EQ(client.set_option(c.kind, c.option, c.value, c.length), c.taken) << c.name;
        if (c.field != Field::none) {
            // The value read back must equal the 32-bit value given, compared as int.
            EXPECT_EQ(field_value(*client.session_handle(), c.field), static_cast<int>(c.value))
                << c.name;
        }
    }
}

TEST(WinHttpClientOptions, DisablingRedirectsOnTheRequestStopsAtTheFirstAnswer) {
    LoopbackServer server;
    server.server().Get(
        "/from", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/to"); });
    server.server().Get("/to", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("arrived", "text/plain");
    });
    ASSERT_TRUE(server.start()) << server.failure();
    struct Case {
        std::uint32_t disable;
        int status;
        Text body;
    };
    // Value 1 of option 63 (disabling cookies, by the first test's names) leaves redirects on.
    // Only 2 stops at the 302, whose body is empty.
    const Case cases[] = {{0, 200, "arrived"}, {1, 200, "arrived"}, {2, 302, ""}};
    for (const Case& c : cases) {
        WinHttpClient client;
        ASSERT_TRUE(client.open("GET", server.url("/from")));
        if (c.disable != 0) {
            ASSERT_TRUE(client.set_option(2, 63, c.disable, 4));
        }
        ASSERT_TRUE(client.send()) << c.disable;
        EXPECT_EQ(client.status_code(), c.status) << c.disable;
        EXPECT_EQ(client.response_text(), c.body) << c.disable;
    }
}

// The redirect hops option is the exact number of redirects followed: a chain of that many
// arrives, one hop longer ends at the last redirect.
TEST(WinHttpClientOptions, TheRedirectLimitIsExact) {
    LoopbackServer server;
    // The count is atomic because httplib runs the handler on its own worker threads while the
    // test reads it.
    std::atomic<int> requests{0};
    // /chain/N redirects N more times before the page.
    server.server().Get(R"(/chain/(\d+))",
                        [&](const httplib::Request& req, httplib::Response& res) {
                            ++requests;
                            // matches[1] holds the digits captured by the route pattern.
                            const int left = std::stoi(req.matches[1]);
                            if (left > 0) {
                                res.set_redirect("/chain/" + std::to_string(left - 1));
                            } else {
                                res.set_content("arrived", "text/plain");
                            }
                        });
    ASSERT_TRUE(server.start()) << server.failure();
    struct Case {
        std::uint32_t limit;
        int chain;
        int status;
        int requests;
    };
    // Limit 3 with chain 3 follows /3, /2, /1 and /0: three redirects, four requests, status 200.
    // Chain 4 makes the same four requests and returns the 302 that /chain/1 gives. Limit 0 makes
    // a single request, and limit 1 with chain 2 makes two requests and ends on a 302.
    const Case cases[] = {
        {3, 3, 200, 4}, {3, 4, 302, 4}, {0, 0, 200, 1}, {0, 1, 302, 1}, {1, 2, 302, 2}};
    for (const Case& c : cases) {
        requests = 0;
        WinHttpClient client;
        // The limit is set on the session before open, which the first test shows is accepted for
        // session options.
        ASSERT_TRUE(client.set_option(0, 89, c.limit, 4));
        ASSERT_TRUE(client.open("GET", server.url("/chain/" + std::to_string(c.chain))));
        ASSERT_TRUE(client.send()) << c.limit << " " << c.chain;
        EXPECT_EQ(client.status_code(), c.status) << c.limit << " " << c.chain;
        EXPECT_EQ(requests.load(), c.requests) << c.limit << " " << c.chain;
    }
}

}  // namespace
