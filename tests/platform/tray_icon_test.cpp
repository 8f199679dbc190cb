// The tray icon through the toolkit: its menu's numbering and check marks, the input it
// drops while a transfer is under way, and what it keeps without a tray; the main
// window's places: hidden, minimized (telling the program), shown again, and the loop
// that ends with the main window only, even a hidden one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/events.h"
#include "platform/toolkit.h"

namespace {

// Runs the message loop's waiting work until `done` holds (or a few seconds passed).
template <typename Done>
bool pump_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        pump_pending_input();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(TrayIcon, ItemsAreNumberedWithoutSeparatorsAndMarksAreTheProgramsToSet) {
    TrayIcon tray;
    std::vector<Text> ran;
    int openings = 0;
    EXPECT_EQ(tray.add_menu_item("显示窗口", [&] { ran.push_back("显示窗口"); }), 0);
    tray.add_menu_separator();
    EXPECT_EQ(tray.add_check_item("开机自动启动", [&] { ran.push_back("开机自动启动"); }), 1);
    tray.add_menu_separator();
    EXPECT_EQ(tray.add_menu_item("退出", [&] { ran.push_back("退出"); }), 2);
    tray.on_menu_opening([&] { ++openings; });
    EXPECT_EQ(tray.menu_item_count(), 3);
    EXPECT_EQ(tray.menu_item_caption(1), "开机自动启动");
    EXPECT_EQ(tray.menu_item_caption(3), "");

    // Choosing the check item leaves its mark alone: the handler did not set it.
    tray.user_choose(1);
    EXPECT_FALSE(tray.is_checked(1));
    tray.set_checked(1, true);
    tray.user_choose(1);
    EXPECT_TRUE(tray.is_checked(1));
    tray.user_choose(2);
    tray.user_choose(0);
    EXPECT_EQ(ran, (std::vector<Text>{"开机自动启动", "开机自动启动", "退出", "显示窗口"}));
    EXPECT_EQ(openings, 4) << "the menu opens before each choice";
}

TEST(TrayIcon, DuringATransferOnlyItemsLetThroughAct) {
    TrayIcon tray;
    std::vector<Text> ran;
    const int show = tray.add_menu_item("显示窗口", [&] { ran.push_back("显示窗口"); });
    const int stop = tray.add_menu_item("停止解析", [&] { ran.push_back("停止解析"); });
    const int autostart =
        tray.add_check_item("开机自动启动", [&] { ran.push_back("开机自动启动"); });
    tray.on_click([&] { ran.push_back("click"); });
    tray.let_item_through_while_busy(stop);

    begin_transfer();
    tray.user_click();
    tray.user_choose(show);
    tray.user_choose(autostart);
    EXPECT_FALSE(tray.is_checked(autostart));
    tray.user_choose(stop);
    end_transfer();
    EXPECT_EQ(ran, std::vector<Text>{"停止解析"});

    tray.user_click();
    tray.user_choose(show);
    EXPECT_EQ(ran, (std::vector<Text>{"停止解析", "click", "显示窗口"}));
}

TEST(TrayIcon, WithoutATrayNothingShowsYetTextsAndNotificationsAreKept) {
    TrayIcon tray;
    TrayIcon::set_shown_for_testing(false);
    tray.set_tooltip("动态域名 - 正在解析，当前解析IP：203.0.113.7");
    EXPECT_EQ(tray.tooltip(), "动态域名 - 正在解析，当前解析IP：203.0.113.7");
    EXPECT_EQ(tray.last_notification(), "");
    tray.notify("动态域名已停止解析", "公网IP线路失效，请重新设置后再试");
    EXPECT_EQ(tray.last_notification(), "公网IP线路失效，请重新设置后再试");

    TrayIcon::set_shown_for_testing(true);
    EXPECT_TRUE(tray.is_shown());
    TrayIcon::set_shown_for_testing(std::nullopt);
}

TEST(WindowPlace, MinimizedHiddenAndShownAgain) {
    Window window("主窗口", 50, 50, 480, 334);
    int minimized = 0;
    window.on_minimize([&] { ++minimized; });
    window.show_as_main();
    EXPECT_TRUE(window.is_visible());
    EXPECT_FALSE(window.is_minimized());

    window.minimize();
    EXPECT_TRUE(window.is_minimized());
    EXPECT_EQ(minimized, 0) << "told from the loop, not inside the change";
    EXPECT_TRUE(pump_until([&] { return minimized == 1; }));

    window.hide();
    EXPECT_FALSE(window.is_visible());
    window.show_normal();
    EXPECT_TRUE(window.is_visible());
    EXPECT_FALSE(window.is_minimized());

    // A later handler replaces the first; an empty one removes it.
    int replaced = 0;
    window.on_minimize([&] { ++replaced; });
    window.minimize();
    EXPECT_TRUE(pump_until([&] { return replaced == 1; }));
    window.show_normal();
    window.on_minimize(nullptr);
    window.minimize();
    pump_pending_input();
    EXPECT_EQ(minimized + replaced, 2);
}

TEST(WindowPlace, TheMainWindowStartsShownMinimizedOrHidden) {
    const struct {
        MainWindowStart start;
        bool visible;
        bool minimized;
    } cases[] = {
        {MainWindowStart::shown, true, false},
        {MainWindowStart::minimized, true, true},
        {MainWindowStart::hidden, false, false},
    };
    for (const auto& c : cases) {
        Window window("主窗口", 50, 50, 480, 334);
        window.show_as_main(c.start);
        EXPECT_EQ(window.is_visible(), c.visible) << static_cast<int>(c.start);
        EXPECT_EQ(window.is_minimized(), c.minimized) << static_cast<int>(c.start);
        window.show_normal();
        EXPECT_TRUE(window.is_visible() && !window.is_minimized()) << static_cast<int>(c.start);
    }
}

// Hidden in the tray, the last window on the screen may be a message box: closing it
// must not end the program, closing the hidden main window must.
TEST(WindowPlace, TheLoopEndsWithTheMainWindowEvenWhenItIsHidden) {
    Window main("主窗口", 50, 50, 480, 334);
    main.show_as_main(MainWindowStart::hidden);
    Window other("信息：", 80, 80, 200, 120);
    bool other_closed = false;
    bool main_closed = false;
    Timer first("一");
    first.on_tick([&] {
        first.set_period(0);
        other.show_normal();
        other.close();
        other_closed = !other.is_visible();
    });
    Timer second("二");
    second.on_tick([&] {
        second.set_period(0);
        main_closed = true;
        main.close();
    });
    Timer guard("保险");
    guard.on_tick([] { quit_main_loop(99); });
    first.set_period(10);
    second.set_period(200);
    guard.set_period(20000);
    EXPECT_EQ(run_main_loop(), 0);
    EXPECT_TRUE(other_closed);
    EXPECT_TRUE(main_closed) << "the loop ended with the other window";
}

}  // namespace
