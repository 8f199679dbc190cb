// The update cycle's start, stop and check.
#include "app/update_cycle.h"

#include "app/activity_log.h"
#include "app/api_session.h"
#include "app/ip_probe.h"
#include "app/settings.h"
#include "platform/event_loop.h"
#include "platform/events.h"
#include "platform/transfer_abort.h"

namespace {

// The record is read back at the first check and then once an hour, so that a change
// made in the console or a stale settings file is repaired.
constexpr int kReadBackEvery = 60;

const Text kFailedLine = "修改解析失败：";
const Text kReadBackFailedLine = "解析记录读取失败：";

// Why the cycle stopped, when the service named no code: the record it read back.
Text record_state_line(ApiCause cause) {
    switch (cause) {
        case ApiCause::record_locked:
            return "解析记录已被锁定，已停止解析";
        case ApiCause::record_disabled:
            return "解析记录已暂停，已停止解析";
        default:
            return "解析记录已不是A记录，已停止解析";
    }
}

// A stop (button or signal) aborted the transfer: the check ends writing nothing.
bool aborted() {
    return transfer_abort_requested();
}

}  // namespace

UpdateCycle::UpdateCycle(Timer& timer) : timer_(timer) {}

bool UpdateCycle::start() {
    // What an unreadable file gave is no setting: read it again, it may be mended by now.
    if (settings_file_unreadable()) {
        load_settings();
        if (settings_file_unreadable()) {
            message_box("配置文件无法读取，请检查配置文件的权限后再试");
            return false;
        }
    }
    Settings& s = settings();
    if (s.access_key_id.empty() || s.access_secret.empty()) {
        message_box("请先设置阿里云API密钥！");
        return false;
    }
    if (s.domain_name.empty() || s.record_id.empty() || s.host_record.empty()) {
        message_box("请先去选择要解析的域名和记录");
        return false;
    }
    if (s.is_running == 1) {
        message_box("当前正在等待解析，如需停止请点击停止按钮。");
        return false;
    }
    // Sending "?" in place of what the user wrote would rename the record.
    const Text unreadable = first_unreadable_setting();
    if (!unreadable.empty()) {
        message_box("配置文件中的" + unreadable + "含有无法识别的字符，请修改后再试");
        return false;
    }
    s.is_running = 1;
    last_halt_ = Halt::none;
    halt_message_.clear();
    checks_until_read_back_ = 0;
    refusal_code_.clear();
    refusals_in_a_row_ = 0;
    timer_.set_period(period_ms_);
    log_line("********** 开始解析IP **********");
    changed();
    check();
    return true;
}

void UpdateCycle::stop() {
    if (checking_) {
        request_transfer_abort();
    }
    settings().is_running = 0;
    timer_.set_period(0);
    halt_message_.clear();
    log_line("********** 已停止解析IP **********");
    changed();
}

void UpdateCycle::check() {
    Settings& s = settings();
    if (s.is_running == 0 || checking_) {
        return;
    }
    if (timer_.period() == 0) {
        timer_.set_period(period_ms_);
    }
    checking_ = true;
    last_outcome_ = Outcome::none;
    refused_this_check_ = false;
    clear_transfer_abort();
    {
        // The whole check counts as one transfer: input made meanwhile is dropped.
        TransferScope busy;
        if (runner_) {
            runner_([this] { run_check(); });
        } else {
            run_check();
        }
    }
    if (!refused_this_check_) {
        refusal_code_.clear();
        refusals_in_a_row_ = 0;
    }
    checking_ = false;
}

UpdateCycle::Carried UpdateCycle::carried() const {
    return {.running = settings().is_running == 1,
            .resolved_ip = settings().resolved_ip,
            .checks_until_read_back = checks_until_read_back_,
            .refusal_code = refusal_code_,
            .refusals_in_a_row = refusals_in_a_row_,
            .refused_this_check = refused_this_check_,
            .last_halt = last_halt_,
            .last_outcome = last_outcome_,
            .halt_message = halt_message_};
}

// Tells the listener once what the check changed, as the check itself would have.
void UpdateCycle::adopt(const Carried& carried) {
    Settings& s = settings();
    const bool halted = !carried.running && s.is_running == 1;
    const bool stored = carried.resolved_ip != s.resolved_ip;
    s.resolved_ip = carried.resolved_ip;
    if (halted) {
        s.is_running = 0;
        timer_.set_period(0);
    }
    checks_until_read_back_ = carried.checks_until_read_back;
    refusal_code_ = carried.refusal_code;
    refusals_in_a_row_ = carried.refusals_in_a_row;
    refused_this_check_ = carried.refused_this_check;
    last_halt_ = carried.last_halt;
    last_outcome_ = carried.last_outcome;
    halt_message_ = carried.halt_message;
    if (halted) {
        changed(halt_message_);
    } else if (stored) {
        changed();
    }
}

void UpdateCycle::halt(Halt reason, const Text& why, const Text& message) {
    // The log keeps why the cycle stopped after the message box is gone.
    log_line(why);
    settings().is_running = 0;
    timer_.set_period(0);
    last_halt_ = reason;
    last_outcome_ = reason == Halt::line_failed ? Outcome::line_failed : Outcome::settings_needed;
    halt_message_ = message;
    changed(message);
    message_box(message);
}

void UpdateCycle::changed(const Text& halt_message) {
    if (listener_) {
        listener_(halt_message);
    }
}

Text UpdateCycle::status_line() const {
    const Settings& s = settings();
    if (s.is_running == 1) {
        return s.resolved_ip.empty() ? Text("正在解析") : "正在解析，当前解析IP：" + s.resolved_ip;
    }
    return halt_message_.empty() ? Text("已停止解析") : "已停止解析（" + halt_message_ + "）";
}

void UpdateCycle::halt_for(const ApiVerdict& verdict, const Text& failed) {
    halt(Halt::settings_needed,
         verdict.failure.empty() ? record_state_line(verdict.cause) : failed + verdict.failure,
         cause_message(verdict));
}

bool UpdateCycle::refused_too_often(const ApiVerdict& verdict) {
    if (!verdict.unlisted_refusal) {
        return false;
    }
    if (!refused_this_check_) {
        refused_this_check_ = true;
        refusals_in_a_row_ = verdict.code == refusal_code_ ? refusals_in_a_row_ + 1 : 1;
        refusal_code_ = verdict.code;
    }
    return verdict.code == refusal_code_ && refusals_in_a_row_ >= kRefusalsBeforeStop;
}

UpdateCycle::ReadBack UpdateCycle::read_back_record() {
    Settings& s = settings();
    const RecordInfo info = api_client().describe_domain_record_info(s.record_id);
    if (aborted()) {
        return ReadBack::halted;
    }
    const ApiVerdict state = record_state_verdict(info);
    if (state.outcome == ApiOutcome::permanent) {
        halt_for(state, kReadBackFailedLine);
        return ReadBack::halted;
    }
    if (refused_too_often(state)) {
        halt_for(permanent_verdict(state, ApiCause::request_refused), kReadBackFailedLine);
        return ReadBack::halted;
    }
    if (state.outcome != ApiOutcome::success) {
        // The stored value stands for this check, unconfirmed: say so.
        log_line(kReadBackFailedLine + state.failure + "，使用已保存的解析IP");
        return ReadBack::unanswered;
    }
    if (info.value != s.resolved_ip) {
        log_line("解析记录当前值：" + info.value);
        store_resolved_ip(info.value);
    }
    return ReadBack::read;
}

void UpdateCycle::store_resolved_ip(const Text& ip) {
    settings().resolved_ip = ip;
    changed();
    // The record is right either way; an address left stale in the file costs one more
    // update after a restart, but the user must hear that the file refused it.
    if (!write_setting(settings_keys::kAliyunSection, settings_keys::kResolvedIp, ip)) {
        log_line("当前解析IP未能写入配置文件，请检查配置文件的权限");
    }
}

void UpdateCycle::run_check() {
    Settings& s = settings();
    Text ip = probe_public_ip();
    if (aborted()) {
        return;
    }
    if (ip == kLineFailed) {
        halt(Halt::line_failed, "公网IP线路失效，已停止解析", "公网IP线路失效，请重新设置后再试");
        return;
    }
    if (ip == kLineEmpty) {
        halt(Halt::line_failed, "公网IP线路为空，已停止解析", "公网IP线路为空，请设置后再试");
        return;
    }
    log_line("当前公网IP：" + ip);
    bool confirmed = true;
    if (checks_until_read_back_ == 0) {
        const ReadBack read_back = read_back_record();
        if (read_back == ReadBack::halted) {
            return;
        }
        confirmed = read_back == ReadBack::read;
        // A read-back that got no answer is tried again at the next check, not in an hour.
        checks_until_read_back_ = confirmed ? kReadBackEvery : 1;
    }
    --checks_until_read_back_;
    log_line("当前解析IP：" + s.resolved_ip);
    if (s.resolved_ip == ip) {
        log_line("当前公网IP和解析IP相同。等待60s后再次检测...");
        last_outcome_ = confirmed ? Outcome::unchanged : Outcome::unconfirmed;
        return;
    }
    log_line("当前公网IP和解析IP不相同，开始修改解析...");
    const ApiVerdict verdict = api_client().update_domain_record(s.record_id, s.host_record, ip);
    if (aborted()) {
        return;
    }
    switch (verdict.outcome) {
        case ApiOutcome::success:
        case ApiOutcome::in_sync:
            store_resolved_ip(ip);
            log_line("IP解析完毕，等待60s后再次检测...");
            last_outcome_ = Outcome::updated;
            return;
        case ApiOutcome::transient:
            if (refused_too_often(verdict)) {
                halt_for(permanent_verdict(verdict, ApiCause::request_refused), kFailedLine);
                return;
            }
            // The record keeps its old value: leave resolved_ip alone so the next check retries.
            log_line(kFailedLine + verdict.failure);
            log_line("等待60s后再次检测...");
            last_outcome_ = Outcome::transient;
            return;
        case ApiOutcome::permanent:
            halt_for(verdict, kFailedLine);
            return;
    }
}
