// The toolkit's controls: GBK text at the boundary, line ends, bounded edit
// boxes, radio groups, lists and the timer's period; the windows' text metrics, and
// list view columns the user widens.
#include "platform/toolkit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QTreeWidget>

namespace {

// Mixed Chinese and Latin text must read back unchanged. The second box is multi-line and
// read-only, with a cap of five lines, so it shows how append and the line cap interact.
TEST(Toolkit, EditBoxesKeepGbkTextAndCrLf) {
    Window window("窗口", 50, 50, 300, 200);
    EditBox line(window, "编辑框1", 0, 0, 100, 25);
    line.set_text("中文 text");
    EXPECT_EQ(line.text(), "中文 text");

    EditBoxStyle style;
    style.multi_line = true;
    style.read_only = true;
    style.max_lines = 5;
    EditBox box(window, "编辑框2", 0, 30, 200, 100, style);
    // These three appends show that append adds no line end of its own. "二" followed by "\r\n"
    // forms one line, so the text is exactly what was passed in, joined in order.
    box.append("一\r\n");
    box.append("二");
    box.append("\r\n");
    EXPECT_EQ(box.text(), "一\r\n二\r\n");
    // Twenty appends push the box far past its max_lines of 5.
    for (int i = 0; i < 20; ++i) {
        box.append("line " + std::to_string(i) + "\r\n");
    }
    EXPECT_LE(box.line_count(), 5);
    EXPECT_EQ(box.text(), "line 16\r\nline 17\r\nline 18\r\nline 19\r\n");
    // set_text still works on a read-only box, and the empty string clears it.
    box.set_text("");
    EXPECT_EQ(box.text(), "");
}

// Both buttons sit in one window and behave as a single group. Clicking b deselects a, and
// clearing b afterwards leaves neither selected.
TEST(Toolkit, RadioButtonsFormOneGroupAndCanAllBeCleared) {
    Window window("w", 0, 0, 300, 200);
    RadioButton a(window, "单选框1", "线路1：", 0, 0, 70, 25);
    RadioButton b(window, "单选框2", "线路2：", 0, 30, 70, 25);
    int clicks = 0;
    b.on_click([&] { ++clicks; });
    a.set_selected(true);
    // click() runs b's handler once and also moves the selection.
    b.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b.is_selected());
    EXPECT_FALSE(a.is_selected());
    b.set_selected(false);
    EXPECT_FALSE(a.is_selected() || b.is_selected());
}

TEST(Toolkit, ListsHoldRowsAndSelection) {
    Window window("w", 0, 0, 600, 300);
    ListBox list(window, "列表框1", 0, 0, 100, 200);
    // An empty list reads as an empty selection, not a failure.
    EXPECT_EQ(list.selected_text(), "");
    list.add("例子.com");
    list.add("b.com");
    list.select(0);
    EXPECT_EQ(list.selected_text(), "例子.com");
    // clear() drops the selection along with the rows.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.selected_text(), "");

    ListView view(window, "超级列表框1", 120, 0, 400, 200);
    view.add_column("主机记录", 80);
    view.add_column("记录值", 120);
    EXPECT_EQ(view.column_title(0), "主机记录");
    EXPECT_EQ(view.column_width(1), 120);
    // -1 means no row is selected, both before any row exists and again after clear_rows.
    EXPECT_EQ(view.selected_row(), -1);
    int row = view.add_row();
    // Only column 1 is set. add_row returned the first row, so cell(0, 1) reads it back.
    view.set_cell(row, 1, "1.2.3.4");
    EXPECT_EQ(view.cell(0, 1), "1.2.3.4");
    view.select_row(0);
    EXPECT_EQ(view.selected_row(), 0);
    view.clear_rows();
    EXPECT_EQ(view.row_count(), 0);
    EXPECT_EQ(view.selected_row(), -1);
}

// The layouts hold only with a CJK font at the windows' size: Chinese characters
// 12 pixels wide, Latin letters about half that, and lines 16 pixels apart in labels and
// lists. A missing or substituted font breaks these first.
TEST(Toolkit, TextMetricsAreTheLayouts) {
    Window window("w", 0, 0, 600, 300);
    // Each label gets a width range and an exact height. Four Chinese characters measure 4 ×
    // kFontPixelSize, with 2 pixels of slack. "AccessKey" has nine Latin letters of about half
    // that, so 48 to 64. The CRLF text is three lines high and as wide as its widest line, "二三",
    // not the sum of all three.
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

    // Both list kinds must give rows exactly kLinePixels high, checked with one row added.
    ListBox list(window, "列表框1", 0, 0, 100, 200);
    list.add("example.com");
    EXPECT_EQ(list.row_height(), kLinePixels);
    ListView view(window, "超级列表框1", 120, 0, 400, 200);
    view.add_column("主机记录", 100);
    view.set_cell(view.add_row(), 0, "www");
    EXPECT_EQ(view.row_height(), kLinePixels);
}

// A RecordId is wider than its designed column: the user drags the column's edge in the
// header to read it, or points at the cell and reads it in a tip.
TEST(Toolkit, ListViewColumnsWidenByDraggingAndCutCellsShowATip) {
    Window window("w", 0, 0, 600, 300);
    ListView view(window, "超级列表框1", 10, 10, 475, 220);
    view.add_column("TTL", 50);
    view.add_column("RecordId", 60);
    const int row = view.add_row();
    view.set_cell(row, 0, "600");
    view.set_cell(row, 1, "853000123456789012");
    // The window is shown so the header has real section geometry for the mouse events and hit
    // tests.
    static_cast<QWidget*>(window.native())->show();
    auto* tree = static_cast<QWidget*>(window.native())->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    QWidget* header = tree->header()->viewport();

    // The edge is the last pixel inside column 1. If column 1 starts at 50, then edge = 50 + 60 −
    // 1 = 109.
    const int edge = tree->header()->sectionViewportPosition(1) + view.column_width(1) - 1;
    const int y = tree->header()->height() / 2;
    // Every event is sent straight to the header's viewport, at half the header's height. The
    // button is always left, and `held` is NoButton on release.
    const auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons held) {
        const QPointF at(x, y);
        QMouseEvent event(type, at, header->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(header, &event);
    };
    mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge + 70, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, edge + 70, Qt::NoButton);
    // The 70-pixel drag widens RecordId from 60 to 130 and leaves TTL alone.
    EXPECT_EQ(view.column_width(1), 130);
    EXPECT_EQ(view.column_width(0), 50);
    // Narrowing the column back to 60 cuts the RecordId text again for the tip checks.
    tree->setColumnWidth(1, 60);

    const struct {
        int column;
        QString tip;
    } cells[] = {{0, QString()}, {1, QStringLiteral("853000123456789012")}};
    for (const auto& c : cells) {
        const QRect cell = tree->visualItemRect(tree->topLevelItem(row));
        // The tip request points 5 pixels inside the column, at the row's vertical centre.
        const QPoint at(tree->header()->sectionViewportPosition(c.column) + 5, cell.center().y());
        QHelpEvent event(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tree->viewport(), &event);
        // The tip text is read only while a tip is visible, so a cell without one reads as empty.
        const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
        EXPECT_EQ(shown.toStdString(), c.tip.toStdString()) << c.column;
    }
    QToolTip::hideText();
}

// A period of 0 is both the starting state and the stopped one. fire() runs the tick handler at
// once, without waiting out the 60000.
TEST(Toolkit, TimerPeriodZeroMeansStopped) {
    Window window("w", 0, 0, 100, 100);
    Timer timer(window, "时钟1");
    int ticks = 0;
    timer.on_tick([&] { ++ticks; });
    EXPECT_EQ(timer.period(), 0);
    timer.set_period(60000);
    EXPECT_EQ(timer.period(), 60000);
    timer.fire();
    EXPECT_EQ(ticks, 1);
    timer.set_period(0);
    EXPECT_EQ(timer.period(), 0);
}

}  // namespace
