#pragma once
// The application's main menu, built in code: one set of menus and items that every detection
// window's menu bar shows (and the desktop's global menu bar, where there is one, through them).
// The items are handed to the MainMenuController, which stamps their identifiers, and wired:
// - the application menu, Help and Debug to the application controller (Hide minimizes the
//   application's windows; Services, Hide Others and Show All have no counterpart here);
// - Scan, View, Go and Duplicates to the active detection window, which validates each of them;
//   an item it does not answer as enabled is never sent;
// - Edit to the focus widget's slots, Undo and Redo else to the active window's undo manager;
//   while a modal blocker (KQModalBlockingPropagationView) has the focus, every Edit item is
//   disabled and sends nothing;
// - Window (and full screen) to the active window.
// Items are validated when their menu opens, when a window starts or stops being modal, when the
// focus moves and when revalidate() is called, so shortcuts follow the current state too. Items
// use the platform's standard shortcuts where there is one; every menu has a mnemonic.
// Main thread only.

#include <functional>
#include <map>
#include <set>
#include <vector>

#include <QObject>

#include "app/Sources/Application/MainMenu/MainMenuController.h"

class QMenuBar;

namespace quorin::app {

class DetectionWindowMenuTarget;

struct MainMenuParts {
    QString applicationName = QStringLiteral("Quorin 2");
    bool showsDebugMenu = false;
    // The window Scan, View, Go and Duplicates go to; by default the active window when it is a
    // detection window.
    std::function<DetectionWindowMenuTarget*()> activeDetectionWindow;
};

class MainMenu final : public QObject {
    Q_OBJECT
public:
    // Where the updater's "Check for Updates…" item goes in the application menu.
    static constexpr int kCheckForUpdatesIndex = 4;

    explicit MainMenu(MainMenuParts parts = {}, MainMenuValidationFacts facts = {}, QObject* parent = nullptr);
    ~MainMenu() override;

    MainMenuController& controller() { return controller_; }
    const MainMenuController& controller() const { return controller_; }
    // The top-level menus, in menu-bar order.
    const std::vector<QMenu*>& menus() const { return menus_; }
    // Shows the shared menus in `menuBar` (a detection window's).
    void attach(QMenuBar& menuBar) const;
    // The updater's item, stamped with its identifier; `check` runs when it is chosen.
    QAction* insertCheckForUpdates(std::function<void()> check);

    // Validates every item now.
    void revalidate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Moment { settled, menuOpening };
    using Validation = std::function<void(QAction& item, Moment moment)>;

    QMenu* addMenu(const QString& title);
    QAction* addItem(QMenu& menu, const QString& title, QKeySequence::StandardKey key, Validation validation);
    QAction* addApplicationItem(QMenu& menu, const QString& title, ApplicationMenuCommand command,
                                QKeySequence::StandardKey key = QKeySequence::UnknownKey);
    QAction* addDetectionItem(QMenu& menu, const QString& title, DetectionMenuCommand command,
                              QKeySequence::StandardKey key = QKeySequence::UnknownKey);
    QAction* addEditItem(QMenu& menu, const QString& title, const char* slot, QKeySequence::StandardKey key);
    QAction* addWindowItem(QMenu& menu, const QString& title, std::function<void(QWidget& window)> perform,
                           QKeySequence::StandardKey key = QKeySequence::UnknownKey);
    void buildApplicationMenu();
    void buildScanMenu();
    void buildEditMenu();
    void buildViewMenu();
    void buildGoMenu();
    void buildDuplicatesMenu();
    void buildWindowMenu();
    void buildHelpMenu();
    void buildDebugMenu();

    void validate(const QMenu& menu, Moment moment);
    void scheduleModalCheck();
    DetectionWindowMenuTarget* activeDetectionWindow() const;

    MainMenuParts parts_;
    MainMenuController controller_;
    std::vector<QMenu*> menus_;
    std::map<const QAction*, Validation> validations_;
    // The detection window's items, and the one whose shortcut is being delivered now.
    std::set<const QObject*> detectionItems_;
    const QObject* shortcutItem_ = nullptr;
    QPointer<QWidget> lastModalWidget_;
    bool modalCheckScheduled_ = false;
};

}  // namespace quorin::app
