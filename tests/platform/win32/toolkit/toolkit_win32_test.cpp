// What the Win32 toolkit must give Windows that the portable interface cannot show: UTF-16
// texts read from GBK, the client area the layouts were made for, the system's message
// font, the log box's colours, and the owner a settings window and a message box keep out.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/events.h"
#include "platform/toolkit.h"

namespace {

HWND hwnd_of(const Window& window) {
    return static_cast<HWND>(window.native());
}

// The control's window: the child at the centre of its place, at the window's scale.
HWND hwnd_of(Control& control, Window& window) {
    int x, y, width, height;
    control.geometry(x, y, width, height);
    const int dpi = static_cast<int>(GetDpiForWindow(hwnd_of(window)));
    const POINT centre{MulDiv(x + width / 2, dpi, 96), MulDiv(y + height / 2, dpi, 96)};
    return ChildWindowFromPointEx(hwnd_of(window), centre, CWP_SKIPINVISIBLE);
}

std::wstring text_of(HWND hwnd) {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

TEST(Win32Toolkit, TextsReachWindowsAsUtf16WhateverTheAnsiCodePage) {
    Window window("岚桥动态域名v1.0 - BY 青禾", 50, 50, 480, 334);
    Button button(window, "按钮3", "开始解析", 10, 10, 80, 25);
    EXPECT_EQ(text_of(hwnd_of(window)), L"岚桥动态域名v1.0 - BY 青禾");
    EXPECT_EQ(text_of(hwnd_of(button, window)), L"开始解析");
}

// The layouts' outer sizes include the frame they were drawn in; whatever frame Windows
// draws, the client area is the outer size less that one.
TEST(Win32Toolkit, TheClientAreaIsTheOneTheLayoutsWereMadeFor) {
    const struct {
        int width, height;
    } windows[] = {{480, 334}, {466, 318}, {337, 160}, {613, 349}};
    for (const auto& w : windows) {
        Window window("w", 50, 50, w.width, w.height);
        RECT client;
        GetClientRect(hwnd_of(window), &client);
        const UINT dpi = GetDpiForWindow(hwnd_of(window));
        EXPECT_EQ(client.right, MulDiv(w.width - kFrameWidth, static_cast<int>(dpi), 96))
            << w.width;
        EXPECT_EQ(client.bottom, MulDiv(w.height - kFrameHeight, static_cast<int>(dpi), 96))
            << w.height;
    }
}

TEST(Win32Toolkit, ControlsUseTheSystemsMessageFont) {
    Window window("w", 0, 0, 300, 200);
    Button button(window, "按钮1", "保存", 10, 10, 90, 25);
    EditBox box(window, "编辑框1", 10, 40, 200, 25);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                           GetDpiForWindow(hwnd_of(window))));
    for (Control* control : {static_cast<Control*>(&button), static_cast<Control*>(&box)}) {
        auto font =
            reinterpret_cast<HFONT>(SendMessageW(hwnd_of(*control, window), WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr) << control->name() << ": the old bitmap System font";
        LOGFONTW used{};
        GetObjectW(font, sizeof used, &used);
        EXPECT_EQ(std::wstring(used.lfFaceName), std::wstring(metrics.lfMessageFont.lfFaceName));
        EXPECT_EQ(used.lfHeight, metrics.lfMessageFont.lfHeight);
    }
}

// A read-only edit box asks its window for colours as a static control does.
TEST(Win32Toolkit, TheLogBoxIsGreenOnBlack) {
    Window window("w", 0, 0, 480, 334);
    EditBoxStyle style;
    style.multi_line = true;
    style.read_only = true;
    style.custom_colours = true;
    style.text_colour = {0, 255, 0};
    style.background = {0, 0, 0};
    EditBox log(window, "编辑框1", 10, 45, 453, 248, style);
    EditBox plain(window, "编辑框2", 10, 10, 100, 25);
    HDC dc = CreateCompatibleDC(nullptr);
    const auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(hwnd_of(window), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(hwnd_of(log, window))));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 255, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(0, 0, 0));
    LOGBRUSH painted{};
    GetObjectW(brush, sizeof painted, &painted);
    EXPECT_EQ(painted.lbColor, RGB(0, 0, 0));
    // Other boxes keep the system's colours.
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageW(hwnd_of(window), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(hwnd_of(plain, window)));
    EXPECT_NE(GetTextColor(dc), RGB(0, 255, 0));
    DeleteDC(dc);
}

// While a settings window is open the main window takes no input, and takes it again
// once the settings window is closed; a message box keeps every window out.
TEST(Win32Toolkit, ModalWindowsAndMessageBoxesKeepTheMainWindowOut) {
    Window main("main", 50, 50, 480, 334);
    main.show_as_main();
    Window settings("settings", 60, 60, 337, 160);
    bool main_enabled_while_open = true;
    bool main_enabled_under_box = true;
    Timer later("稍后");
    int step = 0;
    later.on_tick([&] {
        if (step++ == 0) {
            main_enabled_while_open = IsWindowEnabled(hwnd_of(main)) != FALSE;
            later.set_period(0);
            settings.close();
        }
    });
    later.set_period(50);
    settings.run_modal();
    EXPECT_FALSE(main_enabled_while_open);
    EXPECT_TRUE(IsWindowEnabled(hwnd_of(main)));
    EXPECT_FALSE(settings.is_visible());

    Timer answer("回答");
    answer.on_tick([&] {
        answer.set_period(0);
        main_enabled_under_box = IsWindowEnabled(hwnd_of(main)) != FALSE;
        answer_message_box(MessageBoxAnswer::ok_button);
    });
    answer.set_period(50);
    message_box("保存成功");
    EXPECT_FALSE(main_enabled_under_box);
    EXPECT_TRUE(IsWindowEnabled(hwnd_of(main)));
    main.hide();
}

}  // namespace
