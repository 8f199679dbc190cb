// The text metrics the Qt backend gives the windows (the Qt backend only: it draws with
// its own CJK font at 12 pixels on 16-pixel lines; Windows draws with the system's
// message font and list rows of the system's height).
#include <gtest/gtest.h>

#include "platform/toolkit.h"

namespace {

// The layouts hold only with a CJK font at the windows' size: Chinese characters
// 12 pixels wide, Latin letters about half that, and lines 16 pixels apart in labels and
// lists. A missing or substituted font breaks these first.
TEST(Toolkit, TextMetricsAreTheLayouts) {
    Window window("w", 0, 0, 600, 300);
    const struct {
        Text text;
        int min_width, max_width, height;
    } labels[] = {
        {"汉字汉字", 4 * kFontPixelSize - 2, 4 * kFontPixelSize, kLinePixels},
        {"AccessKey", 48, 64, kLinePixels},
        {"一\r\n      \r\n二三", 2 * kFontPixelSize - 2, 2 * kFontPixelSize, 3 * kLinePixels},
    };
    for (const auto& c : labels) {
        Label label(window, "标签1", c.text, 0, 0, 400, 60);
        const TextExtent extent = label.text_extent();
        EXPECT_GE(extent.width, c.min_width) << c.text;
        EXPECT_LE(extent.width, c.max_width) << c.text;
        EXPECT_EQ(extent.height, c.height) << c.text;
    }

    ListBox list(window, "列表框1", 0, 0, 100, 200);
    list.add("example.com");
    EXPECT_EQ(list.row_height(), kLinePixels);
    ListView view(window, "超级列表框1", 120, 0, 400, 200);
    view.add_column("主机记录", 100);
    view.set_cell(view.add_row(), 0, "www");
    EXPECT_EQ(view.row_height(), kLinePixels);
}

}  // namespace
