// The headless mode.
#include "app/headless.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "app/activity_log.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/update_cycle.h"
#include "platform/console.h"
#include "platform/event_loop.h"
#include "platform/events.h"
#include "platform/service.h"

namespace {

constexpr int kExitFailedLine = 1;
constexpr int kExitRefused = 2;
constexpr int kExitTransient = 3;  // --once only

int exit_code_of(UpdateCycle::Halt halt) {
    return halt == UpdateCycle::Halt::settings_needed ? kExitRefused : kExitFailedLine;
}

// The outcome of the one check of --once, for cron jobs and timers. Success only when the
// address was compared with what the service said the record holds, or the update was done.
int once_exit_code(UpdateCycle::Outcome outcome) {
    switch (outcome) {
        case UpdateCycle::Outcome::unchanged:
        case UpdateCycle::Outcome::updated:
            return 0;
        case UpdateCycle::Outcome::line_failed:
            return kExitFailedLine;
        case UpdateCycle::Outcome::settings_needed:
            return kExitRefused;
        case UpdateCycle::Outcome::none:
        case UpdateCycle::Outcome::unconfirmed:
        case UpdateCycle::Outcome::transient:
            break;
    }
    return kExitTransient;
}

// Where the daemon's lines go: the terminal; or, under the service manager, the service's
// log file, with the updates and the failures also in the event log.
struct Output {
    bool service = false;
    Text check_lines;  // the lines of the check under way, for its event

    void log_piece(const Text& piece) {
        if (!service) {
            write_to_console(ConsoleStream::output, piece);
            return;
        }
        append_to_service_log(piece);
        check_lines += piece;
    }
    void message(const Text& text) {
        if (!service) {
            write_to_console(ConsoleStream::error, text + "\n");
            return;
        }
        append_to_service_log(text + "\r\n");
        report_service_event(ServiceEvent::error, text);
    }
    void check_done(UpdateCycle::Outcome outcome) {
        if (service && outcome == UpdateCycle::Outcome::updated) {
            report_service_event(ServiceEvent::information, check_lines);
        } else if (service && outcome == UpdateCycle::Outcome::transient) {
            report_service_event(ServiceEvent::error, check_lines);
        }
        check_lines.clear();
    }
};

}  // namespace

int run_headless(int argc, char** argv, const CommandLine& line) {
    Application application(argc, argv, /*headless=*/true);
    Output output{line.service, {}};
    set_log_sink([&output](const Text& piece) { output.log_piece(piece); });

    // The first check runs before the message loop, where quitting it does nothing:
    // the first exit asked for is kept and honoured once the start is over.
    std::optional<int> exit_code;
    auto quit = [&exit_code](int code) {
        if (!exit_code) {
            exit_code = code;
        }
        quit_main_loop(*exit_code);
    };

    Timer timer("时钟1");
    UpdateCycle cycle(timer);
    if (line.demo_fast) {
        cycle.set_check_period(kDemoCheckPeriodMs);
    }
    std::vector<Text> start_messages;
    bool starting = true;
    set_message_sink([&](const Text& text) {
        if (starting) {
            start_messages.push_back(text);
            return;
        }
        output.message(text);
        quit(exit_code_of(cycle.last_halt()));
    });

    initialise_settings_and_log();
    settings().is_running = 0;
    timer.on_tick([&cycle, &output] {
        cycle.check();
        output.check_done(cycle.last_outcome());
    });
    bool stopped = false;
    on_termination_signal([&cycle, &quit, &stopped] {
        stopped = true;
        cycle.stop();
        quit(0);
    });

    const bool started = cycle.start();
    output.check_done(cycle.last_outcome());
    // A stop that came during the first check, before any loop could take it.
    run_pending_termination_handler();
    starting = false;
    for (const Text& text : start_messages) {
        output.message(text);
    }
    if (!started) {
        // Say which file to complete: a service's settings file is easy to lose track of.
        // The path is the system's own bytes, not GBK text.
        if (line.service) {
            output.message("设置文件：" + settings_file_path());
        } else {
            std::fprintf(stderr, "%s: settings file: %s\n", line.program,
                         settings_file_path().c_str());
        }
        return kExitRefused;
    }
    if (line.once) {
        // A check cut short by a stop decided nothing: not "updated or in sync".
        return stopped ? kExitTransient : once_exit_code(cycle.last_outcome());
    }
    if (!start_messages.empty()) {
        // The first check found no address, or the settings or account must change.
        quit(exit_code_of(cycle.last_halt()));
    }
    if (exit_code) {
        return *exit_code;
    }
    int code = run_main_loop();
    set_log_sink(nullptr);
    set_message_sink(nullptr);
    return code;
}
