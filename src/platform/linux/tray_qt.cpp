// The tray icon over Qt's QSystemTrayIcon: the XEmbed tray of X11 desktops, or the
// StatusNotifierItem of desktops that offer one over D-Bus.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <vector>

#include "platform/events.h"
#include "platform/linux/qt_text.h"
#include "platform/toolkit.h"

namespace {

// A single override shared by every tray icon in the process. While it holds a value, is_shown()
// returns that value and does not ask Qt. An empty optional restores the real check.
std::optional<bool>& shown_for_testing() {
    static std::optional<bool> shown;
    return shown;
}

}  // namespace

struct TrayIcon::Impl {
    QMenu menu;
    QSystemTrayIcon icon;  // goes before the menu it shows
    // The index into this vector is the id that add() hands back. Separators are not stored here,
    // so an id counts items and is not a position in the menu.
    std::vector<QAction*> items;
    // Runs parallel to items, with one flag per item. Each flag stays false until
    // let_item_through_while_busy() sets it.
    std::vector<bool> let_through;
    std::function<void()> click_handler;
    std::function<void()> opening_handler;
    Text last_notification;

    // The click and the items act as other input does: not while a transfer is under way.
    bool takes_input(int item) const {
        // -1 stands for the icon click, which is never let through. Any other item must be a valid
        // index. Example: while a transfer runs, item 2 passes only if let_through[2] is true.
        return !transfer_under_way() || (item >= 0 && let_through[item]);
    }
    QAction* item(int index) const {
        return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : nullptr;
    }
    // The new item's index is the vector's size before the push. The triggered lambda captures
    // that index by value.
    int add(const Text& caption, std::function<void()> handler, bool checkable) {
        QAction* action = menu.addAction(to_q(caption));
        action->setCheckable(checkable);
        const int index = static_cast<int>(items.size());
        items.push_back(action);
        let_through.push_back(false);
        QObject::connect(action, &QAction::triggered,
                         [this, action, index, handler = std::move(handler)](bool checked) {
                             // Qt has already flipped the check mark by the time triggered fires.
                             // Setting it back to !checked undoes that flip, so a blocked click
                             // leaves the mark unchanged.
                             if (!takes_input(index)) {
                                 if (action->isCheckable()) {
                                     action->setChecked(!checked);
                                 }
                                 return;
                             }
                             if (action->isCheckable()) {
                                 // The program sets the mark from what the handler did.
                                 action->setChecked(!checked);
                             }
                             // The mark has been restored first, so the handler sees the old state
                             // and decides the new one through set_checked().
                             handler();
                         });
        return index;
    }
};

TrayIcon::TrayIcon() : impl_(std::make_unique<Impl>()) {
    impl_->icon.setIcon(QApplication::windowIcon());
    impl_->icon.setContextMenu(&impl_->menu);
    // The opening handler runs just before the menu appears, which lets it update captions and
    // marks in time.
    QObject::connect(&impl_->menu, &QMenu::aboutToShow, [this] {
        if (impl_->opening_handler) {
            impl_->opening_handler();
        }
    });
    QObject::connect(&impl_->icon, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Only a plain Trigger counts. Context, double and middle clicks are
                         // ignored. The click goes through user_click() so that the busy rule
                         // applies.
                         if (reason == QSystemTrayIcon::Trigger) {
                             user_click();
                         }
                     });
    // At login the panel may come up after us: on X11 Qt puts a shown icon in once a tray
    // appears. Elsewhere only a tray that is there now can take it.
    if (QSystemTrayIcon::isSystemTrayAvailable() ||
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        impl_->icon.show();
    }
}

TrayIcon::~TrayIcon() {
    // Hiding the icon before Impl is destroyed takes it out of the tray.
    impl_->icon.hide();
}

bool TrayIcon::is_shown() const {
    if (shown_for_testing()) {
        return *shown_for_testing();
    }
    // On X11 the icon can be shown while no tray exists yet. In that case this returns false until
    // a panel appears.
    return impl_->icon.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::set_tooltip(const Text& text) {
    impl_->icon.setToolTip(to_q(text));
}

Text TrayIcon::tooltip() const {
    return from_q(impl_->icon.toolTip());
}

void TrayIcon::on_click(std::function<void()> handler) {
    impl_->click_handler = std::move(handler);
}

int TrayIcon::add_menu_item(const Text& caption, std::function<void()> handler) {
    return impl_->add(caption, std::move(handler), false);
}

int TrayIcon::add_check_item(const Text& caption, std::function<void()> handler) {
    return impl_->add(caption, std::move(handler), true);
}

void TrayIcon::add_menu_separator() {
    impl_->menu.addSeparator();
}

int TrayIcon::menu_item_count() const {
    return static_cast<int>(impl_->items.size());
}

Text TrayIcon::menu_item_caption(int item) const {
    QAction* action = impl_->item(item);
    return action == nullptr ? Text() : from_q(action->text());
}

bool TrayIcon::is_checked(int item) const {
    QAction* action = impl_->item(item);
    return action != nullptr && action->isChecked();
}

void TrayIcon::set_checked(int item, bool checked) {
    if (QAction* action = impl_->item(item)) {
        action->setChecked(checked);
    }
}

void TrayIcon::let_item_through_while_busy(int item) {
    if (impl_->item(item) != nullptr) {
        // An index outside the items is ignored.
        impl_->let_through[item] = true;
    }
}

void TrayIcon::on_menu_opening(std::function<void()> handler) {
    impl_->opening_handler = std::move(handler);
}

void TrayIcon::notify(const Text& title, const Text& text) {
    // The text is stored even when nothing is displayed, so last_notification() still reports it.
    // The title is not kept.
    impl_->last_notification = text;
    if (is_shown()) {
        impl_->icon.showMessage(to_q(title), to_q(text), QSystemTrayIcon::Warning);
    }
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
    // Choosing an item first runs the opening handler, as a real menu opening would. trigger()
    // then passes through the same lambda, so the busy rule and the mark reversal both apply. An
    // invalid index still runs the opening handler.
    user_open_menu();
    if (QAction* action = impl_->item(item)) {
        action->trigger();
    }
}

void TrayIcon::set_shown_for_testing(std::optional<bool> shown) {
    shown_for_testing() = shown;
}
