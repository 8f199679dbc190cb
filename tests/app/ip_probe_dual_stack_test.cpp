// The public IP probe on a dual-stack line (Linux: a private mount namespace gives the
// line's name its two addresses).
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/ip_probe.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// A dual-stack line: its name resolves to ::1 first and 127.0.0.1 second, and it
// answers with the caller's address. The test runs itself again in a private mount
// namespace whose /etc/hosts says so.
TEST(IpProbeDualStack, ADualStackLineIsAskedOverIpv4) {
    if (std::getenv("DDNS_DUAL_STACK_CHILD") == nullptr) {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root for a private mount namespace";
        }
        TempDir dir;
        const std::string hosts = dir.file("hosts");
        write_file_bytes(hosts, "::1 dual.test\n127.0.0.1 dual.test\n127.0.0.1 localhost\n");
        const IsolatedTestRun run =
            run_test_with_own_files("IpProbeDualStack.ADualStackLineIsAskedOverIpv4",
                                    {{hosts, "/etc/hosts"}}, "DDNS_DUAL_STACK_CHILD", 60);
        if (!run.isolated) {
            GTEST_SKIP() << "no private mount namespace here: " << run.err;
        }
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_TRUE(ran_one_passing_test(run.out)) << run.out;
        return;
    }
    auto answer_caller = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("your address: " + req.remote_addr, "text/plain");
    };
    httplib::Server v4;
    httplib::Server v6;
    v4.Get("/ip", answer_caller);
    v6.Get("/ip", answer_caller);
    const int port = v4.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    ASSERT_TRUE(v6.bind_to_port("::1", port)) << "no IPv6 loopback";
    std::thread t4([&] { v4.listen_after_bind(); });
    std::thread t6([&] { v6.listen_after_bind(); });
    while (!v4.is_running() || !v6.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string base = ":" + std::to_string(port) + "/ip";
    EXPECT_EQ(probe_ip_line("http://dual.test" + base), "127.0.0.1");
    // A line with no IPv4 address at all.
    EXPECT_EQ(probe_ip_line("http://[::1]" + base), kLineFailed);
    v4.stop();
    v6.stop();
    t4.join();
    t6.join();
}

}  // namespace
