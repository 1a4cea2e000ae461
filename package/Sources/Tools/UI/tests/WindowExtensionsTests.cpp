/*
 * Checks that closing a window through closeWithSheets first ends the window-modal dialog open on
 * it with a rejected result, while the window itself is still visible, and that a window without
 * dialogs simply closes.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QWidget>

#include "Tools/UI/WindowExtensions.h"

namespace quorin {
namespace {

TEST(WindowExtensionsTests, SheetsAreAnsweredWithTheirCancelOptionBeforeTheWindowCloses) {
    QWidget window;
    window.show();
    auto* sheet = new QDialog(&window);
    sheet->setWindowModality(Qt::WindowModal);
    auto* hiddenSheet = new QDialog(&window);
    hiddenSheet->setWindowModality(Qt::WindowModal);
    std::vector<int> answers;
    bool windowVisibleAtAnswer = false;
    QObject::connect(sheet, &QDialog::finished, [&](int result) {
        answers.push_back(result);
        windowVisibleAtAnswer = window.isVisible();
    });
    // The hidden dialog's result is shifted by 100, so a stray answer from it would appear as 100
    // and could not pass for the 0 of the open sheet.
    QObject::connect(hiddenSheet, &QDialog::finished, [&](int result) { answers.push_back(result + 100); });
    sheet->open();
    ASSERT_TRUE(sheet->isVisible());

    closeWithSheets(window);
    EXPECT_EQ(answers, std::vector<int>{QDialog::Rejected});
    EXPECT_TRUE(windowVisibleAtAnswer);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(window.isVisible());
}

TEST(WindowExtensionsTests, AWindowWithoutSheetsJustCloses) {
    QWidget window;
    window.show();
    closeWithSheets(window);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace quorin
