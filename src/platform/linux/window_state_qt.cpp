// A window's place on the screen over Qt: hidden, shown, minimized, and told of a
// minimize.
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include "platform/toolkit.h"

namespace {

// The window's native handle is taken to be its QWidget.
QWidget* widget_of(const Window& window) {
    return static_cast<QWidget*>(window.native());
}

// The watch's object name, which lets on_minimize() find it again among the widget's direct
// children. This keeps one watch per widget.
const char kMinimizeWatchName[] = "ddns_minimize_watch";

class MinimizeWatch : public QObject {
  public:
    // The watch is a child of the widget, so it is destroyed along with it.
    explicit MinimizeWatch(QWidget* widget) : QObject(widget), widget_(widget) {
        setObjectName(QString::fromLatin1(kMinimizeWatchName));
        widget->installEventFilter(this);
    }

    std::function<void()> handler;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (target == widget_ && event->type() == QEvent::WindowStateChange &&
            widget_->isMinimized()) {
            // Acting inside the state change (hiding the window) confuses some window
            // managers; the loop's next turn is soon enough.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (handler) {
                        handler();
                    }
                },
                Qt::QueuedConnection);
        }
        // Returning false lets the event continue on to the widget.
        return false;
    }

  private:
    QWidget* widget_;
};

}  // namespace

void Window::hide() {
    widget_of(*this)->hide();
}

void Window::show_normal() {
    QWidget* widget = widget_of(*this);
    // Only the minimized bit is cleared, so a maximized or full-screen state survives.
    widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->show();
    widget->raise();
    widget->activateWindow();
}

void Window::minimize() {
    QWidget* widget = widget_of(*this);
    if (widget->isVisible()) {
        widget->setWindowState(widget->windowState() | Qt::WindowMinimized);
    } else {
        // A hidden window is shown already minimized.
        widget->showMinimized();
    }
}

bool Window::is_minimized() const {
    return widget_of(*this)->isMinimized();
}

void Window::on_minimize(std::function<void()> handler) {
    QWidget* widget = widget_of(*this);
    auto* watch = static_cast<MinimizeWatch*>(widget->findChild<QObject*>(
        QString::fromLatin1(kMinimizeWatchName), Qt::FindDirectChildrenOnly));
    if (watch == nullptr) {
        watch = new MinimizeWatch(widget);
    }
    // A later call replaces the handler instead of installing a second filter.
    watch->handler = std::move(handler);
}
