// The toolkit over USER32 and COMCTL32: one top-level window per Window, standard controls
// as its children. Layouts are designed at 96 dots per inch and scaled to the display.
#include "platform/toolkit.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/events.h"
#include "platform/transfer_abort.h"
#include "platform/win32/gui_shared.h"
#include "platform/win32/window_registry.h"

namespace {

// Class name registered once by register_window_class; state_of tells this toolkit's windows from
// others by the class atom.
constexpr wchar_t kWindowClass[] = L"DdnsWindow";
// Zero until the class is registered; register_window_class checks it so registration happens
// once.
ATOM g_window_class = 0;
// No minimize box here: show_as_main adds one for the main window only. WS_CLIPCHILDREN keeps the
// parent's painting off its controls.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Lets dialog-style keyboard navigation such as Tab reach into the child controls.
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
// Every live Window's state, added by the constructor and removed by the destructor; run_modal
// searches it for the main window and is_toolkit_window for a handle.
std::vector<WindowState*>& all_windows() {
    static std::vector<WindowState*> windows;
    return windows;
}

// When set, run_modal hands the window to this hook instead of running its own message loop.
ModalHook& modal_hook() {
    static ModalHook hook;
    return hook;
}

// The toolkit's opaque widget pointers are window handles.
HWND hwnd_of(void* widget) {
    return static_cast<HWND>(widget);
}

COLORREF colorref(const Colour& c) {
    return RGB(c.red, c.green, c.blue);
}

// The program's texts use CR LF; a lone LF would show as nothing in a control.
Text with_crlf(const Text& text) {
    // Every CR LF is first reduced to LF so none is doubled: "a\r\nb" and "a\nb" both become
    // "a\r\nb".
    return replace_text(replace_text(text, "\r\n", "\n"), "\n", "\r\n");
}

// The outer rectangle whose client area is the layout's, at the window's scale.
void place_window(WindowState& state, bool move) {
    // design holds left, top, width and height (not a right and bottom corner); the frame
    // constants are taken off the width and height to give the client size at 96 dpi, then scaled.
    RECT outer{0, 0, scaled(state.design.right - kFrameWidth, state.dpi),
               scaled(state.design.bottom - kFrameHeight, state.dpi)};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(state.hwnd, GWL_STYLE));
    const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(state.hwnd, GWL_EXSTYLE));
    // Grows the client rectangle by the caption, borders and frame this style has at this DPI,
    // giving the outer size to pass to SetWindowPos.
    AdjustWindowRectExForDpi(&outer, style, FALSE, ex_style, state.dpi);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // After a DPI change Windows has already chosen the position, so only the size is set.
    if (!move) {
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(state.hwnd, nullptr, scaled(state.design.left, state.dpi),
                 scaled(state.design.top, state.dpi), outer.right - outer.left,
                 outer.bottom - outer.top, flags);
}

// A list view keeps 6 pixels each side of a title and of a cell's text.
constexpr int kListMargins = 12;

// Selects the font into a DC of the window, measures one line, then restores the previous font
// before releasing the DC.
int text_width(HWND hwnd, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return static_cast<int>(size.cx);
}

// A list view's column titles are drawn by a separate header control, whose handle this returns.
HWND header_of(HWND list_view) {
    return reinterpret_cast<HWND>(SendMessageW(list_view, LVM_GETHEADER, 0, 0));
}

// A title wider than its column (a Latin word in a narrow one) would end in "...": the
// titles take a smaller size of the message font then, as a label does.
void fit_header_titles(const Child& list, UINT dpi) {
    HWND header = header_of(list.hwnd);
    if (header == nullptr || list.column_titles.empty()) {
        return;
    }
    // Each fit starts again from the full message font, so titles can grow back when columns get
    // wider.
    HFONT chosen = message_font(dpi);
    LOGFONTW wanted{};
    GetObjectW(chosen, sizeof wanted, &wanted);
    // At most four size steps, each one unit smaller than the last.
    for (int step = 0; step < 4; ++step) {
        bool fits = true;
        for (std::size_t i = 0; i < list.column_titles.size(); ++i) {
            // A single title that does not fit, with its margins, inside its scaled column keeps
            // fits false for the whole pass.
            fits = fits &&
                   text_width(header, chosen, list.column_titles[i]) + scaled(kListMargins, dpi) <=
                       scaled(list.column_widths[i], dpi);
        }
        // A height of zero cannot be stepped further, so the loop stops there too.
        if (fits || wanted.lfHeight == 0) {
            break;
        }
        // Negative heights are character heights and positive ones cell heights; either way the
        // size shrinks by one. Example: -12 becomes -11.
        wanted.lfHeight += wanted.lfHeight < 0 ? 1 : -1;
        chosen = smaller_message_font(wanted);
    }
    // The last font tried is used even when some title is still too wide.
    SendMessageW(header, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
}

void place_child(const Child& child, UINT dpi) {
    // Position and size are both scaled from design, whose right and bottom fields carry the width
    // and height.
    SetWindowPos(child.hwnd, nullptr, scaled(child.design.left, dpi), scaled(child.design.top, dpi),
                 scaled(child.design.right, dpi), scaled(child.design.bottom, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Passing TRUE makes the control redraw with the new font at once.
    SendMessageW(child.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(message_font(dpi)), TRUE);
    // Column widths are kept in design units and rescaled here; only list views have any.
    for (std::size_t i = 0; i < child.column_widths.size(); ++i) {
        SendMessageW(child.hwnd, LVM_SETCOLUMNWIDTH, i, scaled(child.column_widths[i], dpi));
    }
    // Run after the column widths are scaled, since the fit compares titles against them.
    fit_header_titles(child, dpi);
}

// A control overlapped by one made after it to its right (a radio button's caption box
// running under the edit box beside it) ends where that one begins, so the later one shows
// whole, as it does where later controls are drawn on top. Control::geometry still gives
// the rectangle the layout asked for.
void give_way_to_later_controls(WindowState& state) {
    // Compares every control with each one made after it; rerun after each new control and after a
    // DPI change.
    for (std::size_t i = 0; i < state.children.size(); ++i) {
        const RECT& mine = state.children[i]->design;
        // Starts at the layout width and shrinks to the nearest left edge of a later overlapping
        // control.
        int width = mine.right;
        for (std::size_t j = i + 1; j < state.children.size(); ++j) {
            const RECT& later = state.children[j]->design;
            // Vertical overlap using top plus height. Example: mine spans rows 10 to 30, the later
            // one 25 to 45: 25 < 30 and 10 < 45, so they share rows.
            const bool same_rows =
                later.top < mine.top + mine.bottom && mine.top < later.top + later.bottom;
            // Only a later control whose left edge lies strictly inside mine counts. Example: mine
            // at left 10, width 200, a later one at left 120: width becomes 110.
            if (same_rows && later.left > mine.left && later.left < mine.left + width) {
                width = later.left - mine.left;
            }
        }
        // Controls that overlap nothing keep the size place_child gave them.
        if (width != mine.right) {
            SetWindowPos(state.children[i]->hwnd, nullptr, 0, 0, scaled(width, state.dpi),
                         scaled(mine.bottom, state.dpi),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

// A label whose text is wider than its box (a longer translation, a wider font than the
// layout was made for) takes a smaller size of the message font rather than losing its end.
void fit_label_text(const Child& label, UINT dpi) {
    // The fit starts from the full message font each time the text or the DPI changes.
    HFONT font = message_font(dpi);
    const std::wstring text = window_text(label.hwnd);
    // The room is the label's layout width at this DPI; only the width decides the font.
    const int room = scaled(label.design.right, dpi);
    HDC dc = GetDC(label.hwnd);
    LOGFONTW wanted{};
    GetObjectW(font, sizeof wanted, &wanted);
    HFONT chosen = font;
    for (int step = 0; step < 4; ++step) {
        HGDIOBJ old = SelectObject(dc, chosen);
        RECT need{0, 0, 0, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need,
                  DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, old);
        // Stops at the first font whose measured width fits, or when the height can shrink no
        // further; the stepping matches fit_header_titles.
        if (need.right <= room || wanted.lfHeight == 0) {
            break;
        }
        wanted.lfHeight += wanted.lfHeight < 0 ? 1 : -1;
        chosen = smaller_message_font(wanted);
    }
    ReleaseDC(label.hwnd, dc);
    // The chosen font is set even when it is the full one, replacing any smaller font from an
    // earlier text.
    SendMessageW(label.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
}

// The lines of a multi-line label are drawn closer than the font's line spacing where the
// label's box (as far as the window shows it) is too short for them at that spacing (the
// layouts were made for lines kLinePixels apart, a CJK font's may be taller). The last
// line then ends at the bottom of what is shown.
int label_line_advance(HWND label, int lines, int line_height) {
    RECT box;
    GetClientRect(label, &box);
    HWND parent = GetParent(label);
    RECT shown;
    GetClientRect(parent, &shown);
    // Converts the parent's client rectangle into the label's coordinates, so its bottom is where
    // the window stops showing the label.
    MapWindowPoints(parent, label, reinterpret_cast<POINT*>(&shown), 2);
    // The lower of the label's own bottom and the visible bottom is the space the lines must fit
    // in.
    const int bottom = static_cast<int>(std::min(box.bottom, shown.bottom));
    if (lines > 1 && lines * line_height > bottom) {
        // Example: 3 lines of height 16 in 40 pixels: 48 > 40, so the advance is (40 - 16) / 2 =
        // 12 and the last line, starting at 24, ends at 40. The advance never drops below 1.
        return std::max((bottom - line_height) / (lines - 1), 1);
    }
    return line_height;
}

void draw_label(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    HWND parent = GetParent(item.hwndItem);
    // Asks the parent for the background brush as a standard static control would, so a parent's
    // colouring also applies to owner-drawn labels.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(item.hwndItem)));
    // Falls back to the dialog face colour when the parent gives no brush.
    FillRect(dc, &item.rcItem, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
    auto font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // A disabled label is drawn in the system's grey text colour.
    SetTextColor(dc, GetSysColor(IsWindowEnabled(item.hwndItem) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const std::wstring text = window_text(item.hwndItem);
    // The line count is the number of CR LF pairs plus one, as label_line_advance needs.
    int lines = 1;
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos;
         at = text.find(L"\r\n", at + 2)) {
        ++lines;
    }
    const int advance =
        label_line_advance(item.hwndItem, lines, static_cast<int>(metrics.tmHeight));
    RECT line = item.rcItem;
    // The <= test gives a trailing CR LF its own empty last line, matching the count above; after
    // the last line start passes the end and the loop stops.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        DrawTextW(dc, text.c_str() + start, static_cast<int>(end - start), &line,
                  DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_NOCLIP);
        // Each line moves down by the advance, which may be less than the font height.
        line.top += advance;
        start = end + 2;
    }
    SelectObject(dc, old);
}

// The radios are BS_RADIOBUTTON, not the automatic kind, so checks are set here; all radios in one
// window behave as a single group.
void select_radio(WindowState& state, HWND chosen) {
    for (auto& child : state.children) {
        if (child->kind == Kind::radio) {
            SendMessageW(child->hwnd, BM_SETCHECK,
                         child->hwnd == chosen ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void run_click(Child& child) {
    if (child.on_click) {
        // The handler is copied before it runs, so it stays alive even if it assigns a new
        // on_click to this control.
        const std::function<void()> handler = child.on_click;
        handler();
    }
}

// The close box, Alt+F4, Escape in a settings window and Window::close all end here.
void close_window(WindowState& state) {
    // Closing a window while it waits on the network is the user's cancel.
    if (transfer_under_way()) {
        request_transfer_abort();
    }
    // run_modal's loop ends once modal_open turns false.
    if (state.modal_open) {
        state.modal_open = false;
        // Before hiding, or Windows activates another program's window.
        if (state.owner != nullptr) {
            EnableWindow(state.owner, TRUE);
        }
    }
    // The window is only hidden; the Window destructor is what destroys it.
    ShowWindow(state.hwnd, SW_HIDE);
    if (state.is_main) {
        // Hiding the main window ends the main loop with code 0.
        quit_main_loop(0);
    }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // lpCreateParams carries the WindowState pointer passed to CreateWindowExW; storing it here
    // lets state_of find it from this message on.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    WindowState* state = state_of(hwnd);
    // Messages that arrive before WM_NCCREATE, or after the destructor clears the pointer, go
    // straight to the default procedure.
    if (state == nullptr) {
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    switch (message) {
        case WM_COMMAND: {
            // An lparam of zero means the command came from no control, such as a keyboard
            // command.
            if (lparam == 0) {
                // Escape closes a settings window; the main window closes only by its box.
                if (LOWORD(wparam) == IDCANCEL && !state->is_main) {
                    close_window(*state);
                }
                return 0;
            }
            Child* child = child_of(reinterpret_cast<HWND>(lparam));
            // Only click notifications from buttons and radios run handlers; other notifications
            // are ignored.
            if (child != nullptr && HIWORD(wparam) == BN_CLICKED &&
                (child->kind == Kind::button || child->kind == Kind::radio)) {
                if (child->kind == Kind::radio) {
                    select_radio(*state, child->hwnd);
                }
                run_click(*child);
            }
            return 0;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            Child* child = child_of(reinterpret_cast<HWND>(lparam));
            // Returning the child's brush paints its background; children without custom colours
            // get the default painting.
            if (child != nullptr && child->coloured) {
                HDC dc = reinterpret_cast<HDC>(wparam);
                SetTextColor(dc, child->text_colour);
                SetBkColor(dc, child->background);
                // The brush belongs to the child and is deleted in the Window destructor.
                return reinterpret_cast<LRESULT>(child->brush);
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            Child* child = child_of(item->hwndItem);
            // Only owner-drawn labels are painted here; other items get the default handling.
            if (child != nullptr && child->kind == Kind::label) {
                draw_label(*item);
                return TRUE;
            }
            break;
        }
        case WM_SETCURSOR:
            // While busy_cursor gives a cursor it replaces the class arrow over the whole window
            // and its controls.
            if (HCURSOR cursor = busy_cursor()) {
                SetCursor(cursor);
                return TRUE;
            }
            break;
        case WM_CLOSE:
            close_window(*state);
            return 0;
        case WM_SIZE:
            // Acting inside the change (hiding the window into the tray) is too early.
            if (wparam == SIZE_MINIMIZED) {
                PostMessageW(hwnd, kMinimizedMessage, 0, 0);
            }
            break;
        case kMinimizedMessage:
            // IsIconic checks again, since the window may have been restored before the posted
            // message arrived.
            if (state->on_minimize && IsIconic(hwnd)) {
                // Copied before running, as in run_click.
                const std::function<void()> handler = state->on_minimize;
                handler();
            }
            return 0;
        case WM_DPICHANGED: {
            // The new DPI is in the high word; x and y DPI are equal.
            state->dpi = HIWORD(wparam);
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            // Only the suggested position is taken; place_window then sets the size from the
            // layout, so the client area keeps its designed proportions.
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
            place_window(*state, false);
            for (auto& child : state->children) {
                place_child(*child, state->dpi);
                if (child->kind == Kind::label) {
                    // Labels are refitted after place_child has reset them to the full message
                    // font.
                    fit_label_text(*child, state->dpi);
                }
            }
            // Runs last, since place_child has given every control its full layout width again.
            give_way_to_later_controls(*state);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void register_window_class() {
    // Registered once per process; every later Window reuses the class.
    if (g_window_class != 0) {
        return;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kWindowClass;
    // The program's icon is resource 1 of ddns.exe; test programs have none.
    wc.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    // Zero on failure, which leaves the next Window to try registering again.
    g_window_class = RegisterClassExW(&wc);
}

WindowState& window_state(Window& window) {
    // Requires a window of this class whose state pointer is set.
    return *state_of(hwnd_of(window.native()));
}

HWND make_child(Window& window, Kind kind, const wchar_t* window_class, const Text& text,
                DWORD style, DWORD ex_style, int x, int y, int width, int height) {
    WindowState& state = window_state(window);
    // Each control gets the next id, passed as its menu identifier.
    const int id = state.next_id++;
    // Created at 0,0 with no size; place_child sets the scaled position and size next.
    HWND hwnd = CreateWindowExW(ex_style, window_class, to_wide(with_crlf(text)).c_str(),
                                WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, state.hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    auto child = std::make_unique<Child>();
    child->hwnd = hwnd;
    child->kind = kind;
    // Width and height are stored in the right and bottom fields, as everywhere in design.
    child->design = RECT{x, y, width, height};
    place_child(*child, state.dpi);
    if (kind == Kind::label) {
        fit_label_text(*child, state.dpi);
    }
    // Added before give_way_to_later_controls so the new control counts as later than every
    // earlier one.
    state.children.push_back(std::move(child));
    give_way_to_later_controls(state);
    return hwnd;
}

Child& child(void* widget) {
    // Requires a widget made by make_child in a toolkit window; child_of returns null otherwise.
    return *child_of(hwnd_of(widget));
}

}  // namespace

WindowState* state_of(HWND hwnd) {
    // Windows of other classes keep their own things there.
    if (hwnd == nullptr || GetClassLongPtrW(hwnd, GCW_ATOM) != g_window_class) {
        return nullptr;
    }
    // Null while the window is being created before WM_NCCREATE, and after the destructor clears
    // it.
    return reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

Child* child_of(HWND control) {
    // A linear search through the parent's children.
    WindowState* state = state_of(GetParent(control));
    if (state == nullptr) {
        return nullptr;
    }
    for (auto& child : state->children) {
        if (child->hwnd == control) {
            return child.get();
        }
    }
    return nullptr;
}

bool is_toolkit_window(HWND hwnd) {
    // A linear search; true only for the top-level windows, not their controls.
    for (WindowState* state : all_windows()) {
        if (state->hwnd == hwnd) {
            return true;
        }
    }
    return false;
}

struct Window::Impl {
    // Kept inside the heap-allocated Impl, so the address stored in the window and in all_windows
    // stays valid for the Window's lifetime.
    WindowState state;
    // Controls add themselves in their constructor and remove themselves in their destructor; the
    // list does not own them.
    std::vector<Control*> controls;
};

Window::Window(const Text& caption, int x, int y, int width, int height)
    : impl_(std::make_unique<Impl>()) {
    start_toolkit();
    register_window_class();
    WindowState& state = impl_->state;
    state.design = RECT{x, y, width, height};
    // Created with no size at the default position; &state reaches WM_NCCREATE, and place_window
    // then sets the real size and position.
    state.hwnd = CreateWindowExW(kWindowExStyle, kWindowClass, to_wide(caption).c_str(),
                                 kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), &state);
    // The DPI of the monitor the new window was placed on.
    state.dpi = dpi_of(state.hwnd);
    // move is true so the layout's left and top are used.
    place_window(state, true);
    all_windows().push_back(&state);
}

Window::~Window() {
    WindowState& state = impl_->state;
    // Removed first so is_toolkit_window and run_modal stop seeing this window.
    std::erase(all_windows(), &state);
    for (auto& child : state.children) {
        // Each control is dropped from the let-through set before its handle is destroyed.
        forget_let_through(child->hwnd);
    }
    // An owner disabled by run_modal is enabled again if the window goes while still modal.
    if (state.modal_open && state.owner != nullptr) {
        EnableWindow(state.owner, TRUE);
    }
    // Cleared before DestroyWindow so messages sent during destruction reach the default procedure
    // and not a dying state.
    SetWindowLongPtrW(state.hwnd, GWLP_USERDATA, 0);
    DestroyWindow(state.hwnd);
    // The brushes are deleted only after the controls that paint with them are gone.
    for (auto& child : state.children) {
        if (child->brush != nullptr) {
            DeleteObject(child->brush);
        }
    }
}

Text Window::caption() const {
    return from_wide(window_text(impl_->state.hwnd));
}

void Window::show_as_main() {
    show_as_main(MainWindowStart::shown);
}

void Window::show_as_main(MainWindowStart start) {
    WindowState& state = impl_->state;
    state.is_main = true;
    // Only the main window gets a minimize box; SWP_FRAMECHANGED makes the style change take
    // effect.
    SetWindowLongPtrW(state.hwnd, GWL_STYLE,
                      GetWindowLongPtrW(state.hwnd, GWL_STYLE) | WS_MINIMIZEBOX);
    SetWindowPos(state.hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // Focus rectangles and underlined access keys start hidden here too, as in run_modal.
    SendMessageW(state.hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL),
                 0);
    switch (start) {
        case MainWindowStart::shown:
            ShowWindow(state.hwnd, SW_SHOW);
            UpdateWindow(state.hwnd);
            break;
        case MainWindowStart::minimized:
            // Shown minimized without taking activation; the WM_SIZE it causes posts
            // kMinimizedMessage, which runs on_minimize.
            ShowWindow(state.hwnd, SW_SHOWMINNOACTIVE);
            break;
        case MainWindowStart::hidden:
            // The window is created but stays hidden.
            break;
    }
}

void Window::run_modal() {
    // When a hook is set it replaces the whole modal run.
    if (modal_hook()) {
        modal_hook()(*this);
        return;
    }
    WindowState& state = impl_->state;
    // The main window is the owner: the settings window stays above it, and it takes no
    // input until the settings window closes.
    HWND owner = nullptr;
    // The last visible main window other than this one becomes the owner.
    for (WindowState* other : all_windows()) {
        if (other->is_main && other != &state && IsWindowVisible(other->hwnd)) {
            owner = other->hwnd;
        }
    }
    if (owner == nullptr) {
        // Without a main window, the window active in this thread owns it.
        owner = GetActiveWindow();
    }
    // A window never becomes its own owner.
    state.owner = owner != state.hwnd ? owner : nullptr;
    if (state.owner != nullptr) {
        // For a top-level window GWLP_HWNDPARENT sets the owner, not a parent.
        SetWindowLongPtrW(state.hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(state.owner));
        EnableWindow(state.owner, FALSE);
    }
    state.modal_open = true;
    // Focus rectangles and underlined keys appear once the keyboard is used.
    SendMessageW(state.hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL),
                 0);
    ShowWindow(state.hwnd, SW_SHOW);
    SetForegroundWindow(state.hwnd);
    // The first tab stop gets the focus.
    if (HWND first = GetNextDlgTabItem(state.hwnd, nullptr, FALSE)) {
        SetFocus(first);
    }
    MSG msg;
    while (state.modal_open) {
        // GetMessageW gives 0 for WM_QUIT and -1 on an error.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) {
                // WM_QUIT is posted again so the outer main loop also sees it and ends.
                PostQuitMessage(static_cast<int>(msg.wParam));
            }
            break;
        }
        dispatch_message(msg);
    }
    // Left by quit or error with the window still open: it is closed so the owner is enabled
    // again.
    if (state.modal_open) {
        close_window(state);
    }
    if (state.owner != nullptr) {
        // The owner was disabled while modal, so activation is handed back to it explicitly.
        SetForegroundWindow(state.owner);
        SetActiveWindow(state.owner);
    }
}

void Window::close() {
    // Takes the same path as the close box: WM_CLOSE reaches close_window.
    SendMessageW(impl_->state.hwnd, WM_CLOSE, 0, 0);
}

bool Window::is_visible() const {
    return IsWindowVisible(impl_->state.hwnd) != FALSE;
}

void Window::client_size(int& width, int& height) const {
    // The designed client size in design units, not a size measured from the window.
    width = impl_->state.design.right - kFrameWidth;
    height = impl_->state.design.bottom - kFrameHeight;
}

void* Window::native() const {
    return impl_->state.hwnd;
}

const std::vector<Control*>& Window::controls() const {
    return impl_->controls;
}

Control* Window::control(const Text& name) const {
    for (Control* c : impl_->controls) {
        // The first control with that name; null when none matches.
        if (c->name() == name) {
            return c;
        }
    }
    return nullptr;
}

void Window::add_control(Control* control) {
    impl_->controls.push_back(control);
}

void Window::remove_control(Control* control) {
    std::erase(impl_->controls, control);
}

void set_modal_hook(ModalHook hook) {
    modal_hook() = std::move(hook);
}

Control::Control(Window& window, const Text& name, void* widget)
    : window_(&window), name_(name), widget_(widget) {
    window.add_control(this);
}

Control::~Control() {
    // The window must outlive its controls.
    window_->remove_control(this);
}

bool Control::is_enabled() const {
    return IsWindowEnabled(hwnd_of(widget_)) != FALSE;
}

void Control::set_enabled(bool enabled) {
    EnableWindow(hwnd_of(widget_), enabled ? TRUE : FALSE);
}

void Control::geometry(int& x, int& y, int& width, int& height) const {
    HWND hwnd = hwnd_of(widget_);
    RECT r;
    GetWindowRect(hwnd, &r);
    // Screen coordinates become the parent's client coordinates; the RECT is passed as two POINTs.
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    const UINT dpi = dpi_of(hwnd);
    // unscaled converts pixels at this DPI back to design units.
    x = unscaled(r.left, dpi);
    y = unscaled(r.top, dpi);
    // The layout's width, also where the control gives way to a later one.
    width =
        std::max(unscaled(r.right - r.left, dpi), static_cast<int>(child(widget_).design.right));
    height = unscaled(r.bottom - r.top, dpi);
}

namespace {

// The ink of a text in a font: where it begins after the first glyph's left bearing, and
// its width without the blank after the last glyph (a full-width colon's right half).
struct Ink {
    // Left bearing, in pixels, of the line that starts furthest left.
    int first = 0;
    // Ink width, in pixels, of the widest line.
    int width = 0;
    // Font height (tmHeight) in pixels, one line's worth.
    int height = 0;
};

// Measures in the window's current font; empty text gives all zeros.
Ink ink_of(HWND hwnd, const std::wstring& text) {
    Ink ink;
    if (text.empty()) {
        return ink;
    }
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    ink.height = metrics.tmHeight;
    std::size_t start = 0;
    // Lines split on CR LF as in draw_label, a trailing CR LF adding an empty line.
    while (start <= text.size()) {
        std::size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        const std::wstring line = text.substr(start, end - start);
        SIZE size{};
        GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
        ABC first{}, last{};
        // Empty lines, or fonts for which GetCharABCWidthsW fails (it needs TrueType), count no
        // bearings.
        const bool bearings = !line.empty() &&
                              GetCharABCWidthsW(dc, line.front(), line.front(), &first) &&
                              GetCharABCWidthsW(dc, line.back(), line.back(), &last);
        // Negative bearings count as zero. Example: extent 100, A of 2, C of 3 gives first 2 and
        // width 95.
        const int lead = bearings ? std::max(first.abcA, 0) : 0;
        const int trail = bearings ? std::max(last.abcC, 0) : 0;
        // The first line sets first; later lines only lower it.
        if (start == 0 || lead < ink.first) {
            ink.first = lead;
        }
        // The widest line's ink wins.
        ink.width = std::max(ink.width, static_cast<int>(size.cx) - lead - trail);
        start = end + 2;
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return ink;
}

}  // namespace

TextExtent Control::text_extent() const {
    HWND hwnd = hwnd_of(widget_);
    const UINT dpi = dpi_of(hwnd);
    const Child& c = child(widget_);
    TextExtent extent;
    // Kinds other than buttons, radios and labels get an empty extent.
    if (c.kind != Kind::button && c.kind != Kind::radio && c.kind != Kind::label) {
        return extent;
    }
    const Ink ink = ink_of(hwnd, window_text(hwnd));
    if (c.kind == Kind::radio) {
        // The circle, then the caption a few pixels after it.
        extent.x = unscaled(GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) +
                                GetSystemMetricsForDpi(SM_CXEDGE, dpi) + ink.first,
                            dpi);
        extent.width = unscaled(ink.width, dpi);
        extent.height = unscaled(ink.height, dpi);
    } else if (c.kind == Kind::button) {
        // The caption is centred inside the bevel and its focus rectangle.
        const int frame = 2 * (GetSystemMetricsForDpi(SM_CXEDGE, dpi) + 1);
        extent.width = unscaled(ink.width + frame, dpi);
        // Centred within the layout width, in design units.
        extent.x = (c.design.right - extent.width) / 2;
        extent.height = unscaled(ink.height + frame, dpi);
    } else {
        int lines = 1;
        const std::wstring text = window_text(hwnd);
        for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos;
             at = text.find(L"\r\n", at + 2)) {
            ++lines;
        }
        extent.x = unscaled(ink.first, dpi);
        extent.width = unscaled(ink.width, dpi);
        // All advances between lines plus one full line height, matching draw_label. Example: 3
        // lines, advance 12, height 16 give 40 pixels before unscaling.
        extent.height =
            unscaled(label_line_advance(hwnd, lines, ink.height) * (lines - 1) + ink.height, dpi);
    }
    return extent;
}

void Control::let_through_while_busy() {
    let_input_through_while_busy(widget_);
}

void Control::post_user_click(MouseButton button, bool release_inside) {
    HWND hwnd = hwnd_of(widget_);
    RECT r;
    GetClientRect(hwnd, &r);
    // The centre of the control in client coordinates.
    const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
    // A point outside the control, so the release happens off it as when a user drags away before
    // letting go.
    const LPARAM off = MAKELPARAM(-20, -20);
    const bool left = button == MouseButton::left;
    PostMessageW(hwnd, left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, left ? MK_LBUTTON : MK_RBUTTON,
                 centre);
    // Posted rather than sent, so the click takes effect only when the message loop runs.
    PostMessageW(hwnd, left ? WM_LBUTTONUP : WM_RBUTTONUP, 0, release_inside ? centre : off);
}

void Control::post_user_typing(const WideText& typed) {
    for (char16_t unit : typed) {
        // One WM_CHAR per UTF-16 unit, so a surrogate pair arrives as two messages; lparam 1 is a
        // repeat count of one.
        PostMessageW(hwnd_of(widget_), WM_CHAR, unit, 1);
    }
}

Button::Button(Window& window, const Text& name, const Text& caption, int x, int y, int width,
               int height)
    : Control(window, name,
              make_child(window, Kind::button, L"BUTTON", caption, BS_PUSHBUTTON | WS_TABSTOP, 0, x,
                         y, width, height)) {}

Text Button::caption() const {
    return from_wide(window_text(hwnd_of(widget_)));
}

void Button::on_click(std::function<void()> handler) {
    // Stored in the Child so window_proc finds it from the control's handle.
    child(widget_).on_click = std::move(handler);
}

void Button::click() {
    // A programmatic click does nothing on a disabled button, as a user's click would.
    if (is_enabled()) {
        run_click(child(widget_));
    }
}

RadioButton::RadioButton(Window& window, const Text& name, const Text& caption, int x, int y,
                         int width, int height)
    : Control(window, name,
              make_child(window, Kind::radio, L"BUTTON", caption, BS_RADIOBUTTON | WS_TABSTOP, 0, x,
                         y, width, height)) {}

Text RadioButton::caption() const {
    return from_wide(window_text(hwnd_of(widget_)));
}

bool RadioButton::is_selected() const {
    return SendMessageW(hwnd_of(widget_), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void RadioButton::set_selected(bool selected) {
    HWND hwnd = hwnd_of(widget_);
    if (selected) {
        // Selecting unchecks every other radio in the same window.
        select_radio(*state_of(GetParent(hwnd)), hwnd);
    } else {
        SendMessageW(hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void RadioButton::on_click(std::function<void()> handler) {
    child(widget_).on_click = std::move(handler);
}

void RadioButton::click() {
    if (is_enabled()) {
        // The selection changes before the handler runs, so the handler sees it.
        set_selected(true);
        run_click(child(widget_));
    }
}

Label::Label(Window& window, const Text& name, const Text& text, int x, int y, int width,
             int height)
    : Control(
          window, name,
          make_child(window, Kind::label, L"STATIC", text, SS_OWNERDRAW, 0, x, y, width, height)) {}

Text Label::text() const {
    return from_wide(window_text(hwnd_of(widget_)));
}

void Label::set_text(const Text& text) {
    HWND hwnd = hwnd_of(widget_);
    // The new text gets CR LF line ends, a refitted font and a full redraw.
    SetWindowTextW(hwnd, to_wide(with_crlf(text)).c_str());
    fit_label_text(child(widget_), dpi_of(hwnd));
    InvalidateRect(hwnd, nullptr, TRUE);
}

namespace {

DWORD edit_style(const EditBoxStyle& style) {
    DWORD bits = WS_TABSTOP;
    if (style.read_only) {
        bits |= ES_READONLY;
    }
    if (!style.multi_line) {
        // A single-line box scrolls sideways; the multi-line options are ignored.
        return bits | ES_AUTOHSCROLL;
    }
    // ES_NOHIDESEL keeps the selection shown while the box lacks focus.
    bits |= ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
    // Without wrapping, long lines scroll sideways instead of breaking.
    if (!style.wrap_lines) {
        bits |= ES_AUTOHSCROLL;
    }
    if (style.vertical_scroll_bar) {
        bits |= WS_VSCROLL;
    }
    return bits;
}

HWND make_edit_box(Window& window, int x, int y, int width, int height, const EditBoxStyle& style) {
    HWND hwnd = make_child(window, Kind::edit, L"EDIT", "", edit_style(style), WS_EX_CLIENTEDGE, x,
                           y, width, height);
    // Without this an edit box holds 32767 characters; the log grows far beyond.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    Child& c = *child_of(hwnd);
    c.multi_line = style.multi_line;
    // A negative bound becomes 0, which means no bound; single-line boxes are never trimmed.
    c.max_lines = style.multi_line ? std::max(style.max_lines, 0) : 0;
    if (style.custom_colours) {
        c.coloured = true;
        c.text_colour = colorref(style.text_colour);
        c.background = colorref(style.background);
        // The brush belongs to the child and is deleted in the Window destructor.
        c.brush = CreateSolidBrush(c.background);
    }
    return hwnd;
}

// Counts CR LF pairs only; a lone LF is not counted.
int count_line_ends(const std::wstring& text) {
    int count = 0;
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos;
         at = text.find(L"\r\n", at + 2)) {
        ++count;
    }
    return count;
}

// Drops the oldest lines beyond the box's bound. The box's own line count is of wrapped
// lines, never fewer than the text's: the text is read only when that count is over.
void drop_oldest_lines(HWND hwnd, int max_lines) {
    if (max_lines <= 0 || SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0) <= max_lines) {
        return;
    }
    const std::wstring text = window_text(hwnd);
    // Example: 12 text lines (11 CR LF) with a bound of 10 give an excess of 2, so everything up
    // to and including the second CR LF is cut.
    int excess = count_line_ends(text) + 1 - max_lines;
    if (excess <= 0) {
        return;
    }
    std::size_t cut = 0;
    while (excess-- > 0) {
        // Each step moves past one more CR LF; since the excess never exceeds the pairs found,
        // every find succeeds.
        cut = text.find(L"\r\n", cut) + 2;
    }
    // Selecting the head and replacing it with nothing removes only the oldest lines, without
    // resetting the rest of the text.
    SendMessageW(hwnd, EM_SETSEL, 0, static_cast<LPARAM>(cut));
    SendMessageW(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd));
    // The caret goes back to the end, where the next append lands.
    SendMessageW(hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
}

}  // namespace

EditBox::EditBox(Window& window, const Text& name, int x, int y, int width, int height,
                 const EditBoxStyle& style)
    : Control(window, name, make_edit_box(window, x, y, width, height, style)) {}

Text EditBox::text() const {
    return from_wide(window_text(hwnd_of(widget_)));
}

bool EditBox::text_is_gbk() const {
    bool lossless = true;
    // Only the lossless flag from from_wide is kept; the converted text is dropped.
    from_wide(window_text(hwnd_of(widget_)), &lossless);
    return lossless;
}

void EditBox::set_text(const Text& text) {
    HWND hwnd = hwnd_of(widget_);
    const Child& c = child(widget_);
    // Single-line text is passed on without line-end changes.
    SetWindowTextW(hwnd, to_wide(c.multi_line ? with_crlf(text) : text).c_str());
    drop_oldest_lines(hwnd, c.max_lines);
}

void EditBox::append(const Text& text) {
    HWND hwnd = hwnd_of(widget_);
    const Child& c = child(widget_);
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd));
    // The caret is moved to the end so EM_REPLACESEL appends, whatever the user had selected.
    SendMessageW(hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
    const std::wstring wide = to_wide(c.multi_line ? with_crlf(text) : text);
    SendMessageW(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
    drop_oldest_lines(hwnd, c.max_lines);
    // Scrolls to the caret after trimming so the newest line is in view.
    SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
}

int EditBox::line_count() const {
    const Child& c = child(widget_);
    // Counts text lines by CR LF, not the wrapped lines EM_GETLINECOUNT reports.
    return c.multi_line ? count_line_ends(window_text(hwnd_of(widget_))) + 1 : 1;
}

int EditBox::max_lines() const {
    return child(widget_).max_lines;
}

ListBox::ListBox(Window& window, const Text& name, int x, int y, int width, int height)
    : Control(window, name,
              make_child(window, Kind::list_box, L"LISTBOX", "",
                         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                         WS_EX_CLIENTEDGE, x, y, width, height)) {}

void ListBox::clear() {
    SendMessageW(hwnd_of(widget_), LB_RESETCONTENT, 0, 0);
}

void ListBox::add(const Text& item) {
    const std::wstring wide = to_wide(item);
    // The list has no LBS_SORT, so each item is added at the end.
    SendMessageW(hwnd_of(widget_), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

int ListBox::count() const {
    return static_cast<int>(SendMessageW(hwnd_of(widget_), LB_GETCOUNT, 0, 0));
}

Text ListBox::item(int index) const {
    HWND hwnd = hwnd_of(widget_);
    const LRESULT length = SendMessageW(hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // An index out of range gives empty text.
    if (length == LB_ERR) {
        return Text();
    }
    // One extra place for the terminator; the resize to the returned length drops it.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(SendMessageW(hwnd, LB_GETTEXT, static_cast<WPARAM>(index),
                                                      reinterpret_cast<LPARAM>(text.data()))));
    return from_wide(text);
}

int ListBox::row_height() const {
    HWND hwnd = hwnd_of(widget_);
    return unscaled(static_cast<int>(SendMessageW(hwnd, LB_GETITEMHEIGHT, 0, 0)), dpi_of(hwnd));
}

void ListBox::select(int index) {
    SendMessageW(hwnd_of(widget_), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

Text ListBox::selected_text() const {
    const auto index = static_cast<int>(SendMessageW(hwnd_of(widget_), LB_GETCURSEL, 0, 0));
    // With no selection LB_GETCURSEL gives -1, so the text is empty.
    return index < 0 ? Text() : item(index);
}

ListView::ListView(Window& window, const Text& name, int x, int y, int width, int height)
    : Control(window, name,
              make_child(window, Kind::list_view, WC_LISTVIEWW, "",
                         LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                         WS_EX_CLIENTEDGE, x, y, width, height)) {
    // Whole-row selection, double-buffered painting and a tip for cut-off text.
    SendMessageW(hwnd_of(widget_), LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
}

void ListView::add_column(const Text& title, int width) {
    Child& c = child(widget_);
    std::wstring wide = to_wide(title);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    // Inserted at its scaled width; the design width is kept in column_widths so place_child can
    // rescale it after a DPI change.
    column.cx = scaled(width, dpi_of(c.hwnd));
    column.pszText = wide.data();
    // Inserted after every existing column.
    SendMessageW(c.hwnd, LVM_INSERTCOLUMNW, c.column_widths.size(),
                 reinterpret_cast<LPARAM>(&column));
    c.column_widths.push_back(width);
    c.column_titles.push_back(to_wide(title));
    // The title font is fitted again each time a column is added.
    fit_header_titles(c, dpi_of(c.hwnd));
}

int ListView::column_count() const {
    return static_cast<int>(child(widget_).column_widths.size());
}

Text ListView::column_title(int column) const {
    // Titles longer than 255 characters come back cut.
    wchar_t buffer[256] = {};
    LVCOLUMNW query{};
    query.mask = LVCF_TEXT;
    query.pszText = buffer;
    query.cchTextMax = static_cast<int>(std::size(buffer));
    if (!SendMessageW(hwnd_of(widget_), LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                      reinterpret_cast<LPARAM>(&query))) {
        return Text();
    }
    return from_wide(buffer);
}

int ListView::column_width(int column) const {
    HWND hwnd = hwnd_of(widget_);
    return unscaled(
        static_cast<int>(SendMessageW(hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0)),
        dpi_of(hwnd));
}

int ListView::column_title_extent(int column) const {
    HWND hwnd = hwnd_of(widget_);
    HWND header = header_of(hwnd);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0));
    // Measured in the header's current font, which may be the reduced one, plus the margins in
    // design units.
    return unscaled(text_width(header, font, to_wide(column_title(column))), dpi_of(hwnd)) +
           kListMargins;
}

int ListView::cell_extent(const Text& text) const {
    HWND hwnd = hwnd_of(widget_);
    const std::wstring wide = to_wide(text);
    // LVM_GETSTRINGWIDTHW measures in the list's own font.
    return unscaled(static_cast<int>(SendMessageW(hwnd, LVM_GETSTRINGWIDTHW, 0,
                                                  reinterpret_cast<LPARAM>(wide.c_str()))),
                    dpi_of(hwnd)) +
           kListMargins;
}

int ListView::row_height() const {
    HWND hwnd = hwnd_of(widget_);
    // With no rows there is no rectangle to measure, so the height is 0.
    if (row_count() == 0) {
        return 0;
    }
    RECT r{};
    // LVM_GETITEMRECT reads which part to measure from the left field.
    r.left = LVIR_BOUNDS;
    SendMessageW(hwnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    return unscaled(r.bottom - r.top, dpi_of(hwnd));
}

void ListView::clear_rows() {
    SendMessageW(hwnd_of(widget_), LVM_DELETEALLITEMS, 0, 0);
}

int ListView::add_row() {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Inserted after the last row, with empty text.
    item.iItem = row_count();
    item.pszText = const_cast<wchar_t*>(L"");
    return static_cast<int>(
        SendMessageW(hwnd_of(widget_), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

int ListView::row_count() const {
    return static_cast<int>(SendMessageW(hwnd_of(widget_), LVM_GETITEMCOUNT, 0, 0));
}

void ListView::set_cell(int row, int column, const Text& text) {
    // Rows out of range are ignored; the column is not checked here.
    if (row < 0 || row >= row_count()) {
        return;
    }
    std::wstring wide = to_wide(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    SendMessageW(hwnd_of(widget_), LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

Text ListView::cell(int row, int column) const {
    if (row < 0 || row >= row_count()) {
        return Text();
    }
    // The control copies at most the buffer's size and says how much it copied.
    std::wstring text(256, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto copied = static_cast<std::size_t>(
            SendMessageW(hwnd_of(widget_), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&item)));
        // Example: with 256 places, 100 copied gives a 100-character text; 255 copied may mean cut
        // text, so the buffer doubles to 512 and the call repeats.
        if (copied + 1 < text.size()) {
            text.resize(copied);
            return from_wide(text);
        }
        text.resize(text.size() * 2);
    }
}

void ListView::select_row(int row) {
    HWND hwnd = hwnd_of(widget_);
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index -1 applies to every row; state 0 clears selection and focus on all of them.
    SendMessageW(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    // A row out of range leaves no row selected.
    if (row < 0 || row >= row_count()) {
        return;
    }
    LVITEMW chosen{};
    chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&chosen));
    // FALSE asks for the whole row to be made visible.
    SendMessageW(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

int ListView::selected_row() const {
    // Starting from -1 searches from the first row; the result is -1 when no row is selected.
    return static_cast<int>(
        SendMessageW(hwnd_of(widget_), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}
