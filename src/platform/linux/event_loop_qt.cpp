// The message loop, timers and stop signals over Qt's event loop, and the start-up of the
// Qt application (its Chinese translation, the program's icon and font).
#include <signal.h>

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "platform/event_loop.h"
#include "platform/linux/stop_signals.h"
#include "platform/toolkit.h"
#include "program_icon.h"

namespace {

// The program speaks Chinese whatever the system's locale: Qt's own buttons and menus
// too (确定, 复制, 全选). False when the translation is not installed.
bool load_toolkit_translation() {
    static QPointer<QTranslator> translator;
    if (translator != nullptr) {
        return true;
    }
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

QtMessageHandler& qt_own_handler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Qt's warnings about its surroundings (XDG_RUNTIME_DIR not set, a font substituted)
// tell the user nothing and would fill the terminal or the daemon's journal on every
// start; its critical and fatal errors still reach standard error as Qt writes them.
void pass_only_toolkit_errors(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        qt_own_handler()(type, context, message);
    }
}

// A Chinese UI font at the windows' pixel size; the first installed one of these.
QFont windows_font() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(kFontPixelSize);
    return font;
}

std::function<void()>& termination_handler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

struct Application::Impl {
    std::unique_ptr<QCoreApplication> app;
};

Application::Application(int& argc, char** argv, bool headless) : impl_(std::make_unique<Impl>()) {
    // A reader of our output that goes away must not end the program: writes just fail.
    ::signal(SIGPIPE, SIG_IGN);
    if (qt_own_handler() == nullptr) {
        qt_own_handler() = qInstallMessageHandler(pass_only_toolkit_errors);
    }
    if (headless) {
        impl_->app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        impl_->app = std::make_unique<QApplication>(argc, argv);
        load_toolkit_translation();
        QPixmap icon;
        icon.loadFromData(kProgramIconPng, sizeof kProgramIconPng, "PNG");
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ddns"), QIcon(icon)));
        QApplication::setFont(windows_font());
    }
}

Application::~Application() = default;

int run_main_loop() {
    return QCoreApplication::exec();
}

void quit_main_loop(int exit_code) {
    QCoreApplication::exit(exit_code);
}

void on_termination_signal(std::function<void()> handler) {
    const int pipe = stop_signal_pipe();
    if (pipe < 0) {
        return;
    }
    termination_handler() = std::move(handler);
    auto* notifier = new QSocketNotifier(pipe, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        drain_stop_signal_pipe();
        termination_handler()();
    });
}

bool run_pending_termination_handler() {
    if (!termination_handler() || !take_pending_stop_signal()) {
        return false;
    }
    termination_handler()();
    return true;
}

struct Timer::Impl {
    QPointer<QTimer> timer;
    int period = 0;
};

Timer::Timer(Window& window, const Text& name) : Timer(name) {
    impl_->timer->setParent(static_cast<QWidget*>(window.native()));
}

Timer::Timer(const Text& /*name*/) : impl_(std::make_unique<Impl>()) {
    impl_->timer = new QTimer();
    QObject::connect(impl_->timer.data(), &QTimer::timeout, [this] { fire(); });
}

Timer::~Timer() {
    delete impl_->timer.data();
}

int Timer::period() const {
    return impl_->period;
}

void Timer::set_period(int milliseconds) {
    impl_->period = milliseconds < 0 ? 0 : milliseconds;
    if (impl_->timer == nullptr) {
        return;
    }
    if (impl_->period == 0) {
        impl_->timer->stop();
    } else {
        impl_->timer->start(impl_->period);
    }
}
