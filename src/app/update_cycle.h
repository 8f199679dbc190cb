// The update cycle: started by the user, it checks the public address at once
// and every 60 s, and points the DNS record at it whenever it changed.
#pragma once

#include <functional>

#include "dnsapi/api_answer.h"

class Timer;

class UpdateCycle {
  public:
    // Why the cycle stopped itself.
    enum class Halt {
        none,
        line_failed,      // the IP line gave no address
        settings_needed,  // the key, the account or the record must change first
    };

    // How the last check ended.
    enum class Outcome {
        none,         // no check yet, or one aborted by a stop
        unchanged,    // the record already held the address
        unconfirmed,  // the stored address held it, but the record could not be read back
        updated,
        transient,  // failed for now; the next check tries again
        line_failed,
        settings_needed,
    };

    explicit UpdateCycle(Timer& timer);
    // The time between two checks (60 s unless the demo asks for less).
    void set_check_period(int milliseconds) { period_ms_ = milliseconds; }
    // True when the cycle was started (no refusal).
    bool start();
    // Also aborts the transfer of a check under way: that check then writes nothing.
    void stop();
    void check();
    // True while a check is under way (it may dispatch window messages while it waits).
    bool is_checking() const { return checking_; }
    Halt last_halt() const { return last_halt_; }
    Outcome last_outcome() const { return last_outcome_; }

    // Told whenever what a user sees of the cycle changes: it started, stopped, stored a
    // new address, or stopped by itself. `halt_message` is the message it then shows
    // (the listener runs just before that message box); empty otherwise.
    using Listener = std::function<void(const Text& halt_message)>;
    void on_change(Listener listener) { listener_ = std::move(listener); }
    // The state in one line, for a glance: running and the address the record holds, or
    // stopped, and why when the cycle stopped itself.
    Text status_line() const;
    // What a check leaves for the checks after it. A check run in another process (the
    // daemon runs each in a child) hands it back, and adopt() takes it over.
    struct Carried {
        bool running = false;
        Text resolved_ip;
        int checks_until_read_back = 0;
        Text refusal_code;
        int refusals_in_a_row = 0;
        bool refused_this_check = false;
        Halt last_halt = Halt::none;
        Outcome last_outcome = Outcome::none;
        Text halt_message;
    };
    Carried carried() const;
    void adopt(const Carried& carried);
    // Runs the work of each check (the probe, the read-back, the update); without a
    // runner the check runs here.
    using CheckRunner = std::function<void(const std::function<void()>& work)>;
    void set_check_runner(CheckRunner runner) { runner_ = std::move(runner); }

  private:
    // Logs `why`, stops, then shows `message`.
    void halt(Halt reason, const Text& why, const Text& message);
    // Stops for a permanent failure; `failed` prefixes the service's words in the log.
    void halt_for(const ApiVerdict& verdict, const Text& failed);
    // True when `verdict` is the unlisted refusal that came back at the checks before it
    // too, kRefusalsBeforeStop in a row.
    bool refused_too_often(const ApiVerdict& verdict);
    void changed(const Text& halt_message = Text());
    void run_check();
    enum class ReadBack { read, unanswered, halted };
    // `halted` when the check must end: aborted, or the record may not be kept (the
    // cycle has then stopped); `unanswered` leaves the stored value standing.
    ReadBack read_back_record();
    void store_resolved_ip(const Text& ip);

    Timer& timer_;
    bool checking_ = false;  // a tick that arrives during a check is skipped
    int checks_until_read_back_ = 0;
    Text refusal_code_;  // the unlisted refusal of the last checks, and how many in a row
    int refusals_in_a_row_ = 0;
    bool refused_this_check_ = false;
    Halt last_halt_ = Halt::none;
    Outcome last_outcome_ = Outcome::none;
    int period_ms_ = 60000;
    Text halt_message_;  // why the cycle last stopped itself; empty after a start or stop
    Listener listener_;
    CheckRunner runner_;
};
