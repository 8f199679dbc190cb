// The window program with its tray icon: the menu starts and stops the cycle through the
// buttons' own handlers and refusals, the tooltip follows the cycle, a cycle that stops
// itself also says so by the icon, minimizing hides into the tray only when there is
// one, --minimized and --start open the program as asked, and the menu turns start at
// login on and off.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "app/command_line.h"
#include "app/settings.h"
#include "platform/event_loop.h"
#include "platform/events.h"
#include "platform/toolkit.h"
#include "support/app_fixture.h"
#include "support/build_limits.h"
#include "support/env_vars.h"
#include "support/fake_dns_api.h"
#include "support/ip_page.h"
#include "ui/window_program.h"

namespace {

// Expected last log line after a stop chosen from the menu. last_log_line returns only the text
// from two positions after a full-width colon, so this is the message without its prefix.
const Text kStopLine = "********** 已停止解析IP **********";

// Pumps pending input once a millisecond until done() holds or ten seconds pass. It calls done()
// once more at the end, so a condition that came true on the final pass is still reported; false
// means the deadline ran out.
template <typename Done>
bool pump_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        pump_pending_input();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class Tray : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Pointing XDG_CONFIG_HOME at the temporary folder puts the autostart entry read by
        // entry_path() inside it, away from the real desktop's.
        set_env_var("XDG_CONFIG_HOME", xdg_.path());
        fake_.set_access_key("key-id", "key-secret");
        // The id is kept so record() and the checks on the fake name the same record the program
        // must update.
        record_id_ = fake_.add_record("example.com", "www", "192.0.2.1");
        set_env_var("DDNS_API_URL", fake_.url());
        // An ASSERT here ends the test before its body when the IP page could not be served.
        ASSERT_TRUE(page_.is_running());
    }
    void TearDown() override {
        unset_env_var("DDNS_API_URL");
        unset_env_var("XDG_CONFIG_HOME");
        // Drops any tray presence forced by a test, so it does not carry into the next one.
        TrayIcon::set_shown_for_testing(std::nullopt);
        AppFixture::TearDown();
    }

    // `aliyun` holds the [aliyun] lines beyond the line settings.
    void write_config(const std::string& aliyun) {
        write_file_bytes(settings_path(), "[当前IP线路]\r\n线路=1\r\n[IP线路]\r\n线路1=" +
                                              page_.url() + "\r\n[aliyun]\r\n" + aliyun);
    }
    // The same key pair the fake was given in SetUp, so signed requests are accepted.
    std::string keys() const { return "accessKeyId=key-id\r\naccessSecret=key-secret\r\n"; }
    std::string record() const {
        // The stored IP equals the fake record's starting value, so only a different public IP
        // calls for an update.
        return "当前解析IP=192.0.2.1\r\n当前解析域名=example.com\r\n当前解析ID=" + record_id_ +
               "\r\n当前主机记录=www\r\n";
    }
    void write_complete_config() { write_config(keys() + record()); }

    // Prepends the program name as argv[0]. The const_cast is needed because parse_command_line
    // takes char** while the arguments are string literals.
    CommandLine command_line(std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), "ddns");
        return parse_command_line(static_cast<int>(arguments.size()),
                                  const_cast<char**>(arguments.data()), "ddns");
    }
    // Chooses the first item whose caption matches exactly. A missing caption adds a non-fatal
    // failure and the test goes on.
    static void choose(WindowProgram& program, const Text& caption) {
        TrayIcon& icon = program.tray().icon();
        for (int item = 0; item < icon.menu_item_count(); ++item) {
            if (icon.menu_item_caption(item) == caption) {
                icon.user_choose(item);
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << caption;
    }
    // False both for an unchecked item and for a caption no item has, so a missing item reads the
    // same as an unchecked one.
    static bool checked(WindowProgram& program, const Text& caption) {
        TrayIcon& icon = program.tray().icon();
        for (int item = 0; item < icon.menu_item_count(); ++item) {
            if (icon.menu_item_caption(item) == caption) {
                return icon.is_checked(item);
            }
        }
        return false;
    }
    static Text last_log_line(WindowProgram& program) {
        // Splitting on CRLF leaves an empty last element after a trailing line break, which is why
        // empty lines are skipped from the end.
        const TextArray lines = split_text(program.main_window().log_box().text(), "\r\n");
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (!it->empty()) {
                const int colon = find_text(*it, "：");
                // With no full-width colon the whole line is returned; otherwise the text starting
                // two positions after the first one.
                return colon < 0 ? *it : mid_text(*it, colon + 2);
            }
        }
        return Text();
    }
    std::string entry_path() const { return xdg_.path() + "/autostart/ddns.desktop"; }

    TempDir xdg_;
    FakeDnsApi fake_;
    IpPage page_{"IP: 203.0.113.7"};
    std::string record_id_;
};

TEST_F(Tray, TheMenuStartsAndStopsWithTheButtonsRefusals) {
    struct Case {
        const char* what;
        std::string aliyun;
        std::vector<Text> messages;
    };
    // Each case lacks one half of the settings; the menu must give the same refusal as the start
    // button and send nothing to the API.
    const Case refused[] = {
        {"no key", record(), {"请先设置阿里云API密钥！"}},
        {"no record", keys(), {"请先去选择要解析的域名和记录"}},
    };
    for (const Case& c : refused) {
        write_config(c.aliyun);
        // A new program per case, so it reads the settings just written.
        WindowProgram program(command_line({}));
        // Cleared after construction, so only what the menu choice produces is compared.
        messages_.clear();
        choose(program, "开始解析");
        EXPECT_EQ(messages_, c.messages) << c.what;
        EXPECT_EQ(settings().is_running, 0) << c.what;
        EXPECT_EQ(program.tray().icon().tooltip(), "动态域名 - 已停止解析") << c.what;
        EXPECT_EQ(fake_.request_count(), 0) << c.what;
    }

    write_complete_config();
    WindowProgram program(command_line({}));
    messages_.clear();
    choose(program, "开始解析");
    EXPECT_EQ(messages_, std::vector<Text>{});
    EXPECT_EQ(settings().is_running, 1);
    // The start already updated the fake record to the IP the page shows.
    EXPECT_EQ(fake_.record(record_id_)->value, "203.0.113.7");
    EXPECT_EQ(program.tray().icon().tooltip(), "动态域名 - 正在解析，当前解析IP：203.0.113.7");

    // Choosing start while running is refused with a message instead of starting a second cycle.
    choose(program, "开始解析");
    EXPECT_EQ(messages_, std::vector<Text>{"当前正在等待解析，如需停止请点击停止按钮。"});

    choose(program, "停止解析");
    EXPECT_EQ(settings().is_running, 0);
    // A period of 0 means the cycle's timer is switched off.
    EXPECT_EQ(program.main_window().timer().period(), 0);
    EXPECT_EQ(last_log_line(program), kStopLine);
    EXPECT_EQ(program.tray().icon().tooltip(), "动态域名 - 已停止解析");
    // Only a stop the cycle makes by itself raises a notification.
    EXPECT_EQ(program.tray().icon().last_notification(), "") << "a stop asked for is no news";
}

// A user whose window is hidden learns of the stop from the icon, as the message box
// opens: the notification comes first, since the box waits for its answer.
TEST_F(Tray, ACycleThatStopsItselfSaysSoByTheIconToo) {
    struct Case {
        const char* what;
        // Makes the next tick fail in a way that stops the cycle.
        std::function<void()> arrange;
        Text message;
    };
    const Case cases[] = {
        {"the line fails", [this] { page_.show("<h1>Not Found</h1>"); },
         "公网IP线路失效，请重新设置后再试"},
        {"the record is locked",
         [this] {
             page_.show("IP: 203.0.113.99");
             fake_.change_record(record_id_, [](FakeRecord& r) { r.locked = true; });
         },
         "解析记录已被锁定，请先在官网解锁后再试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake and the page outlive each iteration, so the previous case's lock and page text
        // are undone first.
        page_.show("IP: 203.0.113.7");
        fake_.change_record(record_id_, [](FakeRecord& r) { r.locked = false; });
        write_complete_config();
        WindowProgram program(command_line({}));
        TrayIcon& icon = program.tray().icon();
        choose(program, "开始解析");
        ASSERT_EQ(settings().is_running, 1);

        std::vector<Text> notified_at_box;
        // Records, at the moment each message box opens, the notification the icon already shows;
        // matching lists prove the notification came before the box.
        set_message_sink([&](const Text& text) {
            messages_.push_back(text);
            notified_at_box.push_back(icon.last_notification());
        });
        messages_.clear();
        c.arrange();
        // Fires the tick directly instead of waiting out its period.
        program.main_window().timer().fire();
        EXPECT_EQ(messages_, std::vector<Text>{c.message});
        EXPECT_EQ(notified_at_box, std::vector<Text>{c.message});
        EXPECT_EQ(settings().is_running, 0);
        // The stop reason is kept in the tooltip, inside full-width brackets.
        EXPECT_EQ(icon.tooltip(), "动态域名 - 已停止解析（" + c.message + "）");

        // Started again, the reason is gone from the tooltip.
        page_.show("IP: 203.0.113.7");
        fake_.change_record(record_id_, [](FakeRecord& r) { r.locked = false; });
        choose(program, "开始解析");
        EXPECT_EQ(icon.tooltip(), "动态域名 - 正在解析，当前解析IP：203.0.113.7");
        // The sink above holds a reference to this iteration's icon, which dies with `program`; a
        // plain sink is put back before that happens.
        set_message_sink([this](const Text& text) { messages_.push_back(text); });
    }
}

TEST_F(Tray, MinimizingHidesIntoTheTrayAndAClickBringsTheWindowBack) {
    // Forces a tray to be present whatever the desktop offers.
    TrayIcon::set_shown_for_testing(true);
    WindowProgram program(command_line({}));
    Window& window = program.main_window().window();
    TrayIcon& icon = program.tray().icon();
    ASSERT_TRUE(window.is_visible());

    window.minimize();
    // The hide comes through event handling, so the loop is pumped until the window disappears.
    EXPECT_TRUE(pump_until([&] { return !window.is_visible(); }));
    // A click toggles: it shows and restores the hidden window, and a second click hides it again.
    icon.user_click();
    EXPECT_TRUE(window.is_visible());
    EXPECT_FALSE(window.is_minimized());
    icon.user_click();
    EXPECT_FALSE(window.is_visible());
    // The menu item only shows the window, unlike the click.
    choose(program, "显示窗口");
    EXPECT_TRUE(window.is_visible());
}

// No tray (a bare X server, a desktop without one): nothing may vanish out of reach.
// Said outright: Wine always offers a notification area of its own.
TEST_F(Tray, WithoutATrayTheWindowStaysOnTheScreen) {
    // Forces the absence of a tray.
    TrayIcon::set_shown_for_testing(false);
    WindowProgram program(command_line({}));
    Window& window = program.main_window().window();
    ASSERT_FALSE(program.tray().icon().is_shown());
    window.minimize();
    // Two rounds, so an event posted while the first round was handled is processed too before the
    // window is checked.
    pump_pending_input();
    pump_pending_input();
    EXPECT_TRUE(window.is_visible());
    EXPECT_TRUE(window.is_minimized());
    // Without a tray the click restores the minimized window instead of hiding it.
    program.tray().icon().user_click();
    EXPECT_TRUE(window.is_visible());
    EXPECT_FALSE(window.is_minimized());
}

TEST_F(Tray, MinimizedStartsInTheTrayOrMinimizedWithoutOne) {
    // Per row: tray present, --minimized given, the window's state after start, and whether it is
    // shown after one click. With a tray, --minimized hides it and the click shows it; without
    // one, it starts minimized and the click restores it; with a tray and no option, the click
    // hides it.
    const struct {
        bool tray;
        bool minimized_option;
        bool visible;
        bool minimized;
        bool shown_after_click;  // a click on the icon shows or hides the window
    } cases[] = {
        {true, true, false, false, true},
        {false, true, true, true, true},
        {true, false, true, false, false},
        {false, false, true, false, true},
    };
    for (const auto& c : cases) {
        TrayIcon::set_shown_for_testing(c.tray);
        WindowProgram program(c.minimized_option ? command_line({"--minimized"})
                                                 : command_line({}));
        Window& window = program.main_window().window();
        EXPECT_EQ(window.is_visible(), c.visible) << c.tray << c.minimized_option;
        EXPECT_EQ(window.is_minimized(), c.minimized) << c.tray << c.minimized_option;
        program.tray().icon().user_click();
        EXPECT_EQ(window.is_visible() && !window.is_minimized(), c.shown_after_click)
            << c.tray << c.minimized_option;
    }
}

TEST_F(Tray, StartPressesTheStartButtonOnceTheLoopRuns) {
    struct Case {
        const char* what;
        bool complete;
        std::vector<Text> messages;
        int running;
    };
    const Case cases[] = {
        {"complete settings", true, {}, 1},
        {"no record", false, {"请先去选择要解析的域名和记录"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Request counts from the previous iteration must not count toward this one.
        fake_.clear_traffic();
        c.complete ? write_complete_config() : write_config(keys());
        WindowProgram program(command_line({"--start", "--minimized"}));
        messages_.clear();
        // The constructor does not press start; the press waits for the event loop.
        EXPECT_EQ(settings().is_running, 0) << "not before the loop runs";
        // Ends on either outcome: a refusal message, or the update request the started cycle
        // sends.
        EXPECT_TRUE(pump_until(
            [&] { return !messages_.empty() || fake_.request_count("UpdateDomainRecord") > 0; }));
        EXPECT_EQ(messages_, c.messages);
        EXPECT_EQ(settings().is_running, c.running);
        EXPECT_EQ(fake_.request_count("UpdateDomainRecord"), c.complete ? 1 : 0);
        // Pressed once only.
        pump_pending_input();
        EXPECT_EQ(messages_, c.messages);
    }
}

TEST_F(Tray, TheMenuTurnsStartAtLoginOnAndOff) {
    // linux_only gives a reason to skip on other platforms and null on Linux.
    if (const char* why = linux_only(
            "reads the XDG autostart entry; the Run value of Windows: autostart_win32_test")) {
        GTEST_SKIP() << why;
    }
    // --config is passed so the autostart entry can carry the same settings path.
    WindowProgram program(command_line({"--config", settings_path().c_str()}));
    EXPECT_FALSE(checked(program, "开机自动启动"));
    choose(program, "开机自动启动");
    EXPECT_TRUE(checked(program, "开机自动启动"));
    const std::string entry = read_file_bytes(entry_path());
    // The entry's command line ends with the start options and this settings path, right after the
    // quoted program path.
    EXPECT_NE(entry.find("\" --start --minimized --config " + settings_path() + "\n"),
              std::string::npos)
        << entry;

    // An entry for another copy of the program reads as off, and choosing the item makes
    // the entry this copy's.
    write_file_bytes(entry_path(), "[Desktop Entry]\nType=Application\nName=x\nExec=/opt/ddns\n");
    // Opening the menu rereads the entry, so the check mark follows the file rewritten behind the
    // program's back.
    program.tray().icon().user_open_menu();
    EXPECT_FALSE(checked(program, "开机自动启动"));
    choose(program, "开机自动启动");
    EXPECT_TRUE(checked(program, "开机自动启动"));
    EXPECT_NE(read_file_bytes(entry_path()).find("--start --minimized"), std::string::npos);

    choose(program, "开机自动启动");
    EXPECT_FALSE(checked(program, "开机自动启动"));
    struct stat info;
    // stat failing means the entry file no longer exists.
    EXPECT_NE(::stat(entry_path().c_str(), &info), 0) << "turning it off removes the entry";
    EXPECT_EQ(messages_, std::vector<Text>{});
}

TEST_F(Tray, QuitEndsTheProgramFromTheTray) {
    TrayIcon::set_shown_for_testing(true);
    WindowProgram program(command_line({"--minimized"}));
    ASSERT_FALSE(program.main_window().window().is_visible());
    // Fires once after 10 ms: the period is set to 0 before choosing, so the choice is not
    // repeated.
    Timer quit("退出");
    quit.on_tick([&] {
        quit.set_period(0);
        choose(program, "退出");
    });
    // Ends the loop with 99 after 20 seconds if quitting from the menu failed, so the test fails
    // instead of hanging.
    Timer guard("保险");
    guard.on_tick([] { quit_main_loop(99); });
    quit.set_period(10);
    guard.set_period(20000);
    // 0 shows that the menu's quit ended the loop, not the guard.
    EXPECT_EQ(run_main_loop(), 0);
}

}  // namespace
