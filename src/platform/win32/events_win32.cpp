// Message dispatch while busy, the input gate and the message box over USER32.
#include "platform/events.h"

#include <windows.h>

#include <windowsx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/message_sink.h"
#include "platform/transfer_abort.h"
#include "platform/win32/gui_shared.h"

namespace {

int g_transfers = 0;
// A pump handles what is waiting now; the rest waits for the next one.
constexpr int kMostMessagesPerPump = 500;

std::vector<HWND>& let_through() {
    static std::vector<HWND> controls;
    return controls;
}

bool is_mouse(UINT message) {
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

bool is_user_input(UINT message) {
    return is_mouse(message) || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_INPUT ||
           message == WM_IME_CHAR || message == WM_IME_COMPOSITION || message == WM_DROPFILES ||
           message == WM_CONTEXTMENU;
}

bool is_let_through(HWND hwnd) {
    for (HWND h = hwnd; h != nullptr; h = GetParent(h)) {
        if (std::find(let_through().begin(), let_through().end(), h) != let_through().end()) {
            return true;
        }
    }
    return false;
}

// The close and minimise boxes, and Alt+F4, act during a wait: closing is the cancel. A
// window can be moved by its caption too, as a window manager lets one be moved elsewhere.
bool is_window_box(const MSG& msg) {
    if (msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCLBUTTONUP) {
        return msg.wParam == HTCLOSE || msg.wParam == HTMINBUTTON || msg.wParam == HTCAPTION;
    }
    return msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4;
}

HCURSOR wait_cursor() {
    static const HCURSOR cursor = LoadCursorW(nullptr, IDC_WAIT);
    return cursor;
}

// Asks the window under the mouse for its cursor again, as a move of the mouse would.
void refresh_cursor() {
    POINT at;
    if (!GetCursorPos(&at)) {
        return;
    }
    HWND hwnd = WindowFromPoint(at);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (hwnd == nullptr || process != GetCurrentProcessId()) {
        return;
    }
    const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

// `which`: flags of PeekMessage, 0 for every message.
void pump(UINT which) {
    MSG msg;
    for (int n = 0;
         n < kMostMessagesPerPump && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | which); ++n) {
        if (msg.message == WM_QUIT) {
            // For the loop that waits for it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch_message(msg);
    }
}

constexpr UINT kAllButInput = PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE;

}  // namespace

bool admit_message(const MSG& msg) {
    if (g_transfers == 0 || !is_user_input(msg.message)) {
        return true;
    }
    if (is_window_box(msg)) {
        return true;
    }
    if (is_mouse(msg.message) && is_let_through(msg.hwnd)) {
        // Only a release that clicks (left button, still over the control) stops: one
        // dragged off the button clicks nothing, and must not end the wait unseen.
        if (msg.message == WM_LBUTTONUP) {
            RECT r;
            GetClientRect(msg.hwnd, &r);
            const POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            if (PtInRect(&r, at)) {
                request_transfer_abort();
            }
        }
        return true;
    }
    return false;
}

HCURSOR busy_cursor() {
    return g_transfers > 0 ? wait_cursor() : nullptr;
}

void forget_let_through(HWND control) {
    std::erase(let_through(), control);
}

void begin_transfer() {
    if (g_transfers++ == 0) {
        SetCursor(wait_cursor());
    }
}

void end_transfer() {
    if (g_transfers == 0) {
        return;
    }
    if (g_transfers == 1) {
        // Input from the transfer's last moments is still queued: drop it while the gate
        // is up, or it would act on what the transfer just brought (a row just listed).
        pump(0);
    }
    if (--g_transfers == 0) {
        refresh_cursor();
    }
}

bool transfer_under_way() {
    return g_transfers > 0;
}

void let_input_through_while_busy(void* widget) {
    let_through().push_back(static_cast<HWND>(widget));
}

void pump_pending_input() {
    pump(0);
}

void keep_windows_painted() {
    // Outside a transfer (between the probes of a line test) input waits for later.
    pump(g_transfers == 0 ? kAllButInput : 0);
}

void message_box(const Text& text) {
    if (deliver_to_message_sink(text)) {
        return;
    }
    // The box is what the user must answer now, and being task-modal it keeps every other
    // window out: the gate and the busy cursor step aside until it is closed.
    const int transfers = std::exchange(g_transfers, 0);
    if (transfers > 0) {
        refresh_cursor();
    }
    // Without an owner the box hands the keyboard back to no one: the window that had it
    // takes it again.
    HWND active = GetActiveWindow();
    HWND focus = GetFocus();
    MessageBoxW(nullptr, to_wide(text).c_str(), to_wide("信息：").c_str(),
                MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
    if (active != nullptr && IsWindow(active) && IsWindowVisible(active)) {
        SetActiveWindow(active);
        if (focus != nullptr && IsWindow(focus)) {
            SetFocus(focus);
        }
    }
    g_transfers = transfers;
    if (transfers > 0) {
        SetCursor(wait_cursor());
    }
}

namespace {

// A message box is a dialog of the system's class "#32770" with our caption.
HWND shown_message_box() {
    struct Search {
        std::wstring caption;
        HWND found = nullptr;
    } search{to_wide("信息："), nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t name[16] = {};
            GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
            if (IsWindowVisible(hwnd) && std::wstring(name) == L"#32770" &&
                window_text(hwnd) == s->caption) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The static control that holds the text: the one with the most text.
std::wstring message_box_text(HWND box) {
    std::wstring longest;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        GetClassNameW(child, name, static_cast<int>(std::size(name)));
        if (_wcsicmp(name, L"Static") == 0) {
            std::wstring text = window_text(child);
            if (text.size() > longest.size()) {
                longest = std::move(text);
            }
        }
    }
    return longest;
}

void post_key(HWND hwnd, WPARAM key) {
    PostMessageW(hwnd, WM_KEYDOWN, key, 1);
    PostMessageW(hwnd, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

}  // namespace

std::optional<OpenMessageBox> open_message_box() {
    HWND box = shown_message_box();
    if (box == nullptr) {
        return std::nullopt;
    }
    HWND ok = GetDlgItem(box, IDOK);
    return OpenMessageBox{from_wide(window_text(box)), from_wide(message_box_text(box)),
                          ok != nullptr ? from_wide(window_text(ok)) : Text()};
}

bool answer_message_box(MessageBoxAnswer answer) {
    HWND box = shown_message_box();
    HWND ok = box != nullptr ? GetDlgItem(box, IDOK) : nullptr;
    if (ok == nullptr) {
        return false;
    }
    switch (answer) {
        case MessageBoxAnswer::ok_button: {
            RECT r;
            GetClientRect(ok, &r);
            const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
            PostMessageW(ok, WM_LBUTTONDOWN, MK_LBUTTON, centre);
            PostMessageW(ok, WM_LBUTTONUP, 0, centre);
            return true;
        }
        case MessageBoxAnswer::enter_key:
            post_key(ok, VK_RETURN);
            return true;
        case MessageBoxAnswer::escape_key:
            post_key(ok, VK_ESCAPE);
            return true;
        case MessageBoxAnswer::dismiss:
            EndDialog(box, IDOK);
            return true;
    }
    return false;
}
