// Takes a picture of every window as the user sees it, with the program's own font, to
// look at after a change of layout or font: the main window after one check, the IP line
// window, the key window, and the domain window with a domain's records listed from the
// fake endpoint, then with its RecordId column widened by a drag of the title's edge.
// Writes OUT_DIR/main.png, ip_lines.png, api_key.png, domains.png and domains_widened.png.
// Run it on a display, for example a virtual one:
//   LSAN_OPTIONS=suppressions=tests/lsan.supp xvfb-run -a build-test/tests/window_shots DIR
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "app/update_cycle.h"
#include "platform/events.h"
#include "platform/toolkit.h"
#include "support/fake_dns_api.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "ui/api_key_window.h"
#include "ui/domain_record_window.h"
#include "ui/ip_line_window.h"
#include "ui/main_window.h"

namespace {

void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Shows the window where the user would, lets it paint, and saves what the screen holds.
bool shoot(Window& window, const std::string& file) {
    auto* widget = static_cast<QDialog*>(window.native());
    widget->show();
    widget->raise();
    settle(400);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(widget->winId());
    const bool saved = shot.save(QString::fromStdString(file), "PNG");
    std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "FAILED", file.c_str(), shot.width(),
                shot.height());
    std::fflush(stdout);
    widget->hide();
    return saved;
}

// Drags the right edge of the column's title `pixels` to the right, as the user does.
void widen_column(Window& window, int column, int pixels) {
    auto* tree = static_cast<QWidget*>(window.native())->findChild<QTreeWidget*>();
    QHeaderView* header = tree->header();
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const int y = header->height() / 2;
    const auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons held) {
        const QPointF at(x, y);
        QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &event);
    };
    mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge + pixels, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, edge + pixels, Qt::NoButton);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR (on a display, e.g. under xvfb-run -a)\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    Application application(argc, argv);
    set_message_sink([](const Text&) {});

    FakeDnsApi fake;
    fake.set_access_key("LTAI5tExampleKeyId0001", "ExampleSecretExampleSecret01");
    fake.add_record("example.com", "www", "203.0.113.10", "A", "ENABLE", "853000123456789012");
    fake.add_record("example.com", "@", "203.0.113.11", "A", "ENABLE", "853000123456789013");
    fake.add_record("example.com", "mail", "mx1.example.com", "MX", "ENABLE", "853000123456789014");
    fake.add_record("example.com", "home", "198.51.100.200", "A", "DISABLE", "853000123456789015");
    fake.add_record("example.com", "_dmarc", "v=DMARC1; p=none; rua=mailto:a@example.com", "TXT",
                    "ENABLE", "853000123456789016");
    fake.add_record("example.org", "vpn", "192.0.2.1", "A", "ENABLE", "853000123456789017");
    LoopbackServer page;
    page.server().Get("/ip", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>IP: 203.0.113.99</p>", "text/html");
    });
    if (!fake.is_running() || !page.start()) {
        std::fprintf(stderr, "the fake endpoint did not start\n");
        return 1;
    }
    setenv("DDNS_API_URL", fake.url().c_str(), 1);

    TempDir dir;
    const std::string config = dir.file("ddns_config.ini");
    write_file_bytes(config, "[当前IP线路]\r\n线路=1\r\n[IP线路]\r\n线路1=" + page.url("/ip") +
                                 "\r\n线路2=https://ip.example.net/api/index?ip=&type=0\r\n"
                                 "[aliyun]\r\naccessKeyId=LTAI5tExampleKeyId0001\r\n"
                                 "accessSecret=ExampleSecretExampleSecret01\r\n"
                                 "当前解析IP=203.0.113.10\r\n当前解析域名=example.com\r\n"
                                 "当前解析ID=853000123456789012\r\n当前主机记录=www\r\n");
    set_settings_file_override(config);

    bool ok = true;
    MainWindow main_window;
    main_window.window().show_as_main();
    main_window.start_button().click();
    main_window.stop_button().click();
    ok = shoot(main_window.window(), out + "/main.png") && ok;
    {
        IpLineWindow window;
        ok = shoot(window.window(), out + "/ip_lines.png") && ok;
    }
    {
        ApiKeyWindow window;
        ok = shoot(window.window(), out + "/api_key.png") && ok;
    }
    {
        DomainRecordWindow window;
        window.get_domains_button().click();
        window.domain_list().select(0);
        window.get_records_button().click();
        window.record_list().select_row(0);
        ok = shoot(window.window(), out + "/domains.png") && ok;
        widen_column(window.window(), 5, 70);
        ok = shoot(window.window(), out + "/domains_widened.png") && ok;
    }
    main_window.window().close();
    return ok ? 0 : 1;
}
