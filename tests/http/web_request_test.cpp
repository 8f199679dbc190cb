// The one-shot web request against loopback servers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "http/web_request.h"
#include "platform/cookie_store.h"
#include "support/build_limits.h"
#include "support/env_vars.h"
#include "support/loopback_server.h"
#include "support/scripted_server.h"

namespace {

// The head is kept through the CRLF of its last header line, and the blank line and body are cut
// off.
Text head_of(const std::string& request) {
    return request.substr(0, request.find("\r\n\r\n") + 2);
}
// The body starts after the blank line that ends the head.
Text body_of(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}
// Each byte is copied as one char.
Text as_text(const Bytes& bytes) {
    return Text(bytes.begin(), bytes.end());
}

// Restores SSL_CERT_FILE when a test leaves.
class CertFileScope {
  public:
    // Records whether SSL_CERT_FILE was set, and its value, so the destructor can restore the
    // variable or remove it again.
    CertFileScope() {
        const char* value = std::getenv("SSL_CERT_FILE");
        had_value_ = value != nullptr;
        old_ = had_value_ ? value : "";
    }
    ~CertFileScope() {
        if (had_value_) {
            set_env_var("SSL_CERT_FILE", old_);
        } else {
            unset_env_var("SSL_CERT_FILE");
        }
    }

  private:
    bool had_value_ = false;
    std::string old_;
};

// Every test starts and ends with an empty system cookie store, because web_request keeps cookies
// there when none are supplied, and one test would otherwise send another's cookies.
class WebRequest : public ::testing::Test {
  protected:
    void SetUp() override { system_cookie_store().clear(); }
    void TearDown() override { system_cookie_store().clear(); }
};

}  // namespace

TEST_F(WebRequest, VerbsAndClamping) {
    ScriptedServer server([](const std::string&) { return http_answer("ok"); });
    // Method numbers 0 to 7 pick the verbs in this order, and values outside that range, such as
    // -1 and 8, fall back to GET.
    const std::pair<int, const char*> cases[] = {
        {-1, "GET"},    {0, "GET"},    {1, "POST"},  {2, "HEAD"},    {3, "PUT"},
        {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"}, {7, "CONNECT"}, {8, "GET"}};
    for (const auto& [method, verb] : cases) {
        web_request(server.url("/a"), method);
        EXPECT_EQ(server.requests().back().rfind(std::string(verb) + " /a HTTP/1.1\r\n", 0), 0u)
            << method;
    }
}

TEST_F(WebRequest, UrlSchemeHostPortAndPath) {
    ScriptedServer server([](const std::string&) { return http_answer("ok"); });
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());
    // The scheme matches in any case and may be left out. A missing path becomes "/". User info is
    // not sent in the request line. The path and query are sent as given, escapes and an embedded
    // URL included. The Host header carries host and port.
    const std::pair<Text, const char*> cases[] = {
        {authority + "/a", "GET /a HTTP/1.1"},
        {"HTTP://" + authority, "GET / HTTP/1.1"},
        {"http://" + authority + "/Dir/P?Q=A&b=%41", "GET /Dir/P?Q=A&b=%41 HTTP/1.1"},
        {"http://user:pw@" + authority + "/p?q=1", "GET /p?q=1 HTTP/1.1"},
        {"http://" + authority + "/p?next=http://x/y", "GET /p?next=http://x/y HTTP/1.1"},
    };
    for (const auto& [url, request_line] : cases) {
        EXPECT_EQ(as_text(web_request(url)), "ok") << url;
        EXPECT_EQ(server.requests().back().rfind(request_line, 0), 0u) << url;
        EXPECT_NE(server.requests().back().find("\r\nHost: " + authority + "\r\n"),
                  std::string::npos);
    }
}

TEST_F(WebRequest, DefaultHeadersInOrderAndBody) {
    ScriptedServer server([](const std::string&) { return http_answer("done"); });
    const Text url = server.url("/");
    Bytes body_bytes;
    // The ninth argument receives the bytes sent as the body of a POST.
    EXPECT_EQ(as_text(web_request(url, kWebPost, "a=1&b=2", nullptr, nullptr, "", nullptr, false,
                                  &body_bytes)),
              "done");
    EXPECT_EQ(as_text(body_bytes), "a=1&b=2");
    std::string request = server.requests().back();
    // The defaults arrive in this order, with Referer set to the requested URL itself and a form
    // Content-Type.
    EXPECT_NE(head_of(request).find("\r\nAccept: */*\r\nReferer: " + url +
                                    "\r\nAccept-Language: zh-cn\r\n"
                                    "Content-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos)
        << request;
    EXPECT_NE(
        request.find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"),
        std::string::npos);
    EXPECT_EQ(body_of(request), "a=1&b=2");

    // GET never sends a body and leaves body_bytes alone.
    Bytes untouched;
    // For GET the body argument is ignored, so no body and no Content-Length are sent, and
    // body_bytes keeps its old contents.
    web_request(url, kWebGet, "ignored", nullptr, nullptr, "", nullptr, false, &untouched);
    EXPECT_TRUE(untouched.empty());
    EXPECT_EQ(body_of(server.requests().back()), "");
    EXPECT_EQ(server.requests().back().find("Content-Length"), std::string::npos);

    // An empty POST still announces a zero-length form body.
    web_request(url, kWebPost);
    request = server.requests().back();
    EXPECT_NE(request.find("\r\nContent-Length: 0\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos);

    // Without default headers and cookies nothing of ours is added.
    web_request(url, kWebGet, "", nullptr, nullptr, "", nullptr, false, nullptr, "", true, false);
    request = server.requests().back();
    EXPECT_EQ(request.find("Accept"), std::string::npos);
    EXPECT_EQ(request.find("Referer"), std::string::npos);
}

TEST_F(WebRequest, UserAgentAndNormalisedExtraHeaders) {
    ScriptedServer server([](const std::string&) { return http_answer("ok"); });
    // Extra headers are normalised, with word-initial capitals and blanks around the value
    // trimmed. A supplied User-Agent or Accept replaces the default instead of adding a second
    // line.
    web_request(server.url("/"), kWebGet, "", nullptr, nullptr,
                "user-agent:  Probe/2.0 \r\nx-custom-thing: 1\r\naccept: text/plain");
    std::string request = server.requests().back();
    EXPECT_NE(request.find("\r\nUser-Agent: Probe/2.0\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find("Mozilla"), std::string::npos);
    EXPECT_NE(request.find("\r\nX-Custom-Thing: 1\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nAccept: text/plain\r\n"), std::string::npos);
    EXPECT_EQ(request.find("*/*"), std::string::npos);
}

TEST_F(WebRequest, ReceivedCookiesAndMerging) {
    ScriptedServer server([](const std::string&) {
        return http_answer("ok",
                           "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"
                           "Set-Cookie: c=deleted; path=/\r\n");
    });
    Text received;
    Text headers;
    // received gets the name=value part of every Set-Cookie, joined with "; " and with the
    // "deleted" pair still present. headers gets the raw head, ending with the blank line.
    web_request(server.url("/"), kWebGet, "", nullptr, &received, "", &headers);
    EXPECT_EQ(received, "a=1; b=2; c=deleted");
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");

    Text jar = "b=9; c=3; d=4";
    // The jar is sent as it stands, then merged. The answer's a=1 and b=2 come first, c is dropped
    // as deleted, b=9 gives way to b=2, and d=4 remains from the jar. The jar receives the same
    // text.
    web_request(server.url("/"), kWebGet, "", &jar, &received);
    EXPECT_NE(server.requests().back().find("\r\nCookie: b=9; c=3; d=4\r\n"), std::string::npos);
    EXPECT_EQ(received, "a=1; b=2; d=4");
    EXPECT_EQ(jar, received);

    Text no_merge = "z=1";
    // With the eleventh argument false the jar is left alone, and received is the unmerged list,
    // deleted pair included.
    web_request(server.url("/"), kWebGet, "", &no_merge, &received, "", nullptr, false, nullptr, "",
                false);
    EXPECT_EQ(no_merge, "z=1");
    EXPECT_EQ(received, "a=1; b=2; c=deleted");
}

TEST_F(WebRequest, LineBreaksCannotAddHeaderLines) {
    ScriptedServer server([](const std::string&) { return http_answer("ok"); });
    // A CR or LF inside an extra header, a User-Agent value or the cookie text must not start a
    // header line of its own. A URL with a line break is refused before any connection is made, so
    // the server's request count does not change.
    const Text cases[] = {
        "X-Note: a\nInjected: 1",
        "X-Note: a\rInjected: 1",
        "User-Agent: Probe\nInjected: 1",
        "User-Agent: Probe\rInjected: 1",
    };
    for (const Text& extra : cases) {
        EXPECT_EQ(as_text(web_request(server.url("/"), kWebGet, "", nullptr, nullptr, extra)),
                  "ok");
        EXPECT_EQ(server.requests().back().find("Injected"), std::string::npos)
            << server.requests().back();
    }
    Text cookies = "a=1\nInjected: 1";
    web_request(server.url("/"), kWebGet, "", &cookies);
    EXPECT_EQ(server.requests().back().find("Injected"), std::string::npos);
    std::size_t before = server.requests().size();
    EXPECT_TRUE(web_request(server.url("/a\nInjected: 1")).empty());
    EXPECT_EQ(server.requests().size(), before) << server.requests().back();
}

TEST_F(WebRequest, CookieStoreUnlessCookiesAreSupplied) {
    ScriptedServer server(
        [](const std::string&) { return http_answer("ok", "Set-Cookie: s=7\r\n"); });
    // The second call sends s=7, kept in the system store from the first answer's Set-Cookie.
    web_request(server.url("/"));
    web_request(server.url("/"));
    EXPECT_NE(server.requests().back().find("\r\nCookie: s=7\r\n"), std::string::npos);

    // Supplied but empty: no Cookie header at all, and merging still runs.
    Text empty;
    Text received;
    // An empty supplied jar takes the place of the store, so the stored s=7 is not sent. The
    // answer's cookie is still merged into it.
    web_request(server.url("/"), kWebGet, "", &empty, &received);
    EXPECT_EQ(server.requests().back().find("Cookie:"), std::string::npos);
    EXPECT_EQ(empty, "s=7");
    EXPECT_EQ(received, "s=7");
}

// By default the 302 is followed, and body and headers come from the final answer. The eighth
// argument set to true returns the 302's own body and head. A redirect loop ends with the head of
// a 302.
TEST_F(WebRequest, RedirectsFollowedUnlessSwitchedOff) {
    LoopbackServer server;
    server.server().Get("/from", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/to");
        res.set_content("moved", "text/plain");
    });
    server.server().Get("/to", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("arrived", "text/plain");
    });
    server.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/loop");
    });
    ASSERT_TRUE(server.start());
    Text headers;
    EXPECT_EQ(
        as_text(web_request(server.url("/from"), kWebGet, "", nullptr, nullptr, "", &headers)),
        "arrived");
    EXPECT_EQ(headers.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(as_text(web_request(server.url("/from"), kWebGet, "", nullptr, nullptr, "", &headers,
                                  true)),
              "moved");
    EXPECT_EQ(headers.rfind("HTTP/1.1 302", 0), 0u);
    web_request(server.url("/loop"), kWebGet, "", nullptr, nullptr, "", &headers);
    EXPECT_EQ(headers.rfind("HTTP/1.1 302", 0), 0u);
}

TEST_F(WebRequest, SuppliedCookiesStayWithTheirHost) {
    ScriptedServer other([](const std::string&) { return http_answer("elsewhere"); });
    ScriptedServer origin([&](const std::string& request) {
        return request.rfind("GET /same ", 0) == 0
                   ? http_answer("", "Location: /landed\r\n", "302 Found")
                   : http_answer("", "Location: " + other.url("/landed") + "\r\n", "302 Found");
    });
    // The jar goes only to the host it was supplied for. After a redirect to another host the
    // other server sees no sid, while a redirect on the same host keeps sending it.
    Text jar = "sid=secret";
    EXPECT_EQ(as_text(web_request(origin.url("/away"), kWebGet, "", &jar)), "elsewhere");
    EXPECT_EQ(other.requests().back().find("sid=secret"), std::string::npos)
        << other.requests().back();
    web_request(origin.url("/same"), kWebGet, "", &jar);
    EXPECT_NE(origin.requests().back().find("\r\nCookie: sid=secret\r\n"), std::string::npos);
}

TEST_F(WebRequest, VerifiesServerCertificateAgainstTrustedAuthorities) {
    if (const char* why = without_https_servers()) {
        GTEST_SKIP() << why;
    }
    const TestCertificates& certificates = test_certificates();
    ASSERT_TRUE(certificates.ok);
    LoopbackServer server(certificates);
    server.server().Post("/", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("secret:" + req.body, "text/plain");
    });
    ASSERT_TRUE(server.start());
    CertFileScope restore;

    // Without SSL_CERT_FILE the test authority is not trusted and the result is empty. Once the
    // variable names its CA file, the POST succeeds. restore puts the variable back when the test
    // leaves.
    unset_env_var("SSL_CERT_FILE");
    EXPECT_TRUE(web_request(server.url("/"), kWebPost, "k=v").empty());

    set_env_var("SSL_CERT_FILE", certificates.ca_file);
    EXPECT_EQ(as_text(web_request(server.url("/"), kWebPost, "k=v")), "secret:k=v");
}

TEST_F(WebRequest, RefusedAndOversizedHeaders) {
    if (const char* why = windows_gap("Wine cuts a header line after 1460 bytes")) {
        GTEST_SKIP() << why;
    }
    ScriptedServer server([](const std::string&) {
        // A 6000-byte header line makes web_request clear headers and received to "", though the
        // body is still returned.
        return http_answer("ok", "X-Filler: " + std::string(6000, 'x') + "\r\nSet-Cookie: a=1\r\n");
    });
    Text headers = "before";
    Text received = "before";
    EXPECT_EQ(as_text(web_request(server.url("/"), kWebGet, "", nullptr, &received, "", &headers)),
              "ok");
    EXPECT_EQ(headers, "");
    EXPECT_EQ(received, "");

    int closed_port = 0;
    {
        // The server is destroyed at the end of this block, so nothing listens on closed_port any
        // more, and the request returns no bytes.
        ScriptedServer gone([](const std::string&) { return std::string(); });
        closed_port = gone.port();
    }
    EXPECT_TRUE(web_request("http://127.0.0.1:" + std::to_string(closed_port) + "/").empty());
}

TEST_F(WebRequest, NamedProxyGetsTheWholeUrl) {
    ScriptedServer proxy([](const std::string&) { return http_answer("via proxy"); });
    const Text proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
    // With the tenth argument naming a proxy, the proxy receives the full absolute URL in the
    // request line, and the answer comes from it even though far.invalid is the target host.
    EXPECT_EQ(as_text(web_request("http://far.invalid:8080/x?y=1", kWebGet, "", nullptr, nullptr,
                                  "", nullptr, false, nullptr, proxy_address)),
              "via proxy");
    EXPECT_EQ(proxy.requests().back().rfind("GET http://far.invalid:8080/x?y=1 HTTP/1.1\r\n", 0),
              0u)
        << proxy.requests().back();
}
