// The HTTP transport over WinHTTP: one hop as the portable half asks for it (headers as
// given, WinHTTP's own redirects and cookies off), IPv4 by name, bodies cut short or
// capped, and a server that holds the line ended by a stop or by the deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/http_transport.h"
#include "platform/transfer_abort.h"
#include "support/scripted_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// The session, connection and request are built in that order, each holding a shared_ptr to the
// one before. Timeouts go on the session before the connection and request are made.
struct Exchange {
    std::shared_ptr<HttpSession> session = std::make_shared<HttpSession>("ddns-test/1.0");
    std::shared_ptr<HttpConnection> connection;
    std::shared_ptr<HttpRequest> request;

    Exchange(const Text& host, int port, const Text& verb = "GET", const Text& path = "/") {
        HttpTimeouts timeouts;
        timeouts.connect = 5000;
        // 30 s to receive, well past the 3 s bound in the holding test, so an early end there
        // comes from the stop or the deadline.
        timeouts.receive = 30000;
        session->set_timeouts(timeouts);
        connection = std::make_shared<HttpConnection>(session, host, port);
        request = std::make_shared<HttpRequest>(connection, verb, path, false);
    }
};

// Keeps the request line and headers up to and including the blank line. For "POST /p
// HTTP/1.1\r\nHost: h\r\n\r\na=1" it drops only "a=1".
Text head_of(const std::string& request) {
    return request.substr(0, request.find("\r\n\r\n") + 4);
}

TEST(Win32Wire, HeadersGoAsGivenAndTheResponseComesBackWhole) {
    ScriptedServer server([](const std::string&) {
        return http_answer("1.2.3.4", "Set-Cookie: a=1; path=/\r\nX-Reply: yes\r\n");
    });
    Exchange exchange("127.0.0.1", server.port(), "POST", "/p?q=%41");
    exchange.request->set_automatic_cookies(false);
    ASSERT_TRUE(exchange.request->add_headers(
        "X-One: 1\r\nContent-Type: application/x-www-form-urlencoded", kHttpHeaderAdd));
    ASSERT_TRUE(exchange.request->send(text_to_bytes("a=1&b=2")));
    EXPECT_EQ(exchange.request->status_code(), 200);
    EXPECT_EQ(exchange.request->take_body(), text_to_bytes("1.2.3.4"));
    EXPECT_EQ(exchange.request->raw_headers(),
              "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nX-Reply: yes\r\n"
              "Content-Length: 7\r\nConnection: close\r\n\r\n");

    // A second request on the session: WinHTTP kept no cookie of its own.
    ASSERT_TRUE(exchange.request->send(text_to_bytes("a=1&b=2")));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests) {
        const Text head = head_of(request);
        // The query "%41" must reach the server as written, not decoded.
        EXPECT_EQ(head.rfind("POST /p?q=%41 HTTP/1.1\r\n", 0), 0u) << head;
        EXPECT_NE(head.find("\r\nUser-Agent: ddns-test/1.0\r\n"), Text::npos) << head;
        EXPECT_NE(head.find("\r\nX-One: 1\r\n"), Text::npos) << head;
        EXPECT_NE(head.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
                  Text::npos)
            << head;
        // WinHTTP adds no Accept header of its own, and sends no Cookie, although the first answer
        // set one.
        EXPECT_EQ(head.find("\r\nAccept:"), Text::npos) << head;
        EXPECT_EQ(head.find("\r\nCookie:"), Text::npos) << head;
        EXPECT_EQ(request.substr(head.size()), "a=1&b=2");
    }
}

// The server answers 302 to every path except /next. One server serves both cases, so the request
// count is taken as a difference from before.
TEST(Win32Wire, RedirectsAreLeftToTheCaller) {
    ScriptedServer server([](const std::string& request) {
        return request.rfind("GET /next", 0) == 0
                   ? http_answer("there")
                   : http_answer("", "Location: /next\r\n", "302 Found");
    });
    const struct {
        bool follow;
        int status;
        std::size_t requests;
    } cases[] = {{false, 302, 1}, {true, 200, 2}};
    for (const auto& c : cases) {
        const std::size_t before = server.requests().size();
        Exchange exchange("127.0.0.1", server.port());
        exchange.request->set_follow_redirects(c.follow);
        ASSERT_TRUE(exchange.request->send(Bytes()));
        EXPECT_EQ(exchange.request->status_code(), c.status) << c.follow;
        EXPECT_EQ(server.requests().size() - before, c.requests) << c.follow;
    }
}

// "closed early" promises 100 bytes but sends 10 and closes, and the send still succeeds with
// those 10 marked cut short. "over the cap" sends 5000 and keeps the first 1000.
TEST(Win32Wire, BodiesCutShortOrOverTheCapAreMarked) {
    const struct {
        const char* name;
        std::string answer;
        std::size_t cap;
        Text body;
        bool truncated;
    } cases[] = {
        {"whole", http_answer("0123456789"), 1000, "0123456789", false},
        {"closed early", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", 1000,
         "0123456789", true},
        {"over the cap", http_answer(std::string(5000, 'z')), 1000, std::string(1000, 'z'), true},
    };
    for (const auto& c : cases) {
        // Each case gets its own server answering that case's text.
        ScriptedServer server([&](const std::string&) { return c.answer; });
        Exchange exchange("127.0.0.1", server.port());
        exchange.session->set_max_body_bytes(c.cap);
        ASSERT_TRUE(exchange.request->send(Bytes())) << c.name;
        EXPECT_EQ(exchange.request->take_body(), text_to_bytes(c.body)) << c.name;
        EXPECT_EQ(exchange.request->body_truncated(), c.truncated) << c.name;
    }
}

TEST(Win32Wire, Ipv4OnlyReachesAServerByNameWithItsHostHeader) {
    ScriptedServer server([](const std::string&) { return http_answer("ok"); });
    Exchange exchange("localhost", server.port());
    // localhost is resolved to IPv4 only. The Host header keeps the name and the port.
    exchange.session->set_ipv4_only(true);
    ASSERT_TRUE(exchange.request->send(Bytes()));
    EXPECT_EQ(exchange.request->take_body(), text_to_bytes("ok"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(
        server.requests()[0].find("\r\nHost: localhost:" + std::to_string(server.port()) + "\r\n"),
        std::string::npos)
        << server.requests()[0];
}

TEST(Win32Wire, FailuresAreNamed) {
    int closed_port = 0;
    {
        // The server is destroyed at the end of this block, so nothing listens on the port it had.
        ScriptedServer gone([](const std::string&) { return std::string(); });
        closed_port = gone.port();
    }
    const struct {
        Text host;
        int port;
        bool ipv4_only;
        HttpError error;
    } cases[] = {
        {"127.0.0.1", closed_port, false, HttpError::cannot_connect},
        {"no-such-host.invalid", 80, false, HttpError::name_not_resolved},
        {"no-such-host.invalid", 80, true, HttpError::name_not_resolved},
    };
    for (const auto& c : cases) {
        Exchange exchange(c.host, c.port);
        exchange.session->set_ipv4_only(c.ipv4_only);
        EXPECT_FALSE(exchange.request->send(Bytes())) << c.host;
        EXPECT_EQ(exchange.request->error(), c.error) << c.host;
    }
}

// Each server sends its bytes, then keeps the connection open without closing it, so only our side
// can end the transfer.
TEST(Win32Wire, AStopOrTheDeadlineEndsATransferTheServerHolds) {
    enum class End { stop, deadline };
    const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial";
    const struct {
        const char* name;
        std::string answer;  // sent before the server holds the connection open
        End end;
        bool sent;
        HttpError error;
    } cases[] = {
        {"stop before any answer", "", End::stop, false, HttpError::aborted},
        {"deadline before any answer", "", End::deadline, false, HttpError::timeout},
        {"stop inside the body", partial, End::stop, false, HttpError::aborted},
        // The headers arrived: the part of the body that came is kept, marked cut short.
        {"deadline inside the body", partial, End::deadline, true, HttpError::none},
    };
    for (const auto& c : cases) {
        ScriptedServer server(ScriptedServer::Planner([&](const std::string&) {
            ScriptedAnswer answer;
            answer.bytes = c.answer;
            answer.end = ScriptedAnswer::End::hold;
            return answer;
        }));
        Exchange exchange("127.0.0.1", server.port());
        std::thread stopper;
        if (c.end == End::deadline) {
            exchange.session->set_deadline(Clock::now() + std::chrono::milliseconds(300));
        } else {
            // Waits until the server has recorded the request, then 100 ms more, so the abort
            // lands during the transfer and not before it starts.
            stopper = std::thread([&] {
                while (server.requests().empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                request_transfer_abort();
            });
        }
        const Clock::time_point started = Clock::now();
        EXPECT_EQ(exchange.request->send(Bytes()), c.sent) << c.name;
        const Clock::duration took = Clock::now() - started;
        if (stopper.joinable()) {
            stopper.join();
        }
        // Cleared after each case, or the abort flag would end the next case's send at once.
        clear_transfer_abort();
        EXPECT_EQ(exchange.request->error(), c.error) << c.name;
        // Only the deadline inside the body counts as sent: the headers came, and the 7 bytes of
        // "partial" are kept and marked cut short.
        if (c.sent) {
            EXPECT_EQ(exchange.request->take_body(), text_to_bytes("partial")) << c.name;
            EXPECT_TRUE(exchange.request->body_truncated()) << c.name;
        }
        // Ended on our side, long before the server lets go or the 30 s time-out.
        EXPECT_LT(took, std::chrono::seconds(3)) << c.name;
    }
}

}  // namespace
