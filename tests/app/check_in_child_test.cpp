// The update cycle with each check in a child process, as the daemon runs it, against the
// same cycle in one process: the same lines, messages and requests, check after check.
// What a check learns must reach the next one: the address written, when the record is
// due to be read back, the service's clock, refusals in a row, and a stop of the cycle.
#include "app/check_in_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "app/activity_log.h"
#include "app/api_session.h"
#include "app/settings.h"
#include "app/update_cycle.h"
#include "platform/event_loop.h"
#include "platform/events.h"
#include "support/app_fixture.h"
#include "support/env_vars.h"
#include "support/fake_dns_api.h"
#include "support/ip_page.h"

namespace {

// Fixture that runs the update cycle against the fake DNS endpoint and the IP page, and writes the
// settings file and the shared log file into the fixture's folder.
class CheckInChild : public AppFixture {
  protected:
    // The API address goes into the environment before any cycle is built, so that every request,
    // whether in this process or in a child, reaches the fake rather than the real service.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(fake_.is_running());
        fake_.set_access_key("key-id", "key-secret");
        set_env_var("DDNS_API_URL", fake_.url());
        ASSERT_TRUE(page_.is_running());
    }
    // The variable is unset before the base fixture tears down, so a later test never inherits the
    // fake's address.
    void TearDown() override {
        unset_env_var("DDNS_API_URL");
        AppFixture::TearDown();
    }

    void write_config(const Text& stored, const std::string& record_value) {
        record_id_ = fake_.add_record("example.com", "www", record_value);
        write_file_bytes(settings_path(),
                         "[当前IP线路]\r\n线路=1\r\n[IP线路]\r\n线路1=" + page_.url() +
                             "\r\n[aliyun]\r\naccessKeyId=key-id\r\naccessSecret=key-secret\r\n"
                             "当前解析IP=" +
                             stored + "\r\n当前解析域名=example.com\r\n当前解析ID=" + record_id_ +
                             "\r\n当前主机记录=www\r\n");
    }

    // Lines logged by this process and by its children, all appended to one file, without
    // their time stamps, and without the clock's offset (it may differ by a second).
    std::vector<Text> logged() {
        // The offset line is cut to this prefix because the child and the single process can
        // measure the offset a second apart.
        const Text kClockLine = "本机时间与服务器相差";
        std::vector<Text> texts;
        for (const Text& line : split_text(read_file_bytes(log_path()), "\r\n")) {
            // A negative position means the line has no separator, so the whole line is kept;
            // otherwise the time stamp and the separator are dropped.
            const int colon = find_text(line, "：");
            const Text text = colon < 0 ? line : mid_text(line, colon + 2);
            // Empty texts are skipped, such as the empty piece that follows the final CR LF.
            if (!text.empty()) {
                // `rfind(k, 0) == 0` is a prefix test.
                texts.push_back(text.rfind(kClockLine, 0) == 0 ? kClockLine : text);
            }
        }
        return texts;
    }
    std::string log_path() const { return dir_.file("log"); }

    FakeDnsApi fake_;
    IpPage page_;
    std::string record_id_;
};

// Collects what one run leaves behind, so the run in one process and the run with a child per
// check can be set side by side.
struct CycleRun {
    std::vector<Text> lines;
    std::vector<Text> messages;
    // The request counts are taken by action name from the fake's traffic.
    int updates = 0;
    int read_backs = 0;
    // The error codes the fake answered with, in the order it sent them.
    std::vector<std::string> errors;
    bool running = false;
    UpdateCycle::Outcome outcome = UpdateCycle::Outcome::none;
    std::string stored;       // the address in the settings file
    Text status;              // the cycle's state in one line
    std::vector<Text> heard;  // why the cycle stopped, as its listener heard it
};

TEST_F(CheckInChild, EveryCheckEndsAsItWouldInOneProcess) {
    // The refusal message is built from the code and the words that `fail_next` is given in the
    // refusal case.
    const Text kRefused = "阿里云拒绝了该请求：Dns.NewRefusal words\r\n请修改设置后再试";
    struct Case {
        const char* name;
        Text stored;
        std::string record_value;
        std::function<void(FakeDnsApi&)> arrange;
        std::vector<std::string> pages;  // the page at each check; the last one stays
        // This count includes the first check, which `start()` makes.
        int checks;
        // What the last check leaves, and what the run sent.
        UpdateCycle::Outcome outcome;
        bool running;
        int updates;
        int read_backs;
        std::vector<std::string> errors = {};
        std::vector<Text> messages = {};
    };
    auto none = [](FakeDnsApi&) {};
    const Case cases[] = {
        {.name = "changed once, then unchanged",
         .stored = "192.0.2.1",
         .record_value = "192.0.2.1",
         .arrange = none,
         .pages = {"IP: 203.0.113.7"},
         .checks = 3,
         .outcome = UpdateCycle::Outcome::unchanged,
         .running = true,
         .updates = 1,
         .read_backs = 1},
        {.name = "a clock an hour off is repaired once",
         .stored = "192.0.2.1",
         .record_value = "192.0.2.1",
         .arrange = [](FakeDnsApi& f) { f.set_clock([] { return time(nullptr) + 3600; }); },
         .pages = {"IP: 203.0.113.7", "IP: 203.0.113.8"},
         .checks = 3,
         .outcome = UpdateCycle::Outcome::unchanged,
         .running = true,
         .updates = 2,
         .read_backs = 2,
         .errors = {"InvalidTimeStamp.Expired"}},
        {.name = "a read-back without an answer is tried at the next check",
         .stored = "203.0.113.7",
         .record_value = "203.0.113.7",
         .arrange =
             [](FakeDnsApi& f) {
                 // Only one read-back fails, so the next check reads back again: two read-backs in
                 // all, and no update, because the stored address already matches the page.
                 f.fail_next("ServiceUnavailable", "busy", 503, 1, "DescribeDomainRecordInfo");
             },
         .pages = {"IP: 203.0.113.7"},
         .checks = 3,
         .outcome = UpdateCycle::Outcome::unchanged,
         .running = true,
         .updates = 0,
         .read_backs = 2,
         .errors = {"ServiceUnavailable"}},
        {.name = "the same refusal at three checks in a row stops the cycle",
         .stored = "192.0.2.1",
         .record_value = "192.0.2.1",
         .arrange =
             [](FakeDnsApi& f) {
                 // Three refused updates stop the cycle; with four checks, the fourth finds it
                 // stopped, which is why updates stay at 3.
                 f.fail_next("Dns.NewRefusal", "words", 400, 3, "UpdateDomainRecord");
             },
         .pages = {"IP: 203.0.113.7"},
         .checks = 4,
         .outcome = UpdateCycle::Outcome::settings_needed,
         .running = false,
         .updates = 3,
         .read_backs = 1,
         .errors = {"Dns.NewRefusal", "Dns.NewRefusal", "Dns.NewRefusal"},
         .messages = {kRefused}},
        {.name = "a line without an address stops the cycle",
         .stored = "192.0.2.1",
         .record_value = "192.0.2.1",
         .arrange = none,
         .pages = {"no address here"},
         .checks = 2,
         .outcome = UpdateCycle::Outcome::line_failed,
         .running = false,
         .updates = 0,
         .read_backs = 0,
         .messages = {"公网IP线路失效，请重新设置后再试"}},
    };
    // Each case runs twice, first in one process and then with a child per check, and the two runs
    // are compared at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CycleRun> runs;
        for (const bool in_child : {false, true}) {
            SCOPED_TRACE(in_child ? "in a child per check" : "in one process");
            // Settings, the service clock, messages and the fake's clock and traffic are all
            // reset, so the second run starts exactly as the first did; the clock case sets a
            // clock that must not leak into the next run.
            settings() = Settings();
            server_clock() = ServerClock();
            messages_.clear();
            fake_.set_clock(nullptr);
            fake_.clear_traffic();
            c.arrange(fake_);
            // The first page must be shown before `start()`, because that call makes the first
            // check.
            page_.show(c.pages.front());
            write_config(c.stored, c.record_value);
            load_settings();
            // O_TRUNC empties the log for each run. O_APPEND makes writes from this process and
            // from its children, which share the descriptor, land at the end of the file instead
            // of over each other.
            const int log =
                ::open(log_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
            ASSERT_GE(log, 0);
            set_log_sink([log](const Text& piece) {
                [[maybe_unused]] ssize_t n = ::write(log, piece.data(), piece.size());
            });

            Timer timer("时钟1");
            UpdateCycle cycle(timer);
            if (in_child) {
                // Without a runner the cycle does each check's work in this process; with one,
                // each check's work goes through `check_in_child_process`.
                cycle.set_check_runner([&cycle](const std::function<void()>& work) {
                    check_in_child_process(cycle, work);
                });
            }
            std::vector<Text> heard;
            // Only non-empty halt messages are kept, so `heard` lists the reasons the cycle
            // stopped.
            cycle.on_change([&heard](const Text& halt_message) {
                if (!halt_message.empty()) {
                    heard.push_back(halt_message);
                }
            });
            timer.on_tick([&cycle] { cycle.check(); });
            // The loop therefore starts at check 2.
            ASSERT_TRUE(cycle.start());
            for (int check = 2; check <= c.checks; ++check) {
                // The index is min(check, size) − 1. With two pages, check 2 takes index 1, and
                // check 3 takes min(3, 2) − 1 = 1, so the last page stays.
                page_.show(c.pages[std::min<std::size_t>(check, c.pages.size()) - 1]);
                timer.fire();
            }
            // The sink is cleared before the descriptor is closed, so that nothing writes to a
            // closed file.
            set_log_sink(nullptr);
            ::close(log);

            CycleRun run;
            run.lines = logged();
            run.messages = messages_;
            run.updates = fake_.request_count("UpdateDomainRecord");
            run.read_backs = fake_.request_count("DescribeDomainRecordInfo");
            run.errors = fake_.error_codes();
            run.running = settings().is_running == 1;
            // The timer's period is positive exactly when the settings say the cycle is running.
            EXPECT_EQ(timer.period() > 0, run.running);
            run.outcome = cycle.last_outcome();
            run.stored = read_setting(settings_keys::kAliyunSection, settings_keys::kResolvedIp);
            run.status = cycle.status_line();
            run.heard = heard;
            EXPECT_EQ(run.outcome, c.outcome);
            EXPECT_EQ(run.running, c.running);
            EXPECT_EQ(run.updates, c.updates);
            EXPECT_EQ(run.read_backs, c.read_backs);
            EXPECT_EQ(run.errors, c.errors);
            EXPECT_EQ(run.messages, c.messages);
            EXPECT_EQ(settings().resolved_ip, run.stored);
            runs.push_back(run);
            // Removing the record lets the next run's `write_config` add a fresh one.
            fake_.remove_record(record_id_);
        }
        // Lines, stored address, status and stop reasons are checked against the other run rather
        // than against fixed values.
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].lines, runs[1].lines);
        EXPECT_EQ(runs[0].stored, runs[1].stored);
        EXPECT_EQ(runs[0].status, runs[1].status);
        EXPECT_EQ(runs[0].heard, runs[1].heard);
    }
}

}  // namespace
