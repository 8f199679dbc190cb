// What the Win32 toolkit keeps for each of its windows and controls: the layout at 96 dpi
// to scale, the handlers, the colours. Only for src/platform/win32.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Clear of IDOK and IDCANCEL, which the dialog keys send.
constexpr int kFirstControlId = 1000;
// Posted by a window to itself once it has been minimized.
constexpr UINT kMinimizedMessage = WM_APP + 2;

enum class Kind { button, radio, label, edit, list_box, list_view };

struct Child {
    HWND hwnd = nullptr;
    Kind kind = Kind::button;
    RECT design{};  // left, top, width, height at 96 dpi
    std::function<void()> on_click;
    bool multi_line = false;
    int max_lines = 0;
    bool coloured = false;
    COLORREF text_colour = 0;
    COLORREF background = 0;
    HBRUSH brush = nullptr;
    std::vector<int> column_widths;  // at 96 dpi
    std::vector<std::wstring> column_titles;
};

struct WindowState {
    HWND hwnd = nullptr;
    RECT design{};
    UINT dpi = 96;
    bool is_main = false;
    bool modal_open = false;
    HWND owner = nullptr;
    int next_id = kFirstControlId;
    std::vector<std::unique_ptr<Child>> children;
    std::function<void()> on_minimize;
};

// The state of one of the toolkit's windows, or of a control's window; null for others.
WindowState* state_of(HWND window);
Child* child_of(HWND control);
