// What a check's child hands the daemon: every field comes back as it went, whatever bytes
// a text holds, and nothing short of a whole report is taken for one.
#include "app/check_report.h"

#include <gtest/gtest.h>

namespace {

CheckReport sample() {
    CheckReport report;
    report.cycle.running = true;
    report.cycle.resolved_ip = "203.0.113.7";
    report.cycle.checks_until_read_back = 59;
    report.cycle.refusal_code = "Dns.NewRefusal";
    report.cycle.refusals_in_a_row = 2;
    report.cycle.refused_this_check = true;
    report.cycle.last_halt = UpdateCycle::Halt::settings_needed;
    report.cycle.last_outcome = UpdateCycle::Outcome::transient;
    report.cycle.halt_message = "公网IP线路失效，请重新设置后再试";
    report.clock_offset_seconds = -3600;
    // Separators, digits and line breaks inside texts; an empty one.
    report.messages = {"阿里云拒绝了该请求：12:34\r\n请修改设置后再试", "", "7:x"};
    return report;
}

TEST(CheckReport, ComesBackWholeOrNotAtAll) {
    const CheckReport sent = sample();
    const Bytes bytes = write_check_report(sent);
    const std::optional<CheckReport> read = read_check_report(bytes);
    ASSERT_TRUE(read.has_value());
    const UpdateCycle::Carried& a = sent.cycle;
    const UpdateCycle::Carried& b = read->cycle;
    EXPECT_EQ(b.running, a.running);
    EXPECT_EQ(b.resolved_ip, a.resolved_ip);
    EXPECT_EQ(b.checks_until_read_back, a.checks_until_read_back);
    EXPECT_EQ(b.refusal_code, a.refusal_code);
    EXPECT_EQ(b.refusals_in_a_row, a.refusals_in_a_row);
    EXPECT_EQ(b.refused_this_check, a.refused_this_check);
    EXPECT_EQ(b.last_halt, a.last_halt);
    EXPECT_EQ(b.last_outcome, a.last_outcome);
    EXPECT_EQ(b.halt_message, a.halt_message);
    EXPECT_EQ(read->clock_offset_seconds, sent.clock_offset_seconds);
    EXPECT_EQ(read->messages, sent.messages);

    // A child killed while writing leaves any prefix; a stray byte is no report either.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(read_check_report(Bytes(bytes.begin(), bytes.begin() + length)))
            << length << " bytes";
    }
    Bytes longer = bytes;
    longer.push_back('x');
    EXPECT_FALSE(read_check_report(longer));
}

}  // namespace
