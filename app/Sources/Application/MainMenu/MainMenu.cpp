/*
 * Builds the application's menus, keeps their items' state in step with the active window and the
 * focus widget, and sends each chosen item to its receiver. The add functions make an item, store
 * its validation in validations_ and connect its trigger; the receiver is the application
 * controller, the active detection window, the focus widget or the window's undo manager, or the
 * active window itself. Validations run when the focus or the modal widget changes and when a menu
 * opens or closes. Receivers are looked up anew at each validation and each trigger, since the
 * active window may have changed in between.
 */
#include "app/Sources/Application/MainMenu/MainMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <utility>

#include "SpecificTools/UI/Responder/ResponderChain.h"
#include "SpecificTools/UI/Views/KQModalBlockingPropagationView.h"
#include "Tools/UI/AccessibilityIdentifier.h"
#include "app/Sources/Application/MainMenu/DetectionWindowMenuTarget.h"
#include "app/Sources/Application/MainMenu/WindowUndoManaging.h"

namespace quorin::app {

namespace {

QWidget* activeWindow() { return QApplication::activeWindow(); }

// None when no window is active or the active one does not implement the interface: dynamic_cast
// of a null pointer gives null.
WindowUndoManaging* windowUndoManager() { return dynamic_cast<WindowUndoManaging*>(activeWindow()); }

// The focus widget when it has the slot, none otherwise.
QWidget* focusAnswering(const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    return focus && ResponderChain::answers(*focus, slot) ? focus : nullptr;
}

// While a modal flow blocks the window, its blocker holds the focus and no edit command applies.
const KQModalBlockingPropagationView* focusedBlocker() {
    return qobject_cast<const KQModalBlockingPropagationView*>(QApplication::focusWidget());
}

void setState(QAction& item, bool visible, bool enabled) {
    item.setVisible(visible);
    item.setEnabled(enabled);
}

// Asked for a focus widget that is known to have the undo or redo slot. The three toolkit editors
// can tell whether their stack holds anything; another widget offers just the slot, so the answer
// is yes and the widget sorts it out. QPlainTextEdit needs its own branch because it does not
// derive from QTextEdit.
bool isUndoAvailable(QWidget& focus, bool undo) {
    if (auto* field = qobject_cast<QLineEdit*>(&focus)) return undo ? field->isUndoAvailable() : field->isRedoAvailable();
    if (auto* text = qobject_cast<QTextEdit*>(&focus)) {
        return undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(&focus)) {
        return undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
    }
    return true;
}

// Tries the most specific way first: the widget's own slot, then inserting the clipboard's plain
// text into a rich or plain editor, then the ordinary paste. The last suits a QLineEdit, which
// holds no formatting to begin with.
void pastePlain(QWidget& focus) {
    if (ResponderChain::sendAction("pasteAndMatchStyle", focus, nullptr)) return;
    const QString text = QGuiApplication::clipboard()->text();
    if (auto* edit = qobject_cast<QTextEdit*>(&focus)) return edit->insertPlainText(text);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(&focus)) return edit->insertPlainText(text);
    ResponderChain::sendAction("paste", focus, nullptr);
}

// Delete has no slot on the toolkit's editors: the focus widget gets the key it would have got.
void deleteInFocus(QWidget& focus) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent delivers at once and takes no ownership, so both events can live on the stack.
    // postEvent would need them on the heap.
    QCoreApplication::sendEvent(&focus, &press);
    QCoreApplication::sendEvent(&focus, &release);
}

// Desktops without a binding of their own for these still expect the usual keys.
QKeySequence fallbackShortcut(QKeySequence::StandardKey key) {
    // The empty sequence of the default case leaves the item without a shortcut.
    switch (key) {
        case QKeySequence::Quit:
            return QKeySequence(Qt::CTRL | Qt::Key_Q);
        case QKeySequence::Preferences:
            return QKeySequence(Qt::CTRL | Qt::Key_Comma);
        default:
            return {};
    }
}

// Hidden windows must stay out: showMinimized, which the Hide item calls on each window accepted
// here, would make them appear in the task list. The menus are top-level widgets too and are kept
// out as popups. Dialogs and minimized windows pass, as Qt counts a minimized window as visible.
bool isOrdinaryWindow(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && widget.isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

}  // namespace

MainMenu::MainMenu(MainMenuParts parts, MainMenuValidationFacts facts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), controller_(std::move(facts)) {
    // The order of these calls is the order in the menu bar: each one appends its menu to menus_,
    // and attach walks that list.
    buildApplicationMenu();
    buildScanMenu();
    buildEditMenu();
    buildViewMenu();
    buildGoMenu();
    buildDuplicatesMenu();
    buildWindowMenu();
    buildHelpMenu();
    if (parts_.showsDebugMenu) buildDebugMenu();

    qApp->installEventFilter(this);
    // Which window and widget the items go to decides their state: follow both.
    connect(qApp, &QApplication::focusChanged, this, [this] { revalidate(); });
    // A focus change between windows need not move the widget focus in a way the first signal
    // reports, so both are followed. A revalidation too many does no harm, as it just sets the
    // same states again.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { revalidate(); });
    // Records the modal widget that is up already, so that the first check revalidates only if it
    // has changed since. The call below gives the items their first state, before any menu was
    // opened.
    lastModalWidget_ = QApplication::activeModalWidget();
    revalidate();
}

MainMenu::~MainMenu() {
    qApp->removeEventFilter(this);
    // The menus are made without a parent, and QMenuBar::addMenu takes no ownership, so they are
    // deleted here, together with the actions they own.
    for (QMenu* menu : menus_) delete menu;
}

void MainMenu::attach(QMenuBar& menuBar) const {
    for (QMenu* menu : menus_) menuBar.addMenu(menu);
}

// Adds the updater's item after the menus are built. It gets no validation, so revalidate leaves
// its state to the caller, who receives the action. The menu is its parent and deletes it.
QAction* MainMenu::insertCheckForUpdates(std::function<void()> check) {
    QMenu* menu = controller_.quorinRootMenu();
    auto* item = new QAction(tr("Check for Updates\u2026"), menu);
    setTzAccessibilityIdentifier(*item, QString::fromStdString(controller_.accessibility()->quorin().checkForUpdates()));
    connect(item, &QAction::triggered, this, [check = std::move(check)] {
        if (check) check();
    });
    const QList<QAction*> items = menu->actions();
    // The position is read from the list as it stands now, separators included. If the menu is too
    // short, the null pointer makes insertAction append the item at the end.
    menu->insertAction(items.size() > kCheckForUpdatesIndex ? items[kCheckForUpdatesIndex] : nullptr, item);
    return item;
}

// Goes through closed menus as well: Qt fires a shortcut only for an enabled action, so an item
// left in an old state would swallow or refuse its key although nobody has opened its menu.
void MainMenu::revalidate() {
    for (const QMenu* menu : menus_) validate(*menu, Moment::settled);
}

void MainMenu::validate(const QMenu& menu, Moment moment) {
    for (QAction* item : menu.actions()) {
        // Separators, the Hide item and the updater's item have no entry and keep the state they
        // have. Items of submenus would not be reached, as the loop covers the menu's own actions.
        const auto found = validations_.find(item);
        if (found != validations_.end()) found->second(*item, moment);
    }
}

// Installed on the application object, this sees the events of the main thread's objects, so it
// sorts by type first and does little for each. It only watches: the base class's answer lets the
// event go on to its receiver.
bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowBlocked:
        case QEvent::WindowUnblocked:
        case QEvent::Show:
        case QEvent::Hide:
            // Showing or hiding a child widget cannot change which window is modal, so only
            // windows and top-level widgets lead to a check.
            if (watched->isWindowType() || (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())) {
                scheduleModalCheck();
            }
            break;
        case QEvent::Shortcut:
            // The action triggers while this event is delivered: its sender is a key press.
            if (detectionItems_.count(watched) != 0) {
                shortcutItem_ = watched;
                // A shortcut shared by several actions is ambiguous: the event arrives but the
                // action does not trigger. The mark is therefore dropped once the event is over,
                // or a later click on the item would be reported as a key press.
                QTimer::singleShot(0, this, [this] { shortcutItem_ = nullptr; });
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// The modal stack changes after the show or hide that announces it: look once the event is done.
void MainMenu::scheduleModalCheck() {
    // One check serves a whole burst of events. A dialog that opens sends its own Show and a
    // WindowBlocked to each window it blocks, and all of them end in a single timer call.
    if (modalCheckScheduled_) return;
    modalCheckScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        modalCheckScheduled_ = false;
        QWidget* modal = QApplication::activeModalWidget();
        // Ordinary windows that come and go leave the modal widget as it was, and then no
        // validation runs.
        if (modal == lastModalWidget_) return;
        lastModalWidget_ = modal;
        revalidate();
    });
}

DetectionWindowMenuTarget* MainMenu::activeDetectionWindow() const {
    // A finder given in the parts takes the place of the active window altogether; its null means
    // no detection window, without a second look.
    if (parts_.activeDetectionWindow) return parts_.activeDetectionWindow();
    return dynamic_cast<DetectionWindowMenuTarget*>(activeWindow());
}

QMenu* MainMenu::addMenu(const QString& title) {
    auto* menu = new QMenu(title);
    menus_.push_back(menu);
    // The two moments differ for undo and redo. An opening menu shows whether there is something
    // to undo right now; a closing one returns the items to the looser settled state. Without the
    // second call, an Undo found empty at opening would stay disabled, and its shortcut would be
    // dead after the user's next typing.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validate(*menu, Moment::menuOpening); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { validate(*menu, Moment::settled); });
    return menu;
}

QAction* MainMenu::addItem(QMenu& menu, const QString& title, QKeySequence::StandardKey key, Validation validation) {
    QAction* item = menu.addAction(title);
    if (key != QKeySequence::UnknownKey) {
        // A standard key may stand for several sequences, or for none on a given desktop. With
        // none for Quit, for example, the list is empty and the fallback sets Ctrl+Q. UnknownKey
        // skips both steps and gives the item no shortcut.
        item->setShortcuts(key);
        if (item->shortcuts().isEmpty()) item->setShortcut(fallbackShortcut(key));
    }
    // An item added without a validation stays enabled, as revalidate finds no entry for it.
    if (validation) validations_[item] = std::move(validation);
    return item;
}

QAction* MainMenu::addApplicationItem(QMenu& menu, const QString& title, ApplicationMenuCommand command,
                                      QKeySequence::StandardKey key) {
    QAction* item = addItem(menu, title, key, [this](QAction& action, Moment) { action.setEnabled(controller_.validateMenuItem(action)); });
    // The validation passes nothing but the action to the controller, so the command has to be
    // attached to the action before the first revalidate at the end of the constructor.
    MainMenuController::setCommand(*item, command);
    connect(item, &QAction::triggered, this, [this, item, command] {
        // A shortcut may fire between two validations: the rules are asked again before sending.
        if (!controller_.validateMenuItem(*item)) return;
        // With no application controller the choice has no effect. The local variable holds the
        // controller for the length of the call.
        if (const auto controller = controller_.applicationController()) controller->performMenuCommand(command);
    });
    return item;
}

QAction* MainMenu::addDetectionItem(QMenu& menu, const QString& title, DetectionMenuCommand command, QKeySequence::StandardKey key) {
    QAction* item = addItem(menu, title, key, [this, command](QAction& action, Moment) {
        // Three results come from one question: hidden, visible but disabled, and enabled. Without
        // a detection window the item is disabled, and no title is asked for.
        const DetectionWindowMenuTarget* target = activeDetectionWindow();
        const RouterValidationResult result = target ? target->validateMenuCommand(command) : RouterValidationResult::disabled;
        setState(action, !isHidden(result), isEnabled(result));
        if (const auto title = target ? target->titleOfMenuCommand(command) : std::nullopt) action.setText(*title);
    });
    // Lets the event filter tell these items from others, as only they report whether a key or the
    // menu chose them.
    detectionItems_.insert(item);
    connect(item, &QAction::triggered, this, [this, command, item] {
        // Takes the mark and clears it in one step, so that it counts for one trigger. A mark left
        // by a different item does not match and the choice counts as made in the menu.
        const bool byShortcut = std::exchange(shortcutItem_, nullptr) == item;
        DetectionWindowMenuTarget* target = activeDetectionWindow();
        // Asked again at the moment of choice, because the window found now may not be the one
        // that the last validation asked.
        if (target && isEnabled(target->validateMenuCommand(command))) {
            target->performMenuCommand(command, byShortcut ? RouterActionSender::shortcut : RouterActionSender::menuItem);
        }
    });
    return item;
}

// Makes an item that acts on whatever has the focus. The receiver is chosen in a fixed order: a
// modal flow's blocker, then a focus widget with the right slot, then, for undo and redo alone,
// the active window's undo manager. Validation and trigger follow the same order, so that an
// enabled item acts on the receiver that enabled it.
QAction* MainMenu::addEditItem(QMenu& menu, const QString& title, const char* slot, QKeySequence::StandardKey key) {
    const QByteArray action(slot);
    const bool isUndo = action == "undo";
    const bool reachesUndoManager = isUndo || action == "redo";
    const bool isDelete = action == "delete";
    const bool isPlainPaste = action == "pasteAndMatchStyle";
    // The slot the focus widget must have for the item to apply.
    const QByteArray needed = isDelete ? QByteArray() : isPlainPaste ? QByteArray("paste") : action;
    // Delete needs no slot and accepts any focus widget, since it works by key events. Paste and
    // Match Style asks for "paste", the slot its last resort uses. The validation and the trigger
    // share this lambda and so agree on the widget.
    auto focusTarget = [needed]() -> QWidget* {
        return needed.isEmpty() ? QApplication::focusWidget() : focusAnswering(needed.constData());
    };
    QAction* item = addItem(menu, title, key, [=](QAction& target, Moment moment) {
        bool enabled = false;
        // The blocker has to come first. Delete accepts any focus widget, so without this branch
        // it would be enabled for the blocker itself.
        if (const KQModalBlockingPropagationView* blocker = focusedBlocker()) {
            enabled = blocker->validateMenuItem(target);
        } else if (QWidget* focus = focusTarget()) {
            // Cut, copy and paste are enabled by the slot alone, whether or not something is
            // selected. Undo and redo look at the editor's stack only as the menu opens: nothing
            // here follows that stack, so a settled state based on it would go stale with the next
            // key typed.
            enabled = moment == Moment::settled || !reachesUndoManager || isUndoAvailable(*focus, isUndo);
        } else if (reachesUndoManager) {
            // Settled, the item stays usable while a manager exists: its stacks change unseen.
            if (const WindowUndoManaging* manager = windowUndoManager()) {
                enabled = moment == Moment::settled || (isUndo ? manager->canUndo() : manager->canRedo());
            }
        }
        // Edit items are always visible; only their enabled state changes.
        setState(target, true, enabled);
    });
    KQModalBlockingPropagationView::markResponderAction(*item, slot);
    connect(item, &QAction::triggered, this, [=] {
        // A shortcut may fire before the next validation has seen the blocker take the focus.
        if (focusedBlocker()) return;
        // The focus widget goes before the window's manager: undo in a text field takes back
        // typing there, not the last change made in the window.
        if (QWidget* focus = focusTarget()) {
            if (isDelete) return deleteInFocus(*focus);
            if (isPlainPaste) return pastePlain(*focus);
            ResponderChain::sendAction(action.constData(), *focus, nullptr);
            return;
        }
        if (!reachesUndoManager) return;
        WindowUndoManaging* manager = windowUndoManager();
        if (!manager) return;
        // The manager is asked again because the settled state enables the item while a manager
        // exists, even with both stacks empty. Ctrl+Z then arrives here and does nothing.
        if (isUndo && manager->canUndo()) manager->undo();
        if (!isUndo && manager->canRedo()) manager->redo();
    });
    return item;
}

QAction* MainMenu::addWindowItem(QMenu& menu, const QString& title, std::function<void(QWidget& window)> perform,
                                 QKeySequence::StandardKey key) {
    // Enabled while any window of the application is active, detection window or not. The trigger
    // looks the window up again, so the action receives the one active at that time.
    QAction* item = addItem(menu, title, key, [](QAction& action, Moment) { setState(action, true, activeWindow() != nullptr); });
    connect(item, &QAction::triggered, this, [perform = std::move(perform)] {
        if (QWidget* window = activeWindow()) perform(*window);
    });
    return item;
}

void MainMenu::buildApplicationMenu() {
    const QString& name = parts_.applicationName;
    QMenu* menu = addMenu(QLatin1Char('&') + name);
    // Must be set before insertCheckForUpdates runs, which gets this menu back from the
    // controller. The ampersand above makes the name's first letter the mnemonic: a name such as
    // "Quorin 2" opens with Alt+Q.
    controller_.setQuorinRootMenu(menu);
    controller_.setAboutMenuItem(addApplicationItem(*menu, tr("About %1").arg(name), ApplicationMenuCommand::about));
    controller_.setTellAFriendMenuItem(addApplicationItem(*menu, tr("Tell a Friend\u2026"), ApplicationMenuCommand::tellAFriend));
    controller_.setSubscribeMenuItem(addApplicationItem(*menu, tr("Subscribe to Newsletter\u2026"), ApplicationMenuCommand::subscribe));
    menu->addSeparator();
    // kCheckForUpdatesIndex: the updater's item goes here, first of this group.
    controller_.setPreferencesMenuItem(
        addApplicationItem(*menu, tr("Preferences\u2026"), ApplicationMenuCommand::preferences, QKeySequence::Preferences));
    controller_.setLicenseAgreementMenuItem(addApplicationItem(*menu, tr("License Agreement"), ApplicationMenuCommand::licenseAgreement));
    menu->addSeparator();
    QAction* hide = addItem(*menu, tr("Hide %1").arg(name), QKeySequence::UnknownKey, nullptr);
    connect(hide, &QAction::triggered, this, [] {
        // The windows are minimized one by one, as hiding them would leave the user no entry in
        // the task list to bring them back with.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (isOrdinaryWindow(*widget)) widget->showMinimized();
        }
    });
    controller_.setHideQuorinMenuItem(hide);
    menu->addSeparator();
    controller_.setQuitMenuItem(addApplicationItem(*menu, tr("Quit %1").arg(name), ApplicationMenuCommand::quit, QKeySequence::Quit));
}

void MainMenu::buildScanMenu() {
    QMenu* menu = addMenu(tr("&Scan"));
    controller_.setScanRootMenu(menu);
    controller_.setScanForDuplicates(addDetectionItem(*menu, tr("Scan for Duplicates"), DetectionMenuCommand::scanForDuplicates));
    // Both stop items are built and stay in the menu. The active window's validation decides which
    // is shown or enabled, and its titles may say what would be stopped.
    controller_.setStopScan(addDetectionItem(*menu, tr("Stop Scan"), DetectionMenuCommand::stopScan));
    controller_.setStopRemoving(addDetectionItem(*menu, tr("Stop Removing"), DetectionMenuCommand::stopRemoving));
    controller_.setStartOver(addDetectionItem(*menu, tr("Start Over"), DetectionMenuCommand::startOver));
    menu->addSeparator();
    controller_.setAddScanLocation(
        addDetectionItem(*menu, tr("Add Scan Location\u2026"), DetectionMenuCommand::addScanLocation, QKeySequence::Open));
    controller_.setRescan(addDetectionItem(*menu, tr("Rescan"), DetectionMenuCommand::rescan, QKeySequence::Refresh));
}

void MainMenu::buildEditMenu() {
    QMenu* menu = addMenu(tr("&Edit"));
    controller_.setEditRootMenu(menu);
    controller_.setUndo(addEditItem(*menu, tr("Undo"), "undo", QKeySequence::Undo));
    controller_.setRedo(addEditItem(*menu, tr("Redo"), "redo", QKeySequence::Redo));
    menu->addSeparator();
    controller_.setCut(addEditItem(*menu, tr("Cut"), "cut", QKeySequence::Cut));
    controller_.setActionCopy(addEditItem(*menu, tr("Copy"), "copy", QKeySequence::Copy));
    controller_.setPaste(addEditItem(*menu, tr("Paste"), "paste", QKeySequence::Paste));
    // Has no shortcut of its own, so it is reached through the menu.
    controller_.setPasteAndMatchStyle(addEditItem(*menu, tr("Paste and Match Style"), "pasteAndMatchStyle", QKeySequence::UnknownKey));
    controller_.setDelete(addEditItem(*menu, tr("Delete"), "delete", QKeySequence::Delete));
    controller_.setSelectAll(addEditItem(*menu, tr("Select All"), "selectAll", QKeySequence::SelectAll));
}

void MainMenu::buildViewMenu() {
    QMenu* menu = addMenu(tr("&View"));
    controller_.setViewRootMenu(menu);
    controller_.setSwitchToGridView(addDetectionItem(*menu, tr("as Grid"), DetectionMenuCommand::switchToGridView));
    controller_.setSwitchToListView(addDetectionItem(*menu, tr("as List"), DetectionMenuCommand::switchToListView));
    menu->addSeparator();
    controller_.setExpandAllEquivalences(addDetectionItem(*menu, tr("Expand All Groups"), DetectionMenuCommand::expandAllEquivalences));
    controller_.setCollapseAllEquivalences(
        addDetectionItem(*menu, tr("Collapse All Groups"), DetectionMenuCommand::collapseAllEquivalences));
    menu->addSeparator();
    // addWindowItem stores a validation that knows nothing of titles; the assignment below
    // replaces it. It has to follow this call, which would otherwise overwrite it.
    QAction* fullScreen = addWindowItem(
        *menu, tr("Enter Full Screen"),
        [](QWidget& window) { window.isFullScreen() ? window.showNormal() : window.showFullScreen(); }, QKeySequence::FullScreen);
    // The title says what choosing the item does to the active window.
    validations_[fullScreen] = [](QAction& action, Moment) {
        // Reads the window's state at each validation instead of keeping a flag, so the title is
        // right even when the window left full screen by other means than this item.
        QWidget* window = activeWindow();
        setState(action, true, window != nullptr);
        action.setText(window && window->isFullScreen() ? tr("Exit Full Screen") : tr("Enter Full Screen"));
    };
    controller_.setToggleFullScreen(fullScreen);
}

void MainMenu::buildGoMenu() {
    QMenu* menu = addMenu(tr("&Go"));
    controller_.setGoRootMenu(menu);
    // Without an active detection window the six items of this menu are disabled, like the other
    // detection items.
    controller_.setShowBriefScanResults(addDetectionItem(*menu, tr("Brief Results"), DetectionMenuCommand::showBriefScanResults));
    controller_.setShowDetailedScanResults(
        addDetectionItem(*menu, tr("Detailed Results"), DetectionMenuCommand::showDetailedScanResults));
    controller_.setShowCleanResults(addDetectionItem(*menu, tr("Removal Results"), DetectionMenuCommand::showCleanResults));
    menu->addSeparator();
    controller_.setGoToExactDuplidates(addDetectionItem(*menu, tr("Exact Duplicates"), DetectionMenuCommand::goToExactDuplicates));
    controller_.setGoToSimilarDuplidates(addDetectionItem(*menu, tr("Similar Files"), DetectionMenuCommand::goToSimilarDuplicates));
    controller_.setGoToSelectedDuplidates(addDetectionItem(*menu, tr("Selected Files"), DetectionMenuCommand::goToSelectedDuplicates));
}

void MainMenu::buildDuplicatesMenu() {
    QMenu* menu = addMenu(tr("&Duplicates"));
    controller_.setDuplicatesRootMenu(menu);
    // No item in this menu is given a key here.
    controller_.setSelect(addDetectionItem(*menu, tr("Select Duplicates"), DetectionMenuCommand::select));
    controller_.setSelectDuplicate(addDetectionItem(*menu, tr("Select This Copy"), DetectionMenuCommand::selectDuplicate));
    controller_.setQuickLook(addDetectionItem(*menu, tr("Preview"), DetectionMenuCommand::quickLook));
    menu->addSeparator();
    controller_.setRemove(addDetectionItem(*menu, tr("Remove Selected\u2026"), DetectionMenuCommand::remove));
    controller_.setPutBackAll(addDetectionItem(*menu, tr("Put Back All"), DetectionMenuCommand::putBackAll));
    menu->addSeparator();
    controller_.setExportSelectedDuplicates(
        addDetectionItem(*menu, tr("Export Selected Duplicates\u2026"), DetectionMenuCommand::exportSelectedDuplicates));
    controller_.setExportEquivalencesJSON(
        addDetectionItem(*menu, tr("Export Groups as JSON\u2026"), DetectionMenuCommand::exportEquivalencesJSON));
}

void MainMenu::buildWindowMenu() {
    QMenu* menu = addMenu(tr("&Window"));
    controller_.setWindowRootMenu(menu);
    controller_.setMinimize(addWindowItem(*menu, tr("Minimize"), [](QWidget& window) { window.showMinimized(); }));
    controller_.setZoom(addWindowItem(*menu, tr("Zoom"), [](QWidget& window) {
        // Toggles: a maximized window returns to its normal size, any other is maximized.
        window.isMaximized() ? window.showNormal() : window.showMaximized();
    }));
    menu->addSeparator();
    controller_.setBringAllToFrong(addWindowItem(*menu, tr("Bring All to Front"), [](QWidget& active) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (isOrdinaryWindow(*widget) && widget != &active) widget->raise();
        }
        // The active window was left out of the loop and is raised last, so that it ends above the
        // others and keeps the focus.
        active.raise();
        active.activateWindow();
    }));
    // close() sends a close event, which the window may refuse; it then stays open.
    controller_.setClose(addWindowItem(*menu, tr("Close"), [](QWidget& window) { window.close(); }, QKeySequence::Close));
}

void MainMenu::buildHelpMenu() {
    const QString& name = parts_.applicationName;
    QMenu* menu = addMenu(tr("&Help"));
    controller_.setHelpRootMenu(menu);
    // These items go to the application controller, whose validation alone decides their state, so
    // they do not depend on an active window.
    controller_.setQuorinHelp(addApplicationItem(*menu, tr("%1 Help").arg(name), ApplicationMenuCommand::quorinHelp, QKeySequence::HelpContents));
    controller_.setShowIntro(addApplicationItem(*menu, tr("Show Introduction"), ApplicationMenuCommand::showIntro));
    menu->addSeparator();
    controller_.setProvideFeedback(addApplicationItem(*menu, tr("Provide Feedback\u2026"), ApplicationMenuCommand::provideFeedback));
    controller_.setSuggestFeature(addApplicationItem(*menu, tr("Suggest a Feature"), ApplicationMenuCommand::suggestFeature));
    controller_.setContactSupport(addApplicationItem(*menu, tr("Contact Support"), ApplicationMenuCommand::contactSupport));
    controller_.setRateOnMAS(addApplicationItem(*menu, tr("Rate %1").arg(name), ApplicationMenuCommand::rateOnMAS));
    menu->addSeparator();
    controller_.setMoreProducts(addApplicationItem(*menu, tr("More Products"), ApplicationMenuCommand::moreProducts));
}

void MainMenu::buildDebugMenu() {
    QMenu* menu = addMenu(tr("De&bug"));
    // Runs only when the parts ask for the debug menu. Otherwise none of the setters below is
    // called from here, and code that reads these items from the controller must allow for that.
    controller_.setDebugRootMenu(menu);
    controller_.setDebugAnalytics(addApplicationItem(*menu, tr("Analytics\u2026"), ApplicationMenuCommand::debugAnalytics));
    controller_.setDebugActivity(addApplicationItem(*menu, tr("Activity Log\u2026"), ApplicationMenuCommand::debugActivity));
    controller_.setDebugDuplicatesMonitor(
        addApplicationItem(*menu, tr("Duplicates Monitor\u2026"), ApplicationMenuCommand::debugDuplicatesMonitor));
    controller_.setShowPhotosCleaningTutorial(
        addApplicationItem(*menu, tr("Photos Cleaning Tutorial"), ApplicationMenuCommand::showPhotosCleaningTutorial));
    menu->addSeparator();
    controller_.setPrintKeyViewLoop(addApplicationItem(*menu, tr("Print Key View Loop"), ApplicationMenuCommand::printKeyViewLoop));
    controller_.setPrintAchievements(addApplicationItem(*menu, tr("Print Achievements"), ApplicationMenuCommand::printAchievements));
    menu->addSeparator();
    controller_.setCrashMe(addApplicationItem(*menu, tr("Crash"), ApplicationMenuCommand::crashMe));
    controller_.setRaiseException(addApplicationItem(*menu, tr("Raise Exception"), ApplicationMenuCommand::raiseException));
}

}  // namespace quorin::app
