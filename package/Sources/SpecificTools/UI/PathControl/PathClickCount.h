#pragma once
// The click count of a mouse press, as a path control tells single clicks from the others: Qt
// delivers the second press of a double click as a press followed by a double-click event, and a
// third one as a plain press again. A press counts one more than the press before it when it comes
// within the double-click interval and near it; a double-click event always counts at least two.

#include <QPointF>

class QMouseEvent;

namespace quorin {

class PathClickCount {
public:
    // For presses and double clicks; other events leave the count alone and answer it.
    int count(const QMouseEvent& event);

private:
    int count_ = 0;
    unsigned long lastTimestamp_ = 0;
    QPointF lastPosition_;
    Qt::MouseButton lastButton_ = Qt::NoButton;
};

}  // namespace quorin
