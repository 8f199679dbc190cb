// The fake endpoint on the wire, whichever listener carries it (cpp-httplib on Linux,
// Winsock on Windows): requests read whole, an answer held back holds up no other
// request, and a dropped answer ends after its head.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/fake_dns_api.h"
#include "support/scripted_server.h"

namespace {

// Builds a raw HTTP/1.1 request by hand. A Content-Length header goes out whenever there is a
// body, and also on a POST with none, where it reads 0.
std::string request(const std::string& method, const std::string& target,
                    const std::string& content_type, const std::string& body) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!content_type.empty()) {
        text += "Content-Type: " + content_type + "\r\n";
    }
    if (!body.empty() || method == "POST") {
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return text + "Connection: close\r\n\r\n" + body;
}

// Returns the text before the first CRLF, or the whole answer when there is none, since substr
// with npos runs to the end.
std::string status_line(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

TEST(FakeDnsWire, ReadsEachRequestWhole) {
    // More than one read, under cpp-httplib's 8 KiB cap on a form.
    const std::string big(6000, 'v');
    struct Case {
        const char* what;
        std::string method;
        std::string target;
        std::string content_type;
        std::string body;
        std::string action;  // as the fake read it
        std::string value;   // the parameter V as the fake read it
    };
    // Each case sends one request and reads back what the fake parsed. The query is
    // percent-decoded and a form body is merged with the query parameters. A charset parameter on
    // the form type still counts as a form. A text/plain body is kept as the body but yields no
    // parameters, so V reads empty.
    const Case cases[] = {
        {"query", "GET", "/?Action=DescribeDomains&V=a%20b", "", "", "DescribeDomains", "a b"},
        {"form", "POST", "/", "application/x-www-form-urlencoded", "Action=X&V=%E4%B8%AD", "X",
         "\xE4\xB8\xAD"},
        {"query and form", "POST", "/?Action=Q", "application/x-www-form-urlencoded; charset=utf-8",
         "V=1", "Q", "1"},
        {"a body that is no form", "POST", "/?Action=Q", "text/plain", "V=1", "Q", ""},
        {"a big form", "POST", "/", "application/x-www-form-urlencoded", "Action=Big&V=" + big,
         "Big", big},
    };
    FakeDnsApi fake;
    ASSERT_TRUE(fake.is_running());
    for (const Case& c : cases) {
        const std::string answer =
            raw_exchange(fake.port(), request(c.method, c.target, c.content_type, c.body));
        // rfind from position 0 can only match at the start, so this checks that the answer begins
        // with the prefix.
        EXPECT_EQ(status_line(answer).rfind("HTTP/1.1 ", 0), 0u) << c.what;
        const FakeRequest seen = fake.last_request();
        EXPECT_EQ(seen.method, c.method) << c.what;
        EXPECT_EQ(seen.target, c.target) << c.what;
        EXPECT_EQ(seen.content_type, c.content_type) << c.what;
        EXPECT_EQ(seen.body, c.body) << c.what;
        EXPECT_EQ(seen.param("Action"), c.action) << c.what;
        EXPECT_EQ(seen.param("V"), c.value) << c.what;
    }
    // One request per case, five in all.
    EXPECT_EQ(fake.request_count(), 5);
}

TEST(FakeDnsWire, AHeldAnswerHoldsUpNoOtherRequest) {
    FakeDnsApi fake;
    // The fake keeps back its answer to the next DescribeDomains request until release_held is
    // called.
    fake.hold_next("DescribeDomains");
    std::string held_answer;
    // The held request runs on its own thread with a longer wait passed to raw_exchange, since it
    // cannot return until the answer is released below.
    std::thread held([&] {
        held_answer =
            raw_exchange(fake.port(), request("GET", "/?Action=DescribeDomains", "", ""), 15000);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 5 ms for up to five seconds until the fake reports the request held, so the
    // second request surely arrives while the first one waits.
    while (!fake.holding() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fake.holding());

    const std::string other =
        raw_exchange(fake.port(), request("GET", "/?Action=DescribeDomainRecords", "", ""));
    EXPECT_EQ(status_line(other).rfind("HTTP/1.1 400", 0), 0u) << other;
    // Still holding after the other answer came back shows that the two answers went out
    // independently.
    EXPECT_TRUE(fake.holding()) << "the held answer went out with the other one";

    fake.release_held();
    held.join();
    EXPECT_EQ(status_line(held_answer).rfind("HTTP/1.1 400", 0), 0u) << held_answer;
    EXPECT_EQ(fake.request_count(), 2);
}

TEST(FakeDnsWire, ADroppedAnswerEndsAfterItsHead) {
    FakeDnsApi fake;
    // The next answer is cut off after its head, and that head still announces a 64-byte body.
    fake.drop_next();
    const std::string answer = raw_exchange(fake.port(), request("GET", "/?Action=X", "", ""));
    const std::size_t head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << answer;
    EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
    EXPECT_NE(answer.find("\r\nContent-Length: 64\r\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(head_end + 4), "");
    // A status of 0 records that this answer was not served in full.
    EXPECT_EQ(fake.last_answer().http_status, 0);
    // The next one is served again.
    const std::string next = raw_exchange(fake.port(), request("GET", "/?Action=X", "", ""));
    EXPECT_EQ(status_line(next).rfind("HTTP/1.1 400", 0), 0u) << next;
}

}  // namespace
