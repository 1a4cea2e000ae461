#pragma once
// The keys that open a focused pop-up button's menu: Space or Down, without modifiers.

#include <QKeyEvent>

namespace quorin {

inline bool opensPopUpMenu(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Space || event.key() == Qt::Key_Down) && event.modifiers() == Qt::NoModifier;
}

}  // namespace quorin
