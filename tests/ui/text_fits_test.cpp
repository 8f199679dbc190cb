// Every window's texts fit their designed boxes with the windows' font: each control lies
// inside the window's client area, each caption and label inside its control and clear of
// the controls laid over it, and the record list's titles and usual values inside their
// columns.
#include <gtest/gtest.h>

#include <functional>

#include "platform/codepage.h"
#include "ui/api_key_window.h"
#include "ui/domain_record_window.h"
#include "ui/ip_line_window.h"
#include "ui/main_window.h"
#include "ui/ui_fixture.h"

namespace {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

Box box_of(const Control& control) {
    Box b;
    control.geometry(b.x, b.y, b.width, b.height);
    return b;
}

bool overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

void expect_texts_fit(const Window& window) {
    int client_width = 0;
    int client_height = 0;
    window.client_size(client_width, client_height);
    const std::vector<Control*>& controls = window.controls();
    ASSERT_FALSE(controls.empty());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = *controls[i];
        const std::string name = gbk_to_utf8_text(c.name());
        const Box box = box_of(c);
        EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.width <= client_width &&
                    box.y + box.height <= client_height)
            << name << " reaches past the window";
        const TextExtent text = c.text_extent();
        if (text.width == 0) {
            continue;
        }
        EXPECT_TRUE(text.x >= 0 && text.x + text.width <= box.width && text.height <= box.height)
            << name << ": text " << text.width << " x " << text.height << " from " << text.x
            << " in " << box.width << " x " << box.height;
        const Box drawn{box.x + text.x, box.y, text.width, text.height};
        for (std::size_t later = i + 1; later < controls.size(); ++later) {
            EXPECT_FALSE(overlap(drawn, box_of(*controls[later])))
                << name << ": text under " << gbk_to_utf8_text(controls[later]->name());
        }
    }
}

using WindowTexts = UiFixture;

TEST_F(WindowTexts, FitTheirBoxesInEveryWindow) {
    const struct {
        const char* name;
        std::function<void()> check;
    } windows[] = {
        {"main", [] { expect_texts_fit(MainWindow().window()); }},
        {"ip lines", [] { expect_texts_fit(IpLineWindow().window()); }},
        {"api key", [] { expect_texts_fit(ApiKeyWindow().window()); }},
        {"domains", [] { expect_texts_fit(DomainRecordWindow().window()); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        w.check();
    }
}

// A RecordId (up to 19 digits) is wider than its 60 pixels by design: the user widens the
// column or reads the cell's tip. Every other column holds its title and its widest usual
// value.
TEST_F(WindowTexts, FitTheRecordListColumns) {
    DomainRecordWindow w;
    const ListView& list = w.record_list();
    const Text widest[] = {"mail.office", "CNAME", "255.255.255.255", "86400", "DISABLE"};
    ASSERT_EQ(list.column_count(), 6);
    for (int column = 0; column < list.column_count(); ++column) {
        EXPECT_LE(list.column_title_extent(column), list.column_width(column))
            << gbk_to_utf8_text(list.column_title(column));
        if (column < 5) {
            EXPECT_LE(list.cell_extent(widest[column]), list.column_width(column))
                << widest[column];
        }
    }
}

}  // namespace
