/*
 * Swallows input aimed at a blocked window and keeps a list of the commands it answers for.
 * event() sorts what arrives: it claims shortcuts before they can fire, drops the blocked event
 * types and leaves the rest to QWidget, from where key presses reach keyPressEvent. Separately,
 * collectMenuActions walks the menus and fills selectors_ with the names set by
 * markResponderAction, which respondsToAction then looks up.
 */
#include "SpecificTools/UI/Views/KQModalBlockingPropagationView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "SpecificTools/UI/Views/QNEventCatcherView.h"

namespace quorin {

namespace {

constexpr const char* kResponderActionProperty = "quorinResponderAction";

void collectFrom(const QList<QAction*>& actions, std::set<std::string>& into, int depth) {
    // Menus may share submenus; a depth bound keeps a menu that contains itself from looping.
    if (depth > 32) return;
    for (const QAction* item : actions) {
        if (!item || item->isSeparator()) continue;
        // An item that opens a submenu counts only through its entries; a mark on the item itself
        // is not read.
        if (QMenu* submenu = item->menu()) {
            collectFrom(submenu->actions(), into, depth + 1);
            continue;
        }
        const std::string action = KQModalBlockingPropagationView::responderAction(*item);
        if (!action.empty()) into.insert(action);
    }
}

bool isBlockedInput(QEvent::Type type) {
    // Over a blocked window the cursor stays what the blocker shows.
    return QNEventCatcherView::catches(type) || type == QEvent::CursorChange;
}

}  // namespace

// keyPressEvent calls beep_ unchecked, so an empty function is replaced here.
KQModalBlockingPropagationView::KQModalBlockingPropagationView(QWidget* parent, std::function<void()> beep)
    : QWidget(parent), beep_(beep ? std::move(beep) : [] { QApplication::beep(); }) {
    setObjectName(QStringLiteral("modalBlockingView"));
    setAccessibleName(tr("Blocked while a dialog is open"));
    setFocusPolicy(Qt::StrongFocus);
    // Over the window's controls it must take the pointer even where it paints nothing.
    setAttribute(Qt::WA_NoMousePropagation);
}

void KQModalBlockingPropagationView::markResponderAction(QAction& item, const char* action) {
    item.setProperty(kResponderActionProperty, QByteArray(action));
}

// An unmarked item has no such property; the invalid QVariant turns into an empty string, which
// collectFrom leaves out.
std::string KQModalBlockingPropagationView::responderAction(const QAction& item) {
    return item.property(kResponderActionProperty).toByteArray().toStdString();
}

void KQModalBlockingPropagationView::setExtraMenus(const std::vector<QMenu*>& menus) {
    // The menus are held as QPointer, so one deleted later reads as null and is skipped in
    // collectMenuActions.
    extraMenus_.assign(menus.begin(), menus.end());
    collectMenuActions();
}

bool KQModalBlockingPropagationView::validateMenuItem(const QAction&) const { return false; }

void KQModalBlockingPropagationView::collectMenuActions() {
    selectors_.clear();
    for (const QPointer<QMenu>& menu : extraMenus_) {
        if (menu) collectFrom(menu->actions(), selectors_, 0);
    }
    // A view without a parent is its own window and has no window around it to search.
    if (QWidget* top = window(); top && top != this) {
        for (const QMenuBar* bar : top->findChildren<QMenuBar*>()) collectFrom(bar->actions(), selectors_, 0);
        collectFrom(top->actions(), selectors_, 0);
    }
}

void KQModalBlockingPropagationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    collectMenuActions();
}

bool KQModalBlockingPropagationView::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // Accepting the override makes the key come here as a key press instead of firing the
        // window's or the menu's shortcut.
        event->accept();
        return true;
    }
    if (isBlockedInput(type)) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// True tells Qt that the focus change is dealt with, although nothing moved.
bool KQModalBlockingPropagationView::focusNextPrevChild(bool) { return true; }

void KQModalBlockingPropagationView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const bool isShortcut = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    const int key = event->key();
    const bool movesFocus = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    const bool modifierAlone = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta;
    // Ctrl+S beeps; a plain S, Shift+S, Ctrl+Tab and Ctrl by itself are swallowed silently.
    if (isShortcut && !movesFocus && !modifierAlone) beep_();
}

}  // namespace quorin
