// List view columns the user widens, and the tip of a cut cell (the Qt backend only: it
// drives Qt's header and tooltip; Windows' list view does both by itself).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QTreeWidget>

#include "platform/toolkit.h"

namespace {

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
    static_cast<QWidget*>(window.native())->show();
    auto* tree = static_cast<QWidget*>(window.native())->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    QWidget* header = tree->header()->viewport();

    const int edge = tree->header()->sectionViewportPosition(1) + view.column_width(1) - 1;
    const int y = tree->header()->height() / 2;
    const auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons held) {
        const QPointF at(x, y);
        QMouseEvent event(type, at, header->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(header, &event);
    };
    mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge + 70, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, edge + 70, Qt::NoButton);
    EXPECT_EQ(view.column_width(1), 130);
    EXPECT_EQ(view.column_width(0), 50);
    tree->setColumnWidth(1, 60);

    const struct {
        int column;
        QString tip;
    } cells[] = {{0, QString()}, {1, QStringLiteral("853000123456789012")}};
    for (const auto& c : cells) {
        const QRect cell = tree->visualItemRect(tree->topLevelItem(row));
        const QPoint at(tree->header()->sectionViewportPosition(c.column) + 5, cell.center().y());
        QHelpEvent event(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tree->viewport(), &event);
        const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
        EXPECT_EQ(shown.toStdString(), c.tip.toStdString()) << c.column;
    }
    QToolTip::hideText();
}

}  // namespace
