// What the Win32 toolkit, its message dispatch and its loop share: GBK text as UTF-16 for
// the W functions, the display scale, the message font and the hidden window of timers.
// Only for src/platform/win32.
#pragma once

#include <windows.h>

#include <string>

#include "base/text.h"

// Texts cross into Windows as UTF-16 read from GBK, whatever the ANSI code page is.
std::wstring to_wide(const Text& gbk);
// Characters GBK cannot hold become "?"; `lossless` tells whether any did.
Text from_wide(const std::wstring& wide, bool* lossless = nullptr);
// A window's text, as the control holds it.
std::wstring window_text(HWND hwnd);

// Registers the window classes, the common controls and per-monitor DPI awareness once.
void start_toolkit();

// The windows are designed at 96 dots per inch; `pixels` at the window's `dpi`.
int scaled(int pixels, UINT dpi);
int unscaled(int pixels, UINT dpi);
UINT dpi_of(HWND hwnd);
// The system's message font at that scale (kept for the life of the program).
HFONT message_font(UINT dpi);
// The message font at another height (kept for the life of the program).
HFONT smaller_message_font(const LOGFONTW& font);

// The hidden window that receives the timers' ticks and the loop's wake-ups.
HWND toolkit_message_window();
// Sent to the message window by a console control handler: run the termination handler.
constexpr UINT kStopRequestMessage = WM_APP + 1;

// The program's windows: the main window (closing it ends the loop) and the one that is
// modal now, for keyboard navigation.
bool is_toolkit_window(HWND hwnd);
// Dispatches one message as the loops do (dialog keys for the window it belongs to).
void dispatch_message(MSG& msg);

// The input gate (events_win32.cpp): false when the message is input to drop now. It may
// act on what it lets through (a click on the stop button asks the transfer to abort).
bool admit_message(const MSG& msg);
// A cursor to show over the windows now; null when the windows' own.
HCURSOR busy_cursor();
// The controls of a window that goes away are let through no more.
void forget_let_through(HWND control);
