// The daemon runs each check in a child process: between checks it holds no HTTP library,
// a child that dies is one failed check, a stop during a check ends both processes at
// once, and what a check learns holds for the next. The built ddnsd against the fake DNS
// endpoint and an IP page on loopback; its children found through /proc.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/codepage.h"
#include "support/child_process.h"
#include "support/fake_dns_api.h"
#include "support/loopback_server.h"
#include "support/process_tree.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace {

// Generous bounds for a sanitized build on a busy machine; nothing here measures speed.
constexpr double kPatience = 30.0;

std::string utf8(const Text& gbk) {
    return gbk_to_utf8_text(gbk);
}

// Lines of `out` without their time stamps (everything up to the first full-width colon).
std::vector<std::string> logged_texts(const std::string& out) {
    const std::string colon = "\xEF\xBC\x9A";
    std::vector<std::string> texts;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end == std::string::npos ? end : end - start);
        const std::size_t c = line.find(colon);
        texts.push_back(c == std::string::npos ? line : line.substr(c + colon.size()));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return texts;
}

std::vector<std::string> utf8_lines(std::initializer_list<Text> lines) {
    std::vector<std::string> texts;
    for (const Text& line : lines) {
        texts.push_back(utf8(line));
    }
    return texts;
}

bool maps_libcurl(pid_t pid) {
    return maps_file(pid, "libcurl");
}

class DaemonChecks : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* dir = getenv("DDNS_TEST_BINARY_DIR");
        if (dir == nullptr) {
            GTEST_SKIP() << "DDNS_TEST_BINARY_DIR is not set (ctest sets it)";
        }
        program_ = std::string(dir) + "/ddnsd";
        ASSERT_EQ(access(program_.c_str(), X_OK), 0) << program_;
        ASSERT_TRUE(fake_.is_running());
        fake_.set_access_key("key-id", "secret-abcd1234");
        record_id_ = fake_.add_record("example.com", "www", "192.0.2.1");
        setenv("DDNS_API_URL", fake_.url().c_str(), 1);
        page_.server().Get("/ip", [this](const httplib::Request&, httplib::Response& res) {
            if (page_requests_++ == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(first_page_delay_ms_));
            }
            res.set_content("IP: 203.0.113.7", "text/plain");
        });
        ASSERT_TRUE(page_.start());
    }
    void TearDown() override { unsetenv("DDNS_API_URL"); }

    std::string write_config(const std::string& line_url = "") {
        const std::string path = dir_.file("ddns.ini");
        write_file_bytes(path, "[当前IP线路]\r\n线路=1\r\n[IP线路]\r\n线路1=" +
                                   (line_url.empty() ? page_.url("/ip") : line_url) +
                                   "\r\n[aliyun]\r\naccessKeyId=key-id\r\n"
                                   "accessSecret=secret-abcd1234\r\n当前解析IP=192.0.2.1\r\n"
                                   "当前解析域名=example.com\r\n当前解析ID=" +
                                   record_id_ + "\r\n当前主机记录=www\r\n");
        return path;
    }

    std::string program_;
    TempDir dir_;
    FakeDnsApi fake_;
    LoopbackServer page_;
    std::atomic<int> page_requests_{0};
    std::atomic<int> first_page_delay_ms_{0};
    std::string record_id_;
};

// An IP line that sends its head and then nothing for its whole 30 s receive time-out.
ScriptedAnswer head_then_nothing(const std::string& /*request*/) {
    ScriptedAnswer answer;
    answer.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nIP: ";
    answer.end = ScriptedAnswer::End::hold;
    return answer;
}

TEST_F(DaemonChecks, HoldsNoHttpLibraryBetweenChecks) {
    first_page_delay_ms_ = 1000;
    ChildProcess daemon(program_, {"--config", write_config()});
    ASSERT_TRUE(daemon.started());
    // The check's child has the library: what the daemon must not keep.
    const pid_t check = wait_for_child_process(daemon.pid(), kPatience, maps_libcurl);
    EXPECT_GT(check, 0) << "no child of the daemon with libcurl mapped";
    ASSERT_TRUE(daemon.wait_for_output(utf8("IP解析完毕"), kPatience)) << daemon.out << daemon.err;
    // The child logs its last line a moment before it ends and is reaped.
    for (int i = 0; i < 500 && !child_processes(daemon.pid()).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(child_processes(daemon.pid()).empty());
    for (const char* library : {"libcurl", "libssl", "libcrypto", "libgnutls", "libnghttp2"}) {
        EXPECT_FALSE(maps_file(daemon.pid(), library)) << library;
    }
    kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.wait_exit(kPatience), 0) << daemon.err;
}

// Killed as the OOM killer would: the check fails with a line that says so, nothing is
// left half done, and the next checks go on with the state the daemon had. The read-back
// the killed check did not make is made by the next one, and not again after it.
TEST_F(DaemonChecks, AChildThatDiesIsOneFailedCheck) {
    for (const bool once : {true, false}) {
        SCOPED_TRACE(once ? "--once" : "every 5 s");
        page_requests_ = 0;
        first_page_delay_ms_ = 2000;
        fake_.clear_traffic();
        const std::string config = write_config();
        const std::string before = read_file_bytes(config);
        ChildProcess daemon(program_,
                            once ? std::vector<std::string>{"--once", "--config", config}
                                 : std::vector<std::string>{"--demo-fast", "--config", config});
        ASSERT_TRUE(daemon.started());
        const pid_t check = wait_for_child_process(daemon.pid(), kPatience, maps_libcurl);
        ASSERT_GT(check, 0);
        kill(check, SIGKILL);
        const std::vector<std::string> failed =
            utf8_lines({"本次检测进程异常退出（信号9）", "等待60s后再次检测..."});
        if (once) {
            EXPECT_EQ(daemon.wait_exit(kPatience), 3) << daemon.out << daemon.err;
            const std::vector<std::string> lines = logged_texts(daemon.out);
            ASSERT_GE(lines.size(), 2u) << daemon.out;
            EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), failed);
            EXPECT_EQ(read_file_bytes(config), before);
            EXPECT_EQ(daemon.err, "");
            continue;
        }
        ASSERT_TRUE(daemon.wait_for_output(utf8("当前公网IP和解析IP相同"), kPatience))
            << daemon.out << daemon.err;
        kill(daemon.pid(), SIGTERM);
        EXPECT_EQ(daemon.wait_exit(kPatience), 0) << daemon.err;
        std::vector<std::string> lines = logged_texts(daemon.out);
        const auto start =
            std::find(lines.begin(), lines.end(), utf8("********** 开始解析IP **********"));
        ASSERT_NE(start, lines.end()) << daemon.out;
        lines.erase(lines.begin(), start + 1);
        std::vector<std::string> expected = failed;
        for (const std::string& line :
             utf8_lines({"当前公网IP：203.0.113.7", "当前解析IP：192.0.2.1",
                         "当前公网IP和解析IP不相同，开始修改解析...",
                         "IP解析完毕，等待60s后再次检测...", "当前公网IP：203.0.113.7",
                         "当前解析IP：203.0.113.7", "当前公网IP和解析IP相同。等待60s后再次检测...",
                         "********** 已停止解析IP **********"})) {
            expected.push_back(line);
        }
        EXPECT_EQ(lines, expected) << daemon.out;
        EXPECT_EQ(fake_.request_count("DescribeDomainRecordInfo"), 1);
        EXPECT_EQ(fake_.request_count("UpdateDomainRecord"), 1);
        EXPECT_NE(read_file_bytes(config).find("当前解析IP=203.0.113.7"), std::string::npos);
        EXPECT_EQ(daemon.err, "");
        fake_.change_record(record_id_, [](FakeRecord& r) { r.value = "192.0.2.1"; });
    }
}

// Each stop signal, taken by the check's child or not (a child frozen by SIGSTOP cannot),
// ends the daemon and its child within 2 s, the stop line last and the file untouched.
TEST_F(DaemonChecks, AStopDuringACheckEndsBothProcesses) {
    ScriptedServer slow(head_then_nothing);
    const std::string config = write_config(slow.url("/ip"));
    const std::string before = read_file_bytes(config);
    struct Case {
        int signal;
        bool child_frozen;
    };
    const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false},
                          {SIGTERM, true},  {SIGINT, true},  {SIGHUP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + (c.child_frozen ? ", child frozen" : ""));
        const int connections = slow.accepted_connections();
        ChildProcess daemon(program_, {"--config", config});
        ASSERT_TRUE(daemon.started());
        const pid_t check = wait_for_child_process(daemon.pid(), kPatience, maps_libcurl);
        ASSERT_GT(check, 0);
        for (int i = 0; i < 500 && slow.accepted_connections() == connections; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (c.child_frozen) {
            kill(check, SIGSTOP);
        }
        const auto signalled = std::chrono::steady_clock::now();
        kill(daemon.pid(), c.signal);
        EXPECT_EQ(daemon.wait_exit(kPatience), 0) << daemon.out << daemon.err;
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
        EXPECT_FALSE(process_exists(check)) << "the check's child outlived the daemon";
        const std::vector<std::string> lines = logged_texts(daemon.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), utf8("********** 已停止解析IP **********")) << daemon.out;
        EXPECT_EQ(daemon.err, "");
        EXPECT_EQ(read_file_bytes(config), before);
    }
}

// A daemon killed outright (SIGKILL, no handler runs) leaves no check behind: its child
// stops its transfer, writes nothing and ends at once.
TEST_F(DaemonChecks, AChildDoesNotOutliveAKilledDaemon) {
    ScriptedServer slow(head_then_nothing);
    const std::string config = write_config(slow.url("/ip"));
    const std::string before = read_file_bytes(config);
    // The orphaned child comes to this process, which can then see it end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ChildProcess daemon(program_, {"--config", config});
    ASSERT_TRUE(daemon.started());
    const pid_t check = wait_for_child_process(daemon.pid(), kPatience, maps_libcurl);
    ASSERT_GT(check, 0);
    for (int i = 0; i < 500 && slow.accepted_connections() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto killed = std::chrono::steady_clock::now();
    kill(daemon.pid(), SIGKILL);
    EXPECT_EQ(daemon.wait_exit(kPatience), 128 + SIGKILL);
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() - killed < std::chrono::seconds(30)) {
        ended = waitpid(check, &status, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ended, check);
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(2));
    if (ended == 0) {
        kill(check, SIGKILL);
        waitpid(check, nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(read_file_bytes(config), before);
}

}  // namespace
