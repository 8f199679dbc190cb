// One check in a child process, and what the daemon makes of how the child ended.
#include "app/check_in_child.h"

#include <string>

#include "app/activity_log.h"
#include "app/api_session.h"
#include "app/check_report.h"
#include "app/ip_probe.h"
#include "http/web_request.h"
#include "platform/events.h"
#include "platform/isolated_run.h"
#include "platform/transfer_abort.h"

namespace {

// The longest a check takes by its own time-outs: the probe, then at most six API
// requests (the read-back, the update, the read-back that confirms an answer "already
// set", each sent once more at the service's time), and room to spare. Only a child that
// is stuck gets past it.
constexpr int kApiRequestsPerCheck = 6;
constexpr int kSpareMs = 30000;

int check_deadline_ms() {
    return ProbeTimeouts().deadline_ms + kApiRequestsPerCheck * kWebRequestTimeoutMs + kSpareMs;
}

// Runs in the child.
Bytes run_and_report(UpdateCycle& cycle, const std::function<void()>& work) {
    CheckReport report;
    // The daemon shows them once the child has ended, after the lines the check logged.
    set_message_sink([&report](const Text& text) { report.messages.push_back(text); });
    work();
    report.cycle = cycle.carried();
    report.clock_offset_seconds = server_clock().offset_seconds();
    return write_check_report(report);
}

void take_over(UpdateCycle& cycle, const CheckReport& report) {
    server_clock().set_offset_seconds(report.clock_offset_seconds);
    cycle.adopt(report.cycle);
    for (const Text& message : report.messages) {
        message_box(message);
    }
}

// The state stays what it was before the check: a read-back that was due is due again.
void fail_check(UpdateCycle& cycle, const Text& why) {
    log_line(why);
    log_line("等待60s后再次检测...");
    UpdateCycle::Carried carried = cycle.carried();
    carried.last_outcome = UpdateCycle::Outcome::transient;
    cycle.adopt(carried);
}

Text failure_of(const IsolatedRun& run) {
    switch (run.end) {
        case IsolatedRun::End::crashed:
            return run.signal != 0
                       ? "本次检测进程异常退出（信号" + std::to_string(run.signal) + "）"
                       : "本次检测进程异常退出（退出码" + std::to_string(run.exit_code) + "）";
        case IsolatedRun::End::timed_out:
            return "本次检测超过" + std::to_string(check_deadline_ms() / 1000) +
                   "秒未结束，已终止检测进程";
        case IsolatedRun::End::not_started:
            return "无法启动检测进程，本次检测失败";
        case IsolatedRun::End::finished:
        case IsolatedRun::End::stopped:
            break;
    }
    return "本次检测进程未交回检测结果";
}

}  // namespace

void check_in_child_process(UpdateCycle& cycle, const std::function<void()>& work) {
    const IsolatedRun run =
        run_isolated([&cycle, &work] { return run_and_report(cycle, work); }, check_deadline_ms());
    if (run.end == IsolatedRun::End::finished) {
        if (const std::optional<CheckReport> report = read_check_report(run.message)) {
            take_over(cycle, *report);
            return;
        }
    }
    // A stop ends the check without a word, as it does in one process.
    if (transfer_abort_requested()) {
        return;
    }
    fail_check(cycle, failure_of(run));
}
