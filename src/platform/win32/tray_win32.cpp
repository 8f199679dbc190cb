// The tray icon over Shell_NotifyIconW: the icon, its tooltip and balloons, a left click
// and a popup menu, on a hidden window of its own that takes the icon's messages.
#include <windows.h>

#include <shellapi.h>
#include <windowsx.h>

#include <vector>

#include "platform/events.h"
#include "platform/toolkit.h"
#include "platform/win32/gui_shared.h"

namespace {

// Keeps one notification-area icon per TrayIcon, owned by a hidden popup window whose window_proc
// receives the icon's callback messages and Explorer's restart broadcast. Menu items live in
// Impl::items by number, while Impl::menu holds their display order with -1 for separators, and
// show_menu builds a fresh popup from both each time. A left click goes through user_click and a
// menu choice through choose, and takes_input refuses both while a transfer is under way. The
// tooltip is kept in Impl so add_icon can restore it when the icon is added again.
constexpr wchar_t kTrayWindowClass[] = L"DdnsTrayIcon";
constexpr UINT kTrayMessage = WM_APP + 3;
constexpr UINT kFirstCommand = 1;

// Shared by every TrayIcon; when it holds a value, is_shown reports that value instead of whether
// the shell accepted the icon.
std::optional<bool>& shown_for_testing() {
    static std::optional<bool> shown;
    return shown;
}

// Explorer says so when it starts again: the icons must be added anew.
UINT taskbar_created() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

template <std::size_t N>
void copy_text(wchar_t (&target)[N], const Text& text) {
    // lstrcpynW copies at most N - 1 characters plus the terminator, so longer text is cut: a
    // 128-character szTip holds 127.
    lstrcpynW(target, to_wide(text).c_str(), static_cast<int>(N));
}

}  // namespace

struct TrayIcon::Impl {
    struct Item {
        Text caption;
        std::function<void()> handler;
        bool checkable = false;
        bool checked = false;
        // Set by let_item_through_while_busy; lets takes_input accept this item during a transfer.
        bool let_through = false;
    };

    TrayIcon* owner = nullptr;
    HWND hwnd = nullptr;
    bool added = false;
    std::vector<Item> items;
    std::vector<int> menu;  // item numbers in order, -1 for a separator
    std::function<void()> click_handler;
    std::function<void()> opening_handler;
    Text tooltip;
    Text last_notification;

    // The click and the items act as other input does: not while a transfer is under way.
    bool takes_input(int item) const {
        // The click passes -1, so during a transfer it is always refused; only items marked
        // let_through get through.
        return !transfer_under_way() ||
               (item >= 0 && items[static_cast<std::size_t>(item)].let_through);
    }
    bool has(int item) const { return item >= 0 && item < static_cast<int>(items.size()); }

    NOTIFYICONDATAW data(UINT flags) const {
        NOTIFYICONDATAW d{};
        d.cbSize = sizeof d;
        d.hWnd = hwnd;
        // The window together with this fixed id names the icon to the shell; each TrayIcon has
        // its own window, so the ids need not differ.
        d.uID = 1;
        d.uFlags = flags;
        return d;
    }

    void add_icon() {
        NOTIFYICONDATAW d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
        d.uCallbackMessage = kTrayMessage;
        HINSTANCE instance = GetModuleHandleW(nullptr);
        // Loads icon resource 1 at small-icon size; LR_SHARED leaves the handle to the system, and
        // the stock application icon stands in when the resource is missing.
        d.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        if (d.hIcon == nullptr) {
            d.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        }
        copy_text(d.szTip, tooltip);
        // added records whether the shell took the icon; the destructor, set_tooltip and notify
        // skip their shell calls when it is false.
        added = Shell_NotifyIconW(NIM_ADD, &d) != FALSE;
        if (added) {
            // Version 4 makes the callback carry the event in LOWORD(lparam), such as NIN_SELECT,
            // and the anchor point in wparam, which window_proc relies on.
            d.uVersion = NOTIFYICON_VERSION_4;
            Shell_NotifyIconW(NIM_SETVERSION, &d);
        }
    }

    void choose(int item) {
        if (!has(item) || !takes_input(item)) {
            return;
        }
        // The handler is copied before the call, so a handler that adds items, and so reallocates
        // items, does not destroy the function while it runs.
        const std::function<void()> handler = items[static_cast<std::size_t>(item)].handler;
        if (handler) {
            handler();
        }
    }

    void show_menu(POINT at) {
        // The opening handler runs before the popup is built, so captions or checks it changes
        // appear in this menu.
        owner->user_open_menu();
        HMENU popup = CreatePopupMenu();
        for (int item : menu) {
            if (item < 0) {
                AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            const Item& i = items[static_cast<std::size_t>(item)];
            // Command ids are item numbers offset by kFirstCommand: item 2 becomes command 3.
            // Checkmarks come from checked alone; choosing an item does not toggle it.
            AppendMenuW(popup, MF_STRING | (i.checked ? MF_CHECKED : MF_UNCHECKED),
                        kFirstCommand + static_cast<UINT>(item), to_wide(i.caption).c_str());
        }
        // The menu closes when the user clicks elsewhere only if its window is in front.
        SetForegroundWindow(hwnd);
        const int command = TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                             at.x, at.y, hwnd, nullptr);
        // The dummy message makes the window's thread handle input after the menu, a known need
        // for the menu to work properly the next time it opens.
        PostMessageW(hwnd, WM_NULL, 0, 0);
        DestroyMenu(popup);
        // TPM_RETURNCMD returns 0 when the menu is dismissed, which is why ids start at 1; command
        // 3 maps back to item 2.
        if (command >= static_cast<int>(kFirstCommand)) {
            choose(command - static_cast<int>(kFirstCommand));
        }
    }

    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        // The Impl pointer handed to CreateWindowExW is stored here; messages that arrive before
        // WM_NCCREATE find no pointer and go to DefWindowProcW.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (impl == nullptr) {
            return DefWindowProcW(hwnd, message, wparam, lparam);
        }
        if (message == kTrayMessage) {
            switch (LOWORD(lparam)) {
                case NIN_SELECT:
                case NIN_KEYSELECT:
                    impl->owner->user_click();
                    break;
                case WM_CONTEXTMENU:
                    impl->show_menu(POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
                    break;
                default:
                    break;
            }
            return 0;
        }
        // After Explorer restarts, the icon is added again with the stored tooltip; a balloon
        // already shown is not restored.
        if (message == taskbar_created()) {
            impl->add_icon();
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
};

TrayIcon::TrayIcon() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Impl::window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = kTrayWindowClass;
    RegisterClassExW(&wc);  // fails harmlessly for a second icon
    // A top-level window that is never shown: a message-only one cannot come to the front
    // for the menu.
    impl_->hwnd = CreateWindowExW(0, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, impl_.get());
    // Registers the TaskbarCreated message now, so window_proc compares against the same cached
    // number from its first message on.
    taskbar_created();
    impl_->add_icon();
}

TrayIcon::~TrayIcon() {
    // Only an icon the shell accepted is deleted; the window is destroyed in either case.
    if (impl_->added) {
        NOTIFYICONDATAW d = impl_->data(0);
        Shell_NotifyIconW(NIM_DELETE, &d);
    }
    DestroyWindow(impl_->hwnd);
}

bool TrayIcon::is_shown() const {
    if (shown_for_testing()) {
        return *shown_for_testing();
    }
    return impl_->added;
}

void TrayIcon::set_tooltip(const Text& text) {
    // The text is kept even without an icon, so add_icon uses it when the shell takes the icon
    // later.
    impl_->tooltip = text;
    if (impl_->added) {
        NOTIFYICONDATAW d = impl_->data(NIF_TIP | NIF_SHOWTIP);
        copy_text(d.szTip, text);
        Shell_NotifyIconW(NIM_MODIFY, &d);
    }
}

Text TrayIcon::tooltip() const {
    return impl_->tooltip;
}

void TrayIcon::on_click(std::function<void()> handler) {
    impl_->click_handler = std::move(handler);
}

int TrayIcon::add_menu_item(const Text& caption, std::function<void()> handler) {
    impl_->items.push_back({caption, std::move(handler), false, false, false});
    // Items are numbered by their position in items, which never shrinks, so returned numbers stay
    // valid; adding an item, a separator and another item gives menu {0, -1, 1}.
    const int item = static_cast<int>(impl_->items.size()) - 1;
    impl_->menu.push_back(item);
    return item;
}

int TrayIcon::add_check_item(const Text& caption, std::function<void()> handler) {
    const int item = add_menu_item(caption, std::move(handler));
    // back() is the item add_menu_item just pushed.
    impl_->items.back().checkable = true;
    return item;
}

void TrayIcon::add_menu_separator() {
    impl_->menu.push_back(-1);
}

int TrayIcon::menu_item_count() const {
    return static_cast<int>(impl_->items.size());
}

Text TrayIcon::menu_item_caption(int item) const {
    return impl_->has(item) ? impl_->items[static_cast<std::size_t>(item)].caption : Text();
}

bool TrayIcon::is_checked(int item) const {
    return impl_->has(item) && impl_->items[static_cast<std::size_t>(item)].checked;
}

void TrayIcon::set_checked(int item, bool checked) {
    // Items not made by add_check_item keep checked false.
    if (impl_->has(item) && impl_->items[static_cast<std::size_t>(item)].checkable) {
        impl_->items[static_cast<std::size_t>(item)].checked = checked;
    }
}

void TrayIcon::let_item_through_while_busy(int item) {
    if (impl_->has(item)) {
        impl_->items[static_cast<std::size_t>(item)].let_through = true;
    }
}

void TrayIcon::on_menu_opening(std::function<void()> handler) {
    impl_->opening_handler = std::move(handler);
}

void TrayIcon::notify(const Text& title, const Text& text) {
    // The text is recorded before the checks, so last_notification reflects every call even when
    // no balloon appears.
    impl_->last_notification = text;
    // is_shown may be forced true for testing while the shell never took the icon; the second test
    // keeps the shell call out of that case.
    if (!is_shown() || !impl_->added) {
        return;
    }
    NOTIFYICONDATAW d = impl_->data(NIF_INFO);
    copy_text(d.szInfoTitle, title);
    copy_text(d.szInfo, text);
    d.dwInfoFlags = NIIF_WARNING;
    Shell_NotifyIconW(NIM_MODIFY, &d);
}

Text TrayIcon::last_notification() const {
    return impl_->last_notification;
}

void TrayIcon::user_click() {
    if (impl_->takes_input(-1) && impl_->click_handler) {
        impl_->click_handler();
    }
}

void TrayIcon::user_open_menu() {
    if (impl_->opening_handler) {
        impl_->opening_handler();
    }
}

void TrayIcon::user_choose(int item) {
    // Follows the order show_menu uses: the opening handler first, then the choice, with the same
    // checks.
    user_open_menu();
    impl_->choose(item);
}

void TrayIcon::set_shown_for_testing(std::optional<bool> shown) {
    shown_for_testing() = shown;
}
