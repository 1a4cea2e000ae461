/*
 * Tests a view that, while it has the focus, keeps menu commands, keys and pointer events from
 * reaching the window around it. BlockedWindow puts it in a window with a menu bar, a field and a
 * button, and counts its beeps instead of sounding them. Menu actions marked with a selector name
 * are the commands the view looks for and claims. The tests check that lookup, then key handling
 * with and without the focus, then mouse and wheel events.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "SpecificTools/UI/Views/KQModalBlockingPropagationView.h"

namespace quorin {
namespace {

// A window with a menu bar (a focus command "copy:" with Ctrl+C, one with a target of its own, and
// a submenu with "selectAll:"), a field, and the blocking view over it.
struct BlockedWindow {
    BlockedWindow() {
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new QMenuBar(&window);
        layout->setMenuBar(bar);
        QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
        copy = edit->addAction(QStringLiteral("Copy"));
        copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
        copy->setShortcutContext(Qt::ApplicationShortcut);
        // The mark is what makes this a focus command. "About" below is left unmarked and so
        // counts as having a target of its own.
        KQModalBlockingPropagationView::markResponderAction(*copy, "copy:");
        edit->addSeparator();
        about = edit->addAction(QStringLiteral("About"));
        QMenu* more = edit->addMenu(QStringLiteral("More"));
        KQModalBlockingPropagationView::markResponderAction(*more->addAction(QStringLiteral("Select All")), "selectAll:");
        // The action is added to the window as well, so its shortcut does not depend on the menu
        // bar alone.
        window.addAction(copy);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        button = new QPushButton(QStringLiteral("Scan"), &window);
        layout->addWidget(button);
        // The callback captures this to count the beeps, so the struct has to stay where it was
        // built.
        blocker = new KQModalBlockingPropagationView(&window, [this] { ++beeps; });
        blocker->setMinimumSize(100, 40);
        layout->addWidget(blocker);
        window.show();
        window.activateWindow();
        // Focus is requested once the window is shown. The result of the wait below is dropped
        // because some platforms never activate a window; the test that needs the focus checks for
        // it and skips itself.
        blocker->setFocus(Qt::OtherFocusReason);
        (void)QTest::qWaitForWindowActive(&window);
    }

    QWidget window;
    QAction* copy = nullptr;
    QAction* about = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    KQModalBlockingPropagationView* blocker = nullptr;
    int beeps = 0;
};

TEST(KQModalBlockingPropagationViewTests, CollectsTheFocusCommandsOfTheMenusAndDisablesThem) {
    BlockedWindow w;
    const std::set<std::string> expected{"copy:", "selectAll:"};
    EXPECT_EQ(w.blocker->mainMenuFirstResponderSelectors(), expected) << "submenus searched; separators and targeted items skipped";
    EXPECT_TRUE(w.blocker->respondsToAction("copy:"));
    EXPECT_FALSE(w.blocker->respondsToAction("orderFrontAboutPanel:"));
    // The view claims "copy:" and then reports it as not valid, so the command ends here,
    // disabled.
    EXPECT_FALSE(w.blocker->validateMenuItem(*w.copy));

    // The menu is handed over by pointer and dies before the blocker does, so the list has to be
    // emptied before the test ends. Emptying it also shows that its selectors are forgotten.
    QMenu trayMenu;
    KQModalBlockingPropagationView::markResponderAction(*trayMenu.addAction(QStringLiteral("Find")), "performFindPanelAction:");
    w.blocker->setExtraMenus({&trayMenu});
    EXPECT_TRUE(w.blocker->respondsToAction("performFindPanelAction:")) << "extra menus count too";
    w.blocker->setExtraMenus({});
    EXPECT_FALSE(w.blocker->respondsToAction("performFindPanelAction:"));
}

TEST(KQModalBlockingPropagationViewTests, WhileFocusedAShortcutBeepsInsteadOfFiringAndTabStaysPut) {
    BlockedWindow w;
    if (QApplication::focusWidget() != w.blocker) GTEST_SKIP() << "the platform gives no focus";
    QSignalSpy copies(w.copy, &QAction::triggered);

    // Keys are sent to the window, not to the blocker, so what happens to them depends on which
    // widget has the focus.
    QTest::keyClick(w.window.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies.count(), 0);
    EXPECT_EQ(w.beeps, 1);

    // Qt reports Shift+Tab as Backtab with Shift held, so both directions of the focus chain are
    // tried.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers()}, std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QTest::keyClick(w.window.windowHandle(), key, modifiers);
        EXPECT_EQ(QApplication::focusWidget(), w.blocker) << "key " << key;
    }
    QTest::keyClick(w.window.windowHandle(), Qt::Key_A);
    EXPECT_EQ(w.beeps, 1) << "a plain key is swallowed without a sound";

    // Without the blocker in the way the same shortcut works: the test's window is sound.
    w.button->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.window.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    // The count goes from 0 to exactly 1, so the earlier blocked press was dropped and not merely
    // delayed.
    EXPECT_EQ(copies.count(), 1);
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), w.button) << "and Tab moves on elsewhere";
}

TEST(KQModalBlockingPropagationViewTests, PointerAndWheelEventsAreSwallowed) {
    BlockedWindow w;
    const QPoint at(10, 10);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseMove}) {
        QMouseEvent event(type, at, w.blocker->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        // A new event starts out accepted. Clearing the flag first means it can only be set again
        // during delivery.
        event.ignore();
        QApplication::sendEvent(w.blocker, &event);
        EXPECT_TRUE(event.isAccepted()) << type;
    }
    QWheelEvent wheel(at, w.blocker->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    wheel.ignore();
    QApplication::sendEvent(w.blocker, &wheel);
    // Qt offers an ignored wheel event to the parent widget, so accepting it is what stops it
    // here.
    EXPECT_TRUE(wheel.isAccepted()) << "the window under it never scrolls";
}

}  // namespace
}  // namespace quorin
