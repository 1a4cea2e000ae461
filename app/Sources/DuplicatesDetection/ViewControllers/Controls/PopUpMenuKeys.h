#pragma once
// The keys that open a focused pop-up button's menu: Space or Down, without modifiers.

#include <QKeyEvent>

namespace quorin {

inline bool opensPopUpMenu(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Space || event.key() == Qt::Key_Down) && event.modifiers() == Qt::NoModifier;
}

// Opens the menu and takes the key when it is one of those; false for any other key.
template <typename Open>
bool takePopUpMenuKey(QKeyEvent& event, Open open) {
    if (!opensPopUpMenu(event)) return false;
    event.accept();
    open();
    return true;
}

}  // namespace quorin
