// Qt's own texts are Chinese (the Qt backend only: Windows draws its own buttons and
// menus in the system's language).
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

namespace {

TEST(QtTexts, StandardButtonsAndMenusAreChinese) {
    QMessageBox box;
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    EXPECT_TRUE(ok->text() == QString::fromUtf16(u"确定")) << "qt6-translations-l10n missing?";
}

}  // namespace
