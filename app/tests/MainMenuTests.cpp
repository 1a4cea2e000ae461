/*
 * Exercises the assembled main menu in real windows: one set of menus attached to several bars,
 * with keyboard, popups, focus and modal dialogs driven through Qt. Most tests build a MainMenu
 * from options and facts, attach it to a MenuWindow, make that window active, then trigger actions
 * or send keys and read what a fake received. Activation comes first because shortcuts, detection
 * commands and window commands depend on the active window. Emitting a menu's aboutToShow does the
 * work of opening it without a popup on screen. The last test saves pictures of the bar with a
 * menu open.
 */
#include "app/Sources/Application/MainMenu/MainMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QVBoxLayout>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/Views/KQModalBlockingPropagationView.h"
#include "app/tests/MainMenuTestDoubles.h"

namespace quorin::app {
namespace {

using menutest::FakeApplicationController;
using menutest::FakeDetectionWindow;
using menutest::FakeNewsletter;
using menutest::FakeUndoWindow;

// Facts under which no item is hidden for want of a host or because of the edition or a
// subscription: not subscribed, not the Ludvix edition, both hosts present. Each call makes a
// newsletter of its own, so tests share no state.
MainMenuValidationFacts everythingOffered() { return {std::make_shared<FakeNewsletter>(), false, true, true}; }

// A window showing the shared menus, shown and active so shortcuts and mnemonics reach it.
template <typename Window = QWidget>
struct MenuWindow {
    Window window;
    QMenuBar* bar = nullptr;

    explicit MenuWindow(const MainMenu& menu) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the bar as its parent and deletes it, so bar is only a borrowed pointer.
        bar = new QMenuBar(&window);
        // On platforms with a system-wide menu bar Qt would move the menus out of the window;
        // keeping them inside lets the tests inspect, open and draw them.
        bar->setNativeMenuBar(false);
        layout->setMenuBar(bar);
        menu.attach(*bar);
        window.resize(640, 300);
    }
    // False when the window did not become active in time. Callers assert on it, since the later
    // checks would otherwise fail for an unrelated reason.
    bool showActive() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// Closing one popup can leave another below it active, so this repeats until none is left.
void closePopups() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

TEST(MainMenuTests, OneSetOfMenusServesEveryWindowWithIdentifiersMnemonicsAndPlainAccessibleNames) {
    MainMenu menu({QStringLiteral("Quorin 2"), false, {}}, everythingOffered());
    ASSERT_EQ(menu.menus().size(), 8u);
    EXPECT_EQ(menu.controller().debugRootMenu(), nullptr);
    EXPECT_EQ(menu.menus().front(), menu.controller().quorinRootMenu());
    EXPECT_EQ(menu.controller().quitMenuItem()->objectName(), QStringLiteral("main-menu.quorin.quit"));
    EXPECT_EQ(menu.controller().scanRootMenu()->objectName(), QStringLiteral("main-menu.scan"));
    EXPECT_EQ(menu.controller().scanForDuplicates()->objectName(), QStringLiteral("main-menu.scan.scan-for-duplicates"));
    // No counterpart on this desktop: never made.
    EXPECT_EQ(menu.controller().servicesMenuItem(), nullptr);
    EXPECT_EQ(menu.controller().hideOthersMenuItem(), nullptr);
    EXPECT_EQ(menu.controller().showAllMenuItem(), nullptr);
    const QKeySequence platformQuit(QKeySequence::Quit);
    // Some platforms define no standard quit shortcut, and the sequence is then empty; there the
    // menu is expected to fall back to Ctrl+Q.
    EXPECT_EQ(menu.controller().quitMenuItem()->shortcut(), platformQuit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : platformQuit);
    EXPECT_EQ(menu.controller().undo()->shortcut(), QKeySequence(QKeySequence::Undo));

    MenuWindow<> first(menu), second(menu);
    // Collects the letter after each title's marker, in lower case. A title written S&can would
    // give c; a second menu with the same letter makes insert report false, because Alt with that
    // letter would no longer pick one menu.
    std::set<QChar> mnemonics;
    for (QMenu* shared : menu.menus()) {
        EXPECT_TRUE(first.bar->actions().contains(shared->menuAction()));
        EXPECT_TRUE(second.bar->actions().contains(shared->menuAction()));
        const qsizetype marker = shared->title().indexOf(QLatin1Char('&'));
        ASSERT_GE(marker, 0) << shared->title().toStdString();
        EXPECT_TRUE(mnemonics.insert(shared->title().at(marker + 1).toLower()).second) << shared->title().toStdString();
        EXPECT_FALSE(shared->objectName().isEmpty());
    }
    EXPECT_EQ(first.bar->actions().size(), 8);

    // What assistive technology reads: the title without its mnemonic marker.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(first.bar);
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(bar->childCount(), 1);
    // The first menu carries the application name given in the options.
    EXPECT_EQ(bar->child(0)->text(QAccessible::Name), QStringLiteral("Quorin 2"));
    EXPECT_EQ(bar->child(1)->text(QAccessible::Name), QStringLiteral("Scan"));

    // Only the options' flag differs from the first menu: it adds the debug menu as the ninth.
    MainMenu withDebug({QStringLiteral("Quorin 2"), true, {}}, everythingOffered());
    EXPECT_EQ(withDebug.menus().size(), 9u);
    EXPECT_EQ(withDebug.controller().debugRootMenu()->objectName(), QStringLiteral("main-menu.debug"));
    EXPECT_EQ(withDebug.controller().crashMe()->objectName(), QStringLiteral("main-menu.debug.crash-me"));
}

TEST(MainMenuTests, CheckForUpdatesGoesFifthInTheApplicationMenuWithItsIdentifier) {
    MainMenu menu({}, everythingOffered());
    int checks = 0;
    QAction* item = menu.insertCheckForUpdates([&checks] { ++checks; });
    const QList<QAction*> items = menu.controller().quorinRootMenu()->actions();
    // Guards the two reads below, at the index and at the one after it.
    ASSERT_GT(items.size(), MainMenu::kCheckForUpdatesIndex + 1);
    EXPECT_EQ(items[MainMenu::kCheckForUpdatesIndex], item);
    // The new item pushes Preferences down by one and lands directly before it, so a change to the
    // items above would break the fixed index.
    EXPECT_EQ(items[MainMenu::kCheckForUpdatesIndex + 1], menu.controller().preferencesMenuItem());
    EXPECT_EQ(items[0], menu.controller().aboutMenuItem());
    EXPECT_EQ(item->objectName(), QStringLiteral("main-menu.quorin.check-for-updates"));
    EXPECT_EQ(item->text(), QStringLiteral("Check for Updates\u2026"));
    // No application controller is set, so the count can only come from the callback handed in.
    item->trigger();
    EXPECT_EQ(checks, 1);
}

// The state follows a real modal dialog without the menu being opened, so shortcuts see it; a
// triggered item still asks the rules, and the controller hears only allowed items.
TEST(MainMenuTests, ValidationFollowsAModalDialogAndOpeningAMenuRevalidatesIt) {
    auto newsletter = std::make_shared<FakeNewsletter>();
    MainMenu menu({}, {newsletter, false, true, true});
    auto application = std::make_shared<FakeApplicationController>();
    menu.controller().setApplicationController(application);
    MenuWindow<> window(menu);
    ASSERT_TRUE(window.showActive());
    const MainMenuController& c = menu.controller();
    // The test has not asked for a validation, yet the rating item is already hidden: the items
    // must be in their right state before any menu is opened.
    EXPECT_TRUE(c.aboutMenuItem()->isEnabled());
    EXPECT_FALSE(c.rateOnMAS()->isVisible());

    {
        QDialog dialog(&window.window);
        dialog.setModal(true);
        // No word of focus reaches the menu: the modal state alone must move the items.
        const QSignalBlocker focusNotices(qApp);
        dialog.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        // The items need not change inside show() itself, so the event loop gets a chance to run
        // before they are read.
        QTest::qWait(1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.aboutMenuItem()->isEnabled());
        EXPECT_FALSE(c.quitMenuItem()->isEnabled());
        EXPECT_FALSE(c.rateOnMAS()->isVisible());
        c.aboutMenuItem()->setEnabled(true);  // as if a shortcut raced the validation
        c.aboutMenuItem()->trigger();
        // An enabled action does emit when triggered, so the empty list shows that the handler
        // validated again and refused, whatever the enabled flag said.
        EXPECT_TRUE(application->performed.empty());
        dialog.hide();
        QCoreApplication::processEvents();
    }
    // The dialog is destroyed and application signals are unblocked by now; what their end has
    // queued must run before the items are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.aboutMenuItem()->isEnabled());
    c.aboutMenuItem()->trigger();
    EXPECT_EQ(application->performed, std::vector<ApplicationMenuCommand>{ApplicationMenuCommand::about});
    c.rateOnMAS()->setEnabled(true);
    // The rating item is forced on in the same way with no dialog about, and the list still holds
    // just the earlier about command.
    c.rateOnMAS()->trigger();
    EXPECT_EQ(application->performed.size(), 1u);

    // A hidden item reappears the next time its menu opens; the newsletter item follows the tutorial.
    c.aboutMenuItem()->setVisible(false);
    application->tutorial = true;
    emit c.quorinRootMenu()->aboutToShow();
    EXPECT_TRUE(c.aboutMenuItem()->isVisible());
    EXPECT_FALSE(c.subscribeMenuItem()->isVisible());
    application->tutorial = false;
    emit c.quorinRootMenu()->aboutToShow();
    EXPECT_TRUE(c.subscribeMenuItem()->isVisible());
    EXPECT_TRUE(c.subscribeMenuItem()->isEnabled());

    // The quit shortcut reaches the controller from the window.
    ASSERT_TRUE(window.showActive());
    QTest::keySequence(&window.window, c.quitMenuItem()->shortcut());
    // Earlier steps left one entry in the list, so back() is valid; the quit must have been
    // appended after it.
    EXPECT_EQ(application->performed.back(), ApplicationMenuCommand::quit);
}

TEST(MainMenuTests, WebPageAndNewsletterItemsAreHiddenWithoutTheirHosts) {
    MainMenu menu({}, {nullptr, false, false, false});
    // No window is shown here, so the rules are applied by an explicit call. The help item stays
    // visible at the end because it does not depend on either host.
    menu.revalidate();
    const MainMenuController& c = menu.controller();
    EXPECT_FALSE(c.subscribeMenuItem()->isVisible());
    EXPECT_FALSE(c.contactSupport()->isVisible());
    EXPECT_FALSE(c.moreProducts()->isVisible());
    EXPECT_FALSE(c.suggestFeature()->isVisible());
    EXPECT_TRUE(c.aboutMenuItem()->isVisible());
    EXPECT_TRUE(c.quorinHelp()->isVisible());
}

TEST(MainMenuTests, EachMenuOpensByItsMnemonic) {
    MainMenu menu({}, everythingOffered());
    MenuWindow<> window(menu);
    ASSERT_TRUE(window.showActive());
    for (QMenu* shared : menu.menus()) {
        const QString title = shared->title();
        // Qt's key codes for letters are the codes of the capitals: s becomes S, 0x53, which is
        // Qt::Key_S. A lower-case letter would give a different key.
        const QChar letter = title.at(title.indexOf(QLatin1Char('&')) + 1).toUpper();
        QTest::keyClick(&window.window, Qt::Key(letter.unicode()), Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), shared, 1000);
        EXPECT_TRUE(shared->isVisible()) << title.toStdString();
        // An open popup takes the keyboard, so it has to be gone before the next Alt combination
        // can reach the window's bar.
        closePopups();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), nullptr, 1000);
    }
}

// The same Undo command has two possible receivers, and the focused widget decides. The field's
// own undo must leave the window's counter at 0; with a button focused, which has no undo, the
// window's manager is used.
TEST(MainMenuTests, UndoReachesTheFocusedFieldElseTheWindowsUndoManager) {
    MainMenu menu({}, everythingOffered());
    MenuWindow<FakeUndoWindow> window(menu);
    auto* field = new QLineEdit(&window.window);
    auto* button = new QPushButton(QStringLiteral("Plain"), &window.window);
    window.window.layout()->addWidget(field);
    window.window.layout()->addWidget(button);
    ASSERT_TRUE(window.showActive());

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    // The three typed letters form one undo step in the line edit, so a single Ctrl+Z empties it.
    EXPECT_EQ(field->text(), QString());
    QTest::keyClicks(field, QStringLiteral("de"));
    menu.controller().undo()->trigger();  // from the menu itself
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(window.window.undos, 0);

    button->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window.window.undos, 1);
    // Nothing left to undo: the manager is not asked again; the open menu shows Undo disabled.
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window.window.undos, 1);
    emit menu.controller().editRootMenu()->aboutToShow();
    // The window's counts are now 0 steps, 1 undo and 0 redos, which makes canUndo false and
    // canRedo true.
    EXPECT_FALSE(menu.controller().undo()->isEnabled());
    EXPECT_TRUE(menu.controller().redo()->isEnabled());
    emit menu.controller().editRootMenu()->aboutToHide();
    // Undo is enabled again once the menu closes, although nothing can be undone. Qt does not fire
    // the shortcut of a disabled action, so leaving it disabled would deaden Ctrl+Z even after the
    // focus moves to a field with text to undo.
    EXPECT_TRUE(menu.controller().undo()->isEnabled());
}

TEST(MainMenuTests, WhileAModalBlockerHasTheFocusNoEditCommandAppliesAndItsShortcutBeeps) {
    MainMenu menu({}, everythingOffered());
    MenuWindow<FakeUndoWindow> window(menu);
    auto* field = new QLineEdit(QStringLiteral("kept"), &window.window);
    int beeps = 0;
    // The callback counts beeps instead of sounding them. The blocker claims the edit actions when
    // asked, yet the menu must treat them as unavailable while it has the focus.
    auto* blocker = new KQModalBlockingPropagationView(&window.window, [&] { ++beeps; });
    window.window.layout()->addWidget(field);
    window.window.layout()->addWidget(blocker);
    ASSERT_TRUE(window.showActive());
    EXPECT_TRUE(blocker->respondsToAction("copy"));
    EXPECT_TRUE(blocker->respondsToAction("selectAll"));
    EXPECT_FALSE(blocker->respondsToAction("orderFrontStandardAboutPanel")) << "application items have their own target";

    field->setFocus();
    // First the opposite case: with the field focused and its text selected Copy is enabled, so
    // the disabled items further down are due to the blocker.
    field->selectAll();
    emit menu.controller().editRootMenu()->aboutToShow();
    EXPECT_TRUE(menu.controller().actionCopy()->isEnabled()) << "the field answers copy";
    emit menu.controller().editRootMenu()->aboutToHide();

    blocker->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), blocker);
    emit menu.controller().editRootMenu()->aboutToShow();
    for (QAction* item : {menu.controller().actionCopy(), menu.controller().delete_(), menu.controller().undo(), menu.controller().selectAll()}) {
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    }
    emit menu.controller().editRootMenu()->aboutToHide();
    // Sent to the window handle and not to a widget, so Qt routes the key by focus as it would a
    // real one. The window still has one undo step, so a count of 0 means the key was held back
    // and not that there was nothing to undo.
    QTest::keyClick(window.window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window.window.undos, 0) << "undo does not reach the blocked window";
    EXPECT_EQ(beeps, 1);
    menu.controller().delete_()->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("kept"));
}

TEST(MainMenuTests, DetectionItemsGoToTheActiveDetectionWindowOnlyWhenItsValidationIsEnabled) {
    MainMenu menu({}, everythingOffered());
    MenuWindow<FakeDetectionWindow> window(menu);
    ASSERT_TRUE(window.showActive());
    FakeDetectionWindow& detection = window.window;
    // Two refusals are set up; the fake answers enabled for the remaining commands.
    detection.answers[DetectionMenuCommand::stopScan] = RouterValidationResult::disabled;
    detection.answers[DetectionMenuCommand::putBackAll] = RouterValidationResult::hidden;
    const MainMenuController& c = menu.controller();

    c.scanForDuplicates()->trigger();
    c.stopScan()->trigger();
    c.putBackAll()->trigger();
    // Three items were triggered and one command arrived: both disabled and hidden stop a command,
    // even before a menu has been opened.
    EXPECT_EQ(detection.performed, std::vector<DetectionMenuCommand>{DetectionMenuCommand::scanForDuplicates});

    emit c.scanRootMenu()->aboutToShow();
    EXPECT_TRUE(c.scanForDuplicates()->isEnabled());
    EXPECT_FALSE(c.stopScan()->isEnabled());
    // Disabled and hidden differ only in what is seen: a disabled item keeps its place, a hidden
    // one disappears.
    EXPECT_TRUE(c.stopScan()->isVisible());
    emit c.duplicatesRootMenu()->aboutToShow();
    EXPECT_FALSE(c.putBackAll()->isVisible());
    // Removing the entry brings back the default answer, enabled, and revalidate must then undo
    // the hiding without the menu being opened.
    detection.answers.erase(DetectionMenuCommand::putBackAll);
    menu.revalidate();
    EXPECT_TRUE(c.putBackAll()->isVisible());
    EXPECT_TRUE(c.putBackAll()->isEnabled());

    // Without a detection window the items stay in place, disabled, and send nothing.
    MainMenu elsewhere({QStringLiteral("Quorin 2"), false, [] { return static_cast<DetectionWindowMenuTarget*>(nullptr); }},
                       everythingOffered());
    // The options' finder returns null although a detection window is active, so the menu has to
    // rely on the finder. The count below stays at the 1 from the first part.
    elsewhere.revalidate();
    EXPECT_FALSE(elsewhere.controller().rescan()->isEnabled());
    elsewhere.controller().rescan()->trigger();
    EXPECT_EQ(detection.performed.size(), 1u);
}

TEST(MainMenuTests, TheActiveDetectionWindowMayRetitleAnItemAndOthersKeepTheirOwn) {
    MainMenu menu({}, everythingOffered());
    MenuWindow<FakeDetectionWindow> window(menu);
    ASSERT_TRUE(window.showActive());
    const MainMenuController& c = menu.controller();
    const QString rescan = c.rescan()->text();
    window.window.titles[DetectionMenuCommand::stopScan] = QStringLiteral("Stop Estimation");
    emit c.scanRootMenu()->aboutToShow();
    EXPECT_EQ(c.stopScan()->text(), QStringLiteral("Stop Estimation"));
    // The window gives no title for this command, so opening the menu must not blank or replace
    // its text.
    EXPECT_EQ(c.rescan()->text(), rescan);
    window.window.titles[DetectionMenuCommand::stopScan] = QStringLiteral("Stop Scan");
    // A changed title is also picked up by revalidate, without another opening of the menu.
    menu.revalidate();
    EXPECT_EQ(c.stopScan()->text(), QStringLiteral("Stop Scan"));
}

// Hide minimizes every window of the application; Window items act on the active one only.
TEST(MainMenuTests, HideMinimizesEveryWindowAndWindowItemsActOnTheActiveOne) {
    MainMenu menu({}, everythingOffered());
    MenuWindow<> first(menu), second(menu);
    // Shown before the first window is made active, so that both are open while only the first is
    // the target of the Window items.
    second.window.show();
    ASSERT_TRUE(first.showActive());
    const MainMenuController& c = menu.controller();

    c.zoom()->trigger();
    EXPECT_TRUE(first.window.isMaximized());
    EXPECT_FALSE(second.window.isMaximized());
    // The item toggles: a second trigger restores the size.
    c.zoom()->trigger();
    EXPECT_FALSE(first.window.isMaximized());

    c.close()->trigger();
    EXPECT_FALSE(first.window.isVisible());
    EXPECT_TRUE(second.window.isVisible());

    // Closing only hid the window, so it can be shown again; it has to be open for the check that
    // Hide reaches both.
    ASSERT_TRUE(first.showActive());
    c.hideQuorinMenuItem()->trigger();
    EXPECT_TRUE(first.window.isMinimized());
    EXPECT_TRUE(second.window.isMinimized());
}

TEST(MainMenuTests, ScreenshotOfTheMenuBarWithTheApplicationMenuOpen) {
    MainMenu menu({}, everythingOffered());
    // The callback is empty because the item is only drawn here, not triggered.
    menu.insertCheckForUpdates({});
    MenuWindow<> window(menu);
    window.window.setAutoFillBackground(true);
    ASSERT_TRUE(window.showActive());
    QMenu* application = menu.controller().quorinRootMenu();
    // Making the action active on the bar opens its menu; the popup may come a little later, so
    // the next line waits for it.
    window.bar->setActiveAction(application->menuAction());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), application, 1000);
    ASSERT_GT(application->height(), 0);

    for (const double ratio : {1.0, 2.0}) {
        const QImage bar = testkit::renderWidget(window.window, ratio);
        QImage popup = testkit::renderWidget(*application, ratio);
        // The popup is a window of its own and its position is in screen coordinates, while the
        // picture starts at the window's corner.
        const QPoint offset = window.window.mapFromGlobal(application->pos());
        // The canvas covers both pieces. With a window 300 high and a menu 400 high starting at
        // 22, the height is max(300, 422) = 422, so the menu is not cut off.
        const QSize logical(std::max(window.window.width(), offset.x() + application->width()),
                            std::max(window.window.height(), offset.y() + application->height()));
        // The size is in device pixels, for example 1280 × 600 for 640 × 300 at ratio 2. Setting
        // the ratio on the image then lets the painter keep working in logical coordinates.
        QImage shot(logical * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::white);
        {
            // The block ends the painter before the image is copied from.
            QPainter painter(&shot);
            painter.drawImage(QPoint(0, 0), bar);
            painter.drawImage(offset, popup);
        }
        // The open menu's items are drawn: its area is not a plain fill.
        const QImage area = shot.copy(QRect(offset * ratio, application->size() * ratio));
        // Every third pixel in each direction is sampled, which is enough to meet text and
        // highlights; a blank popup would yield only a few colours.
        std::set<QRgb> colours;
        for (int y = 0; y < area.height(); y += 3) {
            for (int x = 0; x < area.width(); x += 3) colours.insert(area.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 4u) << ratio;
        testkit::saveScreenshot(shot, QStringLiteral("main-menu-application@%1x").arg(int(ratio)));
    }
    // The popup is closed while the window and the menu still exist, so it does not stay open into
    // the next test.
    closePopups();
}

}  // namespace
}  // namespace quorin::app
