/*
 * Compares each press or double click with the last one counted: the same button, soon enough and
 * near enough, extends the run, and anything else starts a new one.
 */
#include "SpecificTools/UI/PathControl/PathClickCount.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace quorin {

int PathClickCount::count(const QMouseEvent& event) {
    const bool press = event.type() == QEvent::MouseButtonPress, doubleClick = event.type() == QEvent::MouseButtonDblClick;
    if (!press && !doubleClick) return count_;
    const unsigned long now = event.timestamp();
    const QPointF where = event.globalPosition();
    // Checking the order of the timestamps first keeps the unsigned subtraction from wrapping.
    const bool follows = count_ > 0 && event.button() == lastButton_ && now >= lastTimestamp_ &&
                         now - lastTimestamp_ <= unsigned(QApplication::doubleClickInterval()) &&
                         (where - lastPosition_).manhattanLength() <= QGuiApplication::styleHints()->startDragDistance();
    if (doubleClick) {
        // The press of the same click counted it already.
        count_ = follows && now == lastTimestamp_ ? std::max(count_, 2) : std::max(follows ? count_ + 1 : 2, 2);
    } else {
        count_ = follows ? count_ + 1 : 1;
    }
    lastTimestamp_ = now;
    lastPosition_ = where;
    lastButton_ = event.button();
    return count_;
}

}  // namespace quorin
