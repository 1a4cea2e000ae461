/*
 * Checks how an error handed to the presentation controller becomes a QMessageBox, and how an
 * answer or a withdrawal travels back. The fixture's error writes the chosen option index and the
 * completion flag into two vectors, which the tests compare with what they did to the box.
 * presentError has to be followed by shownBox, which drains the main loop before asking the
 * presenter for its box.
 */
#include "app/Sources/Application/MessageBoxErrorPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/dispatch/MainLoop.h"

using namespace quorin;

namespace {

struct PresenterFixture {
    std::shared_ptr<app::MessageBoxErrorPresenter> presenter = std::make_shared<app::MessageBoxErrorPresenter>();
    std::shared_ptr<TZErrorPresentationController> controller = TZErrorPresentationController::make(presenter);
    std::vector<int> chosen;
    std::vector<bool> completions;

    Error error() {
        // The markup in the message gives the plain text checks something to catch: rendered as
        // rich text, the tags would vanish.
        Error error = errorWithRecoveryOptions(
            "Test.Domain", 3, "The file <b>report.pdf</b> could not be moved", "Check that the disk is writable.",
            {"Retry", "Skip", "Cancel"}, {}, [this](const Error&, int option) -> std::optional<Error> {
                chosen.push_back(option);
                return std::nullopt;
            });
        notifyRecoveryCompletion(error, [this](bool answered) { completions.push_back(answered); });
        return error;
    }
    QMessageBox* shownBox() {
        dispatch::MainLoop::shared().runUntilIdle();
        QApplication::processEvents();
        return presenter->lastBox();
    }
    ~PresenterFixture() {
        // Runs while the two vectors are still alive; the error's callbacks capture this and may
        // be called by the deletion or the drained loop.
        if (auto* box = presenter->lastBox()) delete box;
        dispatch::MainLoop::shared().runUntilIdle();
    }
};

void saveScreenshot(QWidget* widget, const char* name) {
    if (const char* dir = std::getenv("QUORIN_SCREENSHOT_DIR")) {
        widget->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
    }
}

}  // namespace

TEST(MessageBoxErrorPresenterTests, TheBoxShowsTheErrorAsPlainTextWithItsOptions) {
    PresenterFixture f;
    f.controller->presentError(f.error());
    QMessageBox* box = f.shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("The file <b>report.pdf</b> could not be moved"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Check that the disk is writable."));
    // QMessageBox::textFormat speaks for the main label; the informative text sits in a second
    // label, found by Qt's internal object name.
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    QStringList labels;
    for (auto* button : box->buttons()) labels << button->text();
    // Sorted because the order of buttons in a box varies with the platform style.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Cancel", "Retry", "Skip"}));
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Retry"));
    saveScreenshot(box, "error-alert.png");
}

TEST(MessageBoxErrorPresenterTests, AClickedButtonAnswersItsOptionAsASheetOnTheWindow) {
    PresenterFixture f;
    QMainWindow window;
    window.resize(640, 400);
    window.show();
    f.controller->presentError(f.error(), &window);
    QMessageBox* box = f.shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // The number in the object name is the option's index: Skip is second in the list, so the
    // click records 1.
    auto* skip = box->findChild<QPushButton*>(QStringLiteral("recoveryOption1"));
    ASSERT_NE(skip, nullptr);
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(f.chosen, (std::vector<int>{1}));
}

TEST(MessageBoxErrorPresenterTests, WithdrawingAShownErrorClosesTheBoxAndReportsFalse) {
    PresenterFixture f;
    Error error = f.error();
    // Copies of an error share its presentation state: the original is presented, yet the copy
    // reports the launch and withdraws it.
    const Error ownersCopy = error;
    f.controller->presentError(error);
    QPointer<QMessageBox> box = f.shownBox();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(presentationLaunched(ownersCopy));

    noNeedForRecovery(ownersCopy);
    // The box may be hidden or already deleted, which is why it is held in a QPointer; either ends
    // the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull() || !box->isVisible(); }, 5000));
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(f.chosen.empty());
    EXPECT_EQ(f.completions, (std::vector<bool>{false}));
}
