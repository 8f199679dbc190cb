// The update cycle end to end: the main window's buttons and timer drive it
// against an IP page on loopback and the fake DNS endpoint.
#include "app/update_cycle.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "app/settings.h"
#include "platform/codepage.h"
#include "platform/event_loop.h"
#include "platform/events.h"
#include "support/app_fixture.h"
#include "support/env_vars.h"
#include "support/fake_dns_api.h"
#include "support/ip_page.h"
#include "ui/main_window.h"

namespace {

// Whole log lines as the cycle writes them, once new_lines or watch_messages has cut off the time
// stamp. The tests compare these lines exactly, so a change of wording in the cycle must be made
// here too. The 60s the lines promise matches the timer period of 60000 ms that the tests check.
const Text kStartLine = "********** 开始解析IP **********";
const Text kStopLine = "********** 已停止解析IP **********";
const Text kSameLine = "当前公网IP和解析IP相同。等待60s后再次检测...";
const Text kDifferentLine = "当前公网IP和解析IP不相同，开始修改解析...";
const Text kUpdatedLine = "IP解析完毕，等待60s后再次检测...";

class UpdateCycleTest : public AppFixture {
  protected:
    // The order matters. The app fixture comes up first, then the fake is checked and given its
    // key. DDNS_API_URL is set before any MainWindow exists, so every request a window makes goes
    // to the fake.
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal failure here skips the test body, so no test runs against an endpoint that is
        // down.
        ASSERT_TRUE(fake_.is_running());
        fake_.set_access_key("key-id", "key-secret");
        set_env_var("DDNS_API_URL", fake_.url());
        page_.show("<p>IP: 203.0.113.7</p>");
    }
    // Undone in the reverse order of SetUp, so the variable is gone before the app fixture tears
    // down.
    void TearDown() override {
        unset_env_var("DDNS_API_URL");
        AppFixture::TearDown();
    }

    // Also adds the record to the account, holding `record_value` (by default the stored
    // address, or 192.0.2.1 when none is stored).
    void write_config(const Text& resolved_ip, const Text& key_id = "key-id",
                      std::string record_value = "") {
        if (record_value.empty()) {
            record_value = resolved_ip.empty() ? "192.0.2.1" : resolved_ip;
        }
        record_id_ = fake_.add_record("example.com", "www", record_value);
        write_file_bytes(settings_path(),
                         "[当前IP线路]\r\n线路=1\r\n[IP线路]\r\n线路1=" + page_.url() +
                             "\r\n[aliyun]\r\naccessKeyId=" + key_id +
                             "\r\naccessSecret=key-secret\r\n当前解析IP=" + resolved_ip +
                             "\r\n当前解析域名=example.com\r\n当前解析ID=" + record_id_ +
                             "\r\n当前主机记录=www\r\n");
    }

    // The log lines written since the last call, without their time stamps.
    std::vector<Text> new_lines(MainWindow& window) {
        // Only lines past seen_ are returned, so a call whose result is dropped marks everything
        // logged so far as seen. The tests use that before clicking to skip what the window logged
        // on construction.
        std::vector<Text> texts;
        TextArray lines = split_text(window.log_box().text(), "\r\n");
        for (std::size_t i = seen_; i < lines.size(); ++i) {
            int colon = find_text(lines[i], "：");
            texts.push_back(colon < 0 ? lines[i] : mid_text(lines[i], colon + 2));
        }
        seen_ = lines.size();
        return texts;
    }
    // This advances the same cursor as new_lines. It gives an empty Text when nothing was logged
    // since the last call.
    Text last_new_line(MainWindow& window) {
        std::vector<Text> texts = new_lines(window);
        return texts.empty() ? Text() : texts.back();
    }

    // The stored value of this test's record as the fake holds it now. The record must still exist
    // when this is called.
    std::string record_value() { return fake_.record(record_id_)->value; }

    // Message boxes as they appear, each with the log's last line at that moment.
    void watch_messages(MainWindow& window) {
        // The message and the log's last line are recorded together, so the two vectors stay index
        // for index. A test can then show that the line saying why was written before the box
        // appeared. The time stamp is cut the same way as in new_lines.
        set_message_sink([this, &window](const Text& text) {
            messages_.push_back(text);
            const TextArray lines = split_text(window.log_box().text(), "\r\n");
            Text last = lines.empty() ? Text() : lines.back();
            const int colon = find_text(last, "：");
            lines_before_messages_.push_back(colon < 0 ? last : mid_text(last, colon + 2));
        });
    }

    FakeDnsApi fake_;
    IpPage page_;
    std::string record_id_;
    // How many log lines new_lines has already handed out.
    std::size_t seen_ = 0;
    // One entry per message box: the log's last line at the moment that box appeared.
    std::vector<Text> lines_before_messages_;
};

TEST_F(UpdateCycleTest, UnchangedAddressSendsNothing) {
    write_config("203.0.113.7");
    MainWindow window;
    // Drops the lines the window logged when it was built.
    new_lines(window);
    window.start_button().click();
    const std::vector<Text> check = {"当前公网IP：203.0.113.7", "当前解析IP：203.0.113.7",
                                     kSameLine};
    std::vector<Text> expected = {kStartLine};
    expected.insert(expected.end(), check.begin(), check.end());
    EXPECT_EQ(new_lines(window), expected);
    EXPECT_EQ(settings().is_running, 1);
    // Starting runs the first check at once and arms a 60 s timer for the next ones.
    EXPECT_EQ(window.timer().period(), 60000);

    // fire runs one tick directly, without waiting for the period to pass.
    window.timer().fire();
    EXPECT_EQ(new_lines(window), check);
    EXPECT_EQ(page_.hits(), 2);
    // The record was read back at the start only.
    EXPECT_EQ(fake_.request_count(), 1);
    EXPECT_EQ(fake_.request_count("DescribeDomainRecordInfo"), 1);

    window.stop_button().click();
    EXPECT_EQ(new_lines(window), std::vector<Text>{kStopLine});
    EXPECT_EQ(settings().is_running, 0);
    // Stopping disarms the timer by setting its period to 0.
    EXPECT_EQ(window.timer().period(), 0);
    // A tick after the stop must neither fetch the page nor log anything, so the hit count stays
    // at 2.
    window.timer().fire();  // a late tick after stopping does nothing
    EXPECT_EQ(page_.hits(), 2);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(UpdateCycleTest, ChangedAddressIsSentOnceAndStored) {
    write_config("192.0.2.1");
    MainWindow window;
    new_lines(window);
    window.start_button().click();
    EXPECT_EQ(new_lines(window),
              (std::vector<Text>{kStartLine, "当前公网IP：203.0.113.7", "当前解析IP：192.0.2.1",
                                 kDifferentLine, kUpdatedLine}));
    EXPECT_EQ(fake_.accepted_count("UpdateDomainRecord"), 1);
    EXPECT_EQ(fake_.last_param("Value"), "203.0.113.7");
    EXPECT_EQ(record_value(), "203.0.113.7");
    EXPECT_EQ(settings().resolved_ip, "203.0.113.7");
    EXPECT_EQ(read_setting(settings_keys::kAliyunSection, settings_keys::kResolvedIp),
              "203.0.113.7");

    // The next tick compares against the address just stored, so it logs the same-address line and
    // sends no second update.
    window.timer().fire();
    EXPECT_EQ(new_lines(window),
              (std::vector<Text>{"当前公网IP：203.0.113.7", "当前解析IP：203.0.113.7", kSameLine}));
    EXPECT_EQ(fake_.request_count("UpdateDomainRecord"), 1);
}

// The read-back at the start logs the record's real value and takes it as the resolved address. It
// also rewrites the file, so no update is needed.
TEST_F(UpdateCycleTest, TheRecordReadBackRepairsADriftedValue) {
    // The file says 192.0.2.1, but the record was pointed elsewhere in the console.
    write_config("192.0.2.1", "key-id", "203.0.113.7");
    MainWindow window;
    new_lines(window);
    window.start_button().click();
    EXPECT_EQ(new_lines(window), (std::vector<Text>{kStartLine, "当前公网IP：203.0.113.7",
                                                    "解析记录当前值：203.0.113.7",
                                                    "当前解析IP：203.0.113.7", kSameLine}));
    EXPECT_EQ(read_setting(settings_keys::kAliyunSection, settings_keys::kResolvedIp),
              "203.0.113.7");
    EXPECT_EQ(fake_.request_count("UpdateDomainRecord"), 0);

    // Changed again behind our back: seen at the 60th check, not before.
    fake_.change_record(record_id_, [](FakeRecord& r) { r.value = "198.51.100.9"; });
    // Ticks 1 to 59 only compare. A read-back comes with the 60th tick, which at 60 s a tick is
    // once an hour.
    for (int i = 1; i < 60; ++i) {
        window.timer().fire();
    }
    // Still only the read-back from the start, even though the record changed after it.
    EXPECT_EQ(fake_.request_count("DescribeDomainRecordInfo"), 1);
    new_lines(window);
    window.timer().fire();
    EXPECT_EQ(new_lines(window),
              (std::vector<Text>{"当前公网IP：203.0.113.7", "解析记录当前值：198.51.100.9",
                                 "当前解析IP：198.51.100.9", kDifferentLine, kUpdatedLine}));
    EXPECT_EQ(record_value(), "203.0.113.7");
}

TEST_F(UpdateCycleTest, ADuplicateOfOurOwnRecordIsInSync) {
    // The read-back at the start fails, so the stale value is used and the update finds
    // the record already holding the address.
    write_config("192.0.2.1", "key-id", "203.0.113.7");
    // The first read-back gets no answer, so the start falls back to the file's 192.0.2.1.
    fake_.drop_next(1, "DescribeDomainRecordInfo");
    MainWindow window;
    new_lines(window);
    window.start_button().click();
    EXPECT_EQ(new_lines(window),
              (std::vector<Text>{kStartLine, "当前公网IP：203.0.113.7",
                                 "解析记录读取失败：网络请求失败（HTTP 200），使用已保存的解析IP",
                                 "当前解析IP：192.0.2.1", kDifferentLine, kUpdatedLine}));
    EXPECT_EQ(fake_.error_codes(), std::vector<std::string>{"DomainRecordDuplicate"});
    EXPECT_EQ(settings().resolved_ip, "203.0.113.7");
    EXPECT_EQ(settings().is_running, 1);
}

// What each class of answer leaves behind: log, message, stored address, cycle state.
TEST_F(UpdateCycleTest, EachClassOfAnswerEndsTheCheckItsWay) {
    // The line a transient failure ends with, in place of the updated line.
    const Text kWait = "等待60s后再次检测...";
    struct Case {
        const char* what;
        std::function<void(FakeDnsApi&, const std::string& record_id)> arrange;
        // A non-empty message means the failure cannot pass by itself: the cycle stops and shows
        // that message. An empty one means it logs kWait and keeps its 60 s timer.
        Text failure_line;  // after kDifferentLine
        Text message;       // empty: the cycle goes on
    };
    const Case cases[] = {
        {"throttled",
         [](FakeDnsApi& f, const std::string&) {
             f.fail_next("Throttling.User", "Request was denied.", 400, 1, "UpdateDomainRecord");
         },
         "修改解析失败：Throttling.User Request was denied.", ""},
        {"server error with a record id",
         [](FakeDnsApi& f, const std::string& id) {
             // A 500 status is not success even with a body naming the record id. It counts as an
             // unrecognised answer, and a transient one.
             f.answer_next(500, R"({"RecordId":")" + id + R"("})", "application/json", "", 1,
                           "UpdateDomainRecord");
         },
         "修改解析失败：服务器应答无法识别（HTTP 500）", ""},
        {"redirect",
         [](FakeDnsApi& f, const std::string&) {
             // A redirect to a login page is not followed as success. It is logged as an
             // unrecognised 302 answer.
             f.answer_next(302, "", "text/html", f.url() + "login", 1, "UpdateDomainRecord");
         },
         "修改解析失败：服务器应答无法识别（HTTP 302）", ""},
        {"html page",
         [](FakeDnsApi& f, const std::string&) {
             f.answer_next(200, "<html>portal</html>", "text/html", "", 1, "UpdateDomainRecord");
         },
         "修改解析失败：服务器应答无法识别（HTTP 200）", ""},
        {"no answer",
         [](FakeDnsApi& f, const std::string&) { f.drop_next(1, "UpdateDomainRecord"); },
         "修改解析失败：网络请求失败（HTTP 200）", ""},
        {"host record refused",
         [](FakeDnsApi& f, const std::string&) { f.refuse_host_record("www"); },
         "修改解析失败：SubDomainInvalid.Value The specified subdomain is invalid.",
         "阿里云拒绝了该请求：SubDomainInvalid.Value The specified subdomain is "
         "invalid.\r\n请修改设置后再试"},
        {"quota used up", [](FakeDnsApi& f, const std::string&) { f.set_update_quota(0); },
         "修改解析失败：QuotaExceeded.Record The number of record changes exceeds the quota of "
         "the account.",
         "阿里云拒绝了该请求：QuotaExceeded.Record The number of record changes exceeds the "
         "quota of the account.\r\n请修改设置后再试"},
        {"parameter refused",
         [](FakeDnsApi& f, const std::string&) {
             f.fail_next("InvalidParameter.Value", "The parameter Value is invalid.", 400, 1,
                         "UpdateDomainRecord");
         },
         "修改解析失败：InvalidParameter.Value The parameter Value is invalid.",
         "阿里云拒绝了该请求：InvalidParameter.Value The parameter Value is "
         "invalid.\r\n请修改设置后再试"},
        {"no permission",
         [](FakeDnsApi& f, const std::string&) {
             f.fail_next("Forbidden.RAM", "User not authorized.", 403, 1, "UpdateDomainRecord");
         },
         "修改解析失败：Forbidden.RAM User not authorized.",
         "阿里云API密钥没有修改该记录的权限，请检查后再试"},
        {"locked meanwhile",
         [](FakeDnsApi& f, const std::string&) {
             f.fail_next("Forbidden.RecordLocked", "The DNS record is locked.", 400, 1,
                         "UpdateDomainRecord");
         },
         "修改解析失败：Forbidden.RecordLocked The DNS record is locked.",
         "解析记录已被锁定，请先在官网解锁后再试"},
        {"another record holds the address",
         [](FakeDnsApi& f, const std::string&) {
             // A second record with the same host and the address the update would set, so the
             // update collides with it.
             f.add_record("example.com", "www", "203.0.113.7");
         },
         "修改解析失败：DomainRecordDuplicate The DNS record already exists.",
         "已有另一条相同的解析记录，请在官网处理后再试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh file and a fresh record for each case. record_id_ now names the record this case
        // arranges against.
        write_config("192.0.2.1");
        MainWindow window;
        watch_messages(window);
        // Arranged after the window is built, so the window's construction cannot use up a queued
        // failure.
        c.arrange(fake_, record_id_);
        // Snapshot taken after arranging. Neither kind of failure may touch the file.
        const std::string file_before = read_file_bytes(settings_path());
        messages_.clear();
        lines_before_messages_.clear();
        new_lines(window);
        window.start_button().click();
        std::vector<Text> expected = {kStartLine, "当前公网IP：203.0.113.7",
                                      "当前解析IP：192.0.2.1", kDifferentLine, c.failure_line};
        if (c.message.empty()) {
            expected.push_back(kWait);
        }
        EXPECT_EQ(new_lines(window), expected);
        EXPECT_EQ(messages_,
                  c.message.empty() ? std::vector<Text>{} : std::vector<Text>{c.message});
        // The log says why before the message box shows.
        EXPECT_EQ(lines_before_messages_,
                  c.message.empty() ? std::vector<Text>{} : std::vector<Text>{c.failure_line});
        EXPECT_EQ(settings().is_running, c.message.empty() ? 1 : 0);
        EXPECT_EQ(window.timer().period(), c.message.empty() ? 60000 : 0);
        // No failure, transient or final, stores the page's address, in memory, in the file or in
        // the record.
        EXPECT_EQ(settings().resolved_ip, "192.0.2.1");
        EXPECT_EQ(read_file_bytes(settings_path()), file_before);
        EXPECT_EQ(record_value(), "192.0.2.1");
        if (c.message.empty()) {
            // Transient: the next tick goes through.
            window.timer().fire();
            EXPECT_EQ(last_new_line(window), kUpdatedLine);
            EXPECT_EQ(record_value(), "203.0.113.7");
        }
        // Cleanup between cases: stop the cycle, drop this case's record, and undo the host
        // refusal and the quota setting, so the next case sees neither.
        window.stop_button().click();
        fake_.remove_record(record_id_);
        fake_.refuse_host_record("");
        fake_.set_update_quota(-1);
    }
}

// The record read back at the start stops a cycle that could never succeed.
TEST_F(UpdateCycleTest, AKeyOrRecordThatCannotWorkStopsTheCycleAtOnce) {
    // why is the log line written just before the message box, and message is the box's text.
    struct Case {
        const char* what;
        Text key_id;
        std::function<void(FakeRecord&)> edit;
        Text why;  // logged before the message
        Text message;
    };
    const Case cases[] = {
        {"wrong key", "wrong-key", nullptr,
         "解析记录读取失败：InvalidAccessKeyId.NotFound Specified access key is not found.",
         "阿里云API密钥无效，请重新设置后再试"},
        {"locked", "key-id", [](FakeRecord& r) { r.locked = true; }, "解析记录已被锁定，已停止解析",
         "解析记录已被锁定，请先在官网解锁后再试"},
        {"disabled", "key-id", [](FakeRecord& r) { r.status = "DISABLE"; },
         "解析记录已暂停，已停止解析", "解析记录已暂停，请先在官网启用后再试"},
        {"now a CNAME", "key-id", [](FakeRecord& r) { r.type = "CNAME"; },
         "解析记录已不是A记录，已停止解析", "解析记录不存在或已更改，请重新选择要解析的域名和记录"},
        {"deleted", "key-id", [](FakeRecord&) {},
         "解析记录读取失败：DomainRecordNotBelongToUser The DNS record does not belong to the "
         "user.",
         "解析记录不存在或已更改，请重新选择要解析的域名和记录"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_config("192.0.2.1", c.key_id);
        if (c.edit) {
            fake_.change_record(record_id_, c.edit);
        }
        if (std::string(c.what) == "deleted") {
            fake_.remove_record(record_id_);
        }
        MainWindow window;
        watch_messages(window);
        const std::string file_before = read_file_bytes(settings_path());
        messages_.clear();
        lines_before_messages_.clear();
        // There is no new_lines call in this loop. The checks rely only on the message sink, the
        // run state and the file.
        window.start_button().click();
        EXPECT_EQ(messages_, std::vector<Text>{c.message});
        EXPECT_EQ(lines_before_messages_, std::vector<Text>{c.why});
        EXPECT_EQ(settings().is_running, 0);
        EXPECT_EQ(window.timer().period(), 0);
        EXPECT_EQ(read_file_bytes(settings_path()), file_before);
        // Counted over all the cases together, so no case in the table may ever send an update.
        EXPECT_EQ(fake_.request_count("UpdateDomainRecord"), 0);
    }
}

TEST_F(UpdateCycleTest, AWrongClockIsRepairedOnceAndLogged) {
    // The fake's clock runs 3600 s ahead of this machine, so the first signed request counts as
    // expired.
    fake_.set_clock([] { return std::int64_t{time(nullptr)} + 3600; });
    write_config("192.0.2.1");
    MainWindow window;
    new_lines(window);
    window.start_button().click();
    const std::vector<Text> lines = new_lines(window);
    ASSERT_GE(lines.size(), 3u);
    // Index 2 follows the start line and the public IP line. Only the fixed start of the offset
    // line is compared, because the rest holds the measured difference, which varies from run to
    // run.
    EXPECT_EQ(left_text(lines[2], 20), "本机时间与服务器相差");
    EXPECT_EQ(lines.back(), kUpdatedLine);
    EXPECT_EQ(record_value(), "203.0.113.7");
    // Exactly one refusal. The offset is corrected once and the retried update goes through.
    EXPECT_EQ(fake_.error_codes(), std::vector<std::string>{"InvalidTimeStamp.Expired"});
}

// The log says why the cycle stopped itself, before the message box.
TEST_F(UpdateCycleTest, FailingLineStopsTheCycleWithAMessage) {
    write_config("203.0.113.7");
    MainWindow window;
    watch_messages(window);
    new_lines(window);
    window.start_button().click();
    ASSERT_EQ(settings().is_running, 1);
    new_lines(window);

    // The page now answers 404, which the probe treats as a failed line. The next tick stops the
    // cycle.
    page_.show("<h1>Not Found</h1>");
    window.timer().fire();
    EXPECT_EQ(messages_, std::vector<Text>{"公网IP线路失效，请重新设置后再试"});
    EXPECT_EQ(lines_before_messages_, std::vector<Text>{"公网IP线路失效，已停止解析"});
    EXPECT_EQ(new_lines(window), std::vector<Text>{"公网IP线路失效，已停止解析"});
    EXPECT_EQ(settings().is_running, 0);
    EXPECT_EQ(window.timer().period(), 0);

    // No line selected: stopped by the first check, right after the start line.
    messages_.clear();
    lines_before_messages_.clear();
    settings().current_line = 7;
    window.start_button().click();
    EXPECT_EQ(messages_, std::vector<Text>{"公网IP线路为空，请设置后再试"});
    EXPECT_EQ(lines_before_messages_, std::vector<Text>{"公网IP线路为空，已停止解析"});
    EXPECT_EQ(new_lines(window), (std::vector<Text>{kStartLine, "公网IP线路为空，已停止解析"}));
    EXPECT_EQ(settings().is_running, 0);
    EXPECT_EQ(window.timer().period(), 0);
    EXPECT_EQ(fake_.request_count("UpdateDomainRecord"), 0);
}

// A read-back that got no answer leaves the stored value for that check only: the
// next check asks again instead of waiting an hour with a wrong record.
TEST_F(UpdateCycleTest, AReadBackWithoutAnswerIsAskedAgainAtTheNextCheck) {
    write_config("203.0.113.7", "key-id", "198.51.100.9");
    // The first read-back gets a 503, so the first check uses the stored 203.0.113.7. That matches
    // the page and nothing is sent, although the record really holds 198.51.100.9.
    fake_.fail_next("ServiceUnavailable", "busy", 503, 1, "DescribeDomainRecordInfo");
    MainWindow window;
    new_lines(window);
    window.start_button().click();
    EXPECT_EQ(new_lines(window),
              (std::vector<Text>{kStartLine, "当前公网IP：203.0.113.7",
                                 "解析记录读取失败：ServiceUnavailable busy，使用已保存的解析IP",
                                 "当前解析IP：203.0.113.7", kSameLine}));
    // Because the last read-back went unanswered, this tick reads back again instead of waiting
    // for the 60th tick, and it repairs the record.
    window.timer().fire();
    EXPECT_EQ(new_lines(window),
              (std::vector<Text>{"当前公网IP：203.0.113.7", "解析记录当前值：198.51.100.9",
                                 "当前解析IP：198.51.100.9", kDifferentLine, kUpdatedLine}));
    EXPECT_EQ(record_value(), "203.0.113.7");
    // Once a read-back has been answered, the next tick does not read back, so the count stays at
    // 2.
    window.timer().fire();
    EXPECT_EQ(fake_.request_count("DescribeDomainRecordInfo"), 2);
}

// A refusal no row of the table names is retried, but one that comes back at three checks
// in a row is no passing failure: the cycle stops. Throttling, a used nonce and server
// errors stay passing however often they come.
TEST_F(UpdateCycleTest, ARefusalThatKeepsComingBackStopsTheCycle) {
    const Text kRefused = "阿里云拒绝了该请求：Dns.NewRefusal words\r\n请修改设置后再试";
    struct Case {
        const char* what;
        Text stored;  // the stored address; the page shows 203.0.113.7
        std::function<void(FakeDnsApi&)> arrange;
        int stops_at;  // the check that stops the cycle; 0: it keeps running
        Text why;      // logged before the message
    };
    // Each call builds an arrange step that queues `times` refusals of `action`. The default is
    // status 400 with the code Dns.NewRefusal. Capturing by value lets the step outlive this call.
    auto refuse = [](const char* action, int times, int status = 400,
                     const char* code = "Dns.NewRefusal") {
        return [=](FakeDnsApi& f) { f.fail_next(code, "words", status, times, action); };
    };
    const Case cases[] = {
        {"the update refused", "192.0.2.1", refuse("UpdateDomainRecord", 3), 3,
         "修改解析失败：Dns.NewRefusal words"},
        {"the read-back refused", "203.0.113.7", refuse("DescribeDomainRecordInfo", 3), 3,
         "解析记录读取失败：Dns.NewRefusal words"},
        {"refused twice, then done", "192.0.2.1", refuse("UpdateDomainRecord", 2), 0, ""},
        {"not in a row", "192.0.2.1",
         [&](FakeDnsApi& f) {
             refuse("UpdateDomainRecord", 2)(f);
             refuse("UpdateDomainRecord", 1, 400, "Throttling.User")(f);
             refuse("UpdateDomainRecord", 2)(f);
         },
         0, ""},
        {"another code each time", "192.0.2.1",
         [&](FakeDnsApi& f) {
             for (int i = 0; i < 5; ++i) {
                 refuse("UpdateDomainRecord", 1, 400,
                        i % 2 == 0 ? "Dns.NewRefusal" : "Dns.OtherRefusal")(f);
             }
         },
         0, ""},
        {"an unknown server error", "192.0.2.1", refuse("UpdateDomainRecord", 5, 500), 0, ""},
        {"throttled", "192.0.2.1", refuse("UpdateDomainRecord", 5, 400, "Throttling.User"), 0, ""},
        {"nonce used", "192.0.2.1", refuse("UpdateDomainRecord", 5, 400, "SignatureNonceUsed"), 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_config(c.stored);
        MainWindow window;
        watch_messages(window);
        c.arrange(fake_);
        messages_.clear();
        lines_before_messages_.clear();
        int stopped_at = 0;
        // Check 1 is the start click and checks 2 to 5 are ticks. The loop stops at the first
        // check after which the cycle is no longer running, and records that check's number.
        for (int check = 1; check <= 5 && stopped_at == 0; ++check) {
            if (check == 1) {
                window.start_button().click();
            } else {
                window.timer().fire();
            }
            if (settings().is_running == 0) {
                stopped_at = check;
            }
        }
        EXPECT_EQ(stopped_at, c.stops_at);
        // A cycle still running is stopped by hand before the next case.
        if (c.stops_at == 0) {
            EXPECT_TRUE(messages_.empty());
            window.stop_button().click();
        } else {
            EXPECT_EQ(messages_, std::vector<Text>{kRefused});
            EXPECT_EQ(lines_before_messages_, std::vector<Text>{c.why});
        }
        // Cleared traffic and a removed record, so the next case's counts and its write_config
        // start from nothing left over by this one.
        fake_.clear_traffic();
        fake_.remove_record(record_id_);
    }
}

// A stop while a request of the check waits ends the check there: the stop line is the
// last line, and nothing the answer would have changed is written.
TEST_F(UpdateCycleTest, AStopDuringARequestEndsTheCheckWithoutAWord) {
    for (const std::string action : {"DescribeDomainRecordInfo", "UpdateDomainRecord"}) {
        SCOPED_TRACE(action);
        write_config("192.0.2.1");
        MainWindow window;
        fake_.hold_next(action);
        // A second timer that clicks stop once the fake is holding the request. It can only fire
        // while the check waits on that held request, and it disarms itself so the stop is clicked
        // once.
        Timer stopper("停止");
        stopper.on_tick([&] {
            if (fake_.holding()) {
                stopper.set_period(0);
                window.stop_button().click();
            }
        });
        stopper.set_period(20);
        const std::string file_before = read_file_bytes(settings_path());
        new_lines(window);
        window.start_button().click();
        // The held answer is released only after the click has returned, so it arrives after the
        // stop has already ended the check.
        fake_.release_held();
        // A period still at 20 means the stopper never saw the request held, and the test would
        // prove nothing.
        EXPECT_EQ(stopper.period(), 0) << "the request was never held";
        const std::vector<Text> lines = new_lines(window);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), kStopLine);
        // Exactly one stop line, and it is the last: the ended check must log nothing after it.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kStopLine), 1);
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(settings().is_running, 0);
        EXPECT_EQ(settings().resolved_ip, "192.0.2.1");
        EXPECT_EQ(read_file_bytes(settings_path()), file_before);
        // Exactly one request of this action. The ended check neither repeats it nor goes on.
        EXPECT_EQ(fake_.request_count(action), 1);
        fake_.remove_record(record_id_);
    }
}

// "开始解析" after a stop reads the record back at its first check, as at the program's start:
// what changed meanwhile in the console is seen at once, not an hour later.
TEST_F(UpdateCycleTest, ARestartReadsTheRecordBackAtItsFirstCheck) {
    write_config("203.0.113.7");
    MainWindow window;
    // The first start reads back once. The tick and the stop that follow do not.
    window.start_button().click();
    window.timer().fire();
    window.stop_button().click();
    EXPECT_EQ(fake_.request_count("DescribeDomainRecordInfo"), 1);

    fake_.change_record(record_id_, [](FakeRecord& r) { r.value = "198.51.100.9"; });
    new_lines(window);
    // A start after a stop is a new first check, so it reads the record back again and sees the
    // change right away.
    window.start_button().click();
    EXPECT_EQ(
        new_lines(window),
        (std::vector<Text>{kStartLine, "当前公网IP：203.0.113.7", "解析记录当前值：198.51.100.9",
                           "当前解析IP：198.51.100.9", kDifferentLine, kUpdatedLine}));
    EXPECT_EQ(fake_.request_count("DescribeDomainRecordInfo"), 2);
    EXPECT_EQ(record_value(), "203.0.113.7");
}

// A file that is there but cannot be read is not "missing": no defaults over it, no
// start on the empty values it gave, and a start after it is mended reads it again.
// An address the file refuses to store is said, and the record still counts as right.
TEST_F(UpdateCycleTest, ASettingsFileThatCannotBeReadOrWrittenIsSaid) {
    // A directory where the file should be makes the first read fail, which is not the same as a
    // missing file.
    ASSERT_TRUE(std::filesystem::create_directory(settings_path()));  // EISDIR at the first read
    {
        MainWindow window;
        const std::vector<Text> lines = new_lines(window);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "配置文件无法读取，请检查配置文件的权限"),
                  lines.end());
        window.start_button().click();
        EXPECT_EQ(messages_, std::vector<Text>{"配置文件无法读取，请检查配置文件的权限后再试"});
        std::error_code not_empty;
        // The error_code overload returns true only when it removed the path, which it can only do
        // when the directory was empty. So false means the window wrote something into it.
        EXPECT_TRUE(std::filesystem::remove(settings_path(), not_empty))
            << "something was written into it";

        messages_.clear();
        // With the file mended, the same window's next start must read it again and not keep the
        // empty values it got before.
        write_config("192.0.2.1");
        new_lines(window);
        ASSERT_EQ(::chmod(settings_path().c_str(), 0444), 0);  // refused even for root
        window.start_button().click();
        EXPECT_TRUE(messages_.empty());
        // The address cannot be stored in the file, which is said in the log. The update itself
        // still counts as done, and the cycle goes on without a message.
        EXPECT_EQ(
            new_lines(window),
            (std::vector<Text>{kStartLine, "当前公网IP：203.0.113.7", "当前解析IP：192.0.2.1",
                               kDifferentLine, "当前解析IP未能写入配置文件，请检查配置文件的权限",
                               kUpdatedLine}));
        EXPECT_EQ(record_value(), "203.0.113.7");
        window.stop_button().click();
    }
    ::chmod(settings_path().c_str(), 0600);
}

TEST_F(UpdateCycleTest, StartRefusesWhatIsMissingOrRunning) {
    write_config("192.0.2.1");
    MainWindow window;
    // A snapshot of the settings as the window loaded them, put back before each case.
    const Settings loaded = settings();
    const Text kKeys = "请先设置阿里云API密钥！";
    const Text kRecord = "请先去选择要解析的域名和记录";
    struct Case {
        // Each case blanks one string field through a member pointer, or none when it is null, and
        // sets the run flag.
        Text Settings::*field;
        int running;
        Text expected;
    };
    const Case cases[] = {
        {&Settings::access_key_id, 0, kKeys},
        {&Settings::access_secret, 0, kKeys},
        {&Settings::domain_name, 0, kRecord},
        {&Settings::record_id, 0, kRecord},
        {&Settings::host_record, 0, kRecord},
        {&Settings::access_key_id, 1, kKeys},  // the key check comes before the running one
        {nullptr, 1, "当前正在等待解析，如需停止请点击停止按钮。"},
    };
    for (const Case& c : cases) {
        settings() = loaded;
        if (c.field != nullptr) {
            // Blanking a field only in memory shows that the start checks the settings as they are
            // then, not the file.
            settings().*c.field = "";
        }
        settings().is_running = c.running;
        new_lines(window);
        messages_.clear();
        window.start_button().click();
        EXPECT_EQ(messages_, std::vector<Text>{c.expected});
        // A refused start logs nothing, leaves the run flag as it was and arms no timer.
        EXPECT_TRUE(new_lines(window).empty());
        EXPECT_EQ(settings().is_running, c.running);
        EXPECT_EQ(window.timer().period(), 0);
    }
    // No refused start ever fetched the page.
    EXPECT_EQ(page_.hits(), 0);
}

// A UTF-8 file written by hand may hold what GBK cannot: sending "?" in its place
// would rename the record, so the start is refused naming the key.
TEST_F(UpdateCycleTest, StartRefusesASettingGbkCannotHold) {
    struct Case {
        Text key;
        Text old_value;
        std::u8string new_value;  // UTF-8
    };
    const Case cases[] = {
        {"当前主机记录", "www", u8"www\U0001F600"},  // emoji
        {"当前主机记录", "www", u8"\uC9D1"},         // Hangul
        {"当前解析域名", "example.com", u8"\uD55C.com"},
        {"accessSecret", "key-secret", u8"key-secret\u00A0\U0001F511"},
    };
    for (const Case& c : cases) {
        write_config("203.0.113.7");
        // The u8string's char8_t units are copied byte for byte into a std::string of UTF-8.
        const std::string value(c.new_value.begin(), c.new_value.end());
        // The whole file is turned into UTF-8, and the one setting is swapped for a value GBK
        // cannot encode. The window then has to read a UTF-8 file holding that value.
        write_file_bytes(settings_path(),
                         replace_text(gbk_to_utf8_text(read_file_bytes(settings_path())),
                                      gbk_to_utf8_text(c.key + "=" + c.old_value),
                                      gbk_to_utf8_text(c.key + "=") + value));
        MainWindow window;
        messages_.clear();
        window.start_button().click();
        EXPECT_EQ(messages_,
                  std::vector<Text>{"配置文件中的" + c.key + "含有无法识别的字符，请修改后再试"});
        EXPECT_EQ(settings().is_running, 0);
    }
    // A refused start fetched no page and sent no request in any case.
    EXPECT_EQ(page_.hits(), 0);
    EXPECT_EQ(fake_.request_count(), 0);

    // Once the window gives the record another value, the cycle starts.
    MainWindow window;
    settings().access_secret = "key-secret";
    messages_.clear();
    window.start_button().click();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(settings().is_running, 1);
    EXPECT_EQ(page_.hits(), 1);
}

TEST_F(UpdateCycleTest, StopWhileStoppedStillLogs) {
    write_config("192.0.2.1");
    MainWindow window;
    new_lines(window);
    window.stop_button().click();
    window.stop_button().click();
    // Each click logs the stop line, even when nothing was running.
    EXPECT_EQ(new_lines(window), (std::vector<Text>{kStopLine, kStopLine}));
    EXPECT_EQ(window.timer().period(), 0);
}

TEST_F(UpdateCycleTest, ATickDuringACheckIsSkipped) {
    // The page answers slowly while a fast timer ticks: the waiting transfer lets
    // those ticks through, and each must find the check under way.
    LoopbackServer slow;
    // Counted from the server's thread while the test thread reads it, hence atomic.
    std::atomic<int> slow_hits{0};
    slow.server().Get("/ip", [&](const httplib::Request&, httplib::Response& res) {
        ++slow_hits;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        res.set_content("203.0.113.7", "text/plain");
    });
    ASSERT_TRUE(slow.start());
    write_config("203.0.113.7");
    MainWindow window;
    // The line URL is changed in memory after the window has loaded the file, so the check fetches
    // the slow page.
    settings().line_urls[1] = slow.url("/ip");
    // Marked running directly, without a click, so this fire is the only check.
    settings().is_running = 1;
    // A 20 ms period lets about twenty ticks come in during the 400 ms transfer. Each has to find
    // the check under way and return, so the page is hit only once.
    window.timer().set_period(20);
    window.timer().fire();
    // Disarmed right away, so no tick arrives after the check.
    window.timer().set_period(0);
    EXPECT_EQ(slow_hits.load(), 1);
    EXPECT_EQ(last_new_line(window), kSameLine);
}

// Updates in a row with random addresses (a fresh nonce and time stamp each), in the
// machine's zone and in one far from UTC+8: each is signed, encoded and time-stamped so
// that the service takes it.
class ManyUpdates : public UpdateCycleTest, public ::testing::WithParamInterface<const char*> {
  protected:
    // The zone is saved before it is changed, so TearDown can restore it exactly, even when TZ was
    // unset. tzset makes the C library's local-time conversions follow the new TZ.
    void SetUp() override {
        const char* zone = getenv("TZ");
        had_zone_ = zone != nullptr;
        saved_zone_ = had_zone_ ? zone : "";
        if (*GetParam() != '\0') {
            set_env_var("TZ", GetParam());
            tzset();
        }
        // The base fixture starts only after the zone is set, so everything the test builds runs
        // in that zone.
        UpdateCycleTest::SetUp();
    }
    // The base fixture goes down first, then TZ is put back or unset and tzset is called again, so
    // later tests run in the zone they started with.
    void TearDown() override {
        UpdateCycleTest::TearDown();
        if (had_zone_) {
            set_env_var("TZ", saved_zone_);
        } else {
            unset_env_var("TZ");
        }
        tzset();
    }

  private:
    bool had_zone_ = false;
    std::string saved_zone_;
};

TEST_P(ManyUpdates, AllAccepted) {
    constexpr int kUpdates = 30;
    // The seed is reported in the trace, so a failing run can be replayed by fixing it here.
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Octets stay within 1 to 254, so every address is a plain dotted quad that the probe accepts.
    std::uniform_int_distribution<int> octet(1, 254);
    write_config("192.0.2.1");
    MainWindow window;
    Text address = "192.0.2.1";
    for (int i = 0; i < kUpdates; ++i) {
        Text next = address;
        while (next == address) {
            next = std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." +
                   std::to_string(octet(random)) + "." + std::to_string(octet(random));
        }
        address = next;
        page_.show("IP: " + address);
        // The first update comes from the start click and the other 29 from ticks. 30 ticks stay
        // below the 60th, so no read-back comes between them.
        if (i == 0) {
            window.start_button().click();
        } else {
            window.timer().fire();
        }
        // This stops at the first update not accepted, and shows the last log line to say why.
        ASSERT_EQ(settings().resolved_ip, address)
            << "update " << i << ": " << last_new_line(window);
    }
    EXPECT_EQ(fake_.accepted_count("UpdateDomainRecord"), kUpdates);
    EXPECT_TRUE(fake_.error_codes().empty());
    EXPECT_EQ(record_value(), address);
    EXPECT_EQ(read_setting(settings_keys::kAliyunSection, settings_keys::kResolvedIp), address);
}

// The empty parameter keeps the machine's zone, and the other is far from UTC+8. Test names may
// hold only letters, digits and underscores, so each zone is mapped to a fixed name rather than
// using the zone string, which has a slash.
INSTANTIATE_TEST_SUITE_P(Zones, ManyUpdates, ::testing::Values("", "America/Los_Angeles"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return *info.param == '\0' ? std::string("LocalZone")
                                                        : std::string("LosAngeles");
                         });

}  // namespace
