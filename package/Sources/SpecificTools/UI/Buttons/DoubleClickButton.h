#pragma once
// DoubleClickButton: a push button that sends its action (ControlAction.h) on a double click, once,
// at the second press. It counts presses itself: a press within the double-click interval and
// distance of the previous one counts on, any other starts at one. Qt reports the fourth press of a
// quick series as another double click; here it is the fourth, like the third. Every press other
// than the second gets the standard push-button handling (a press and release inside click it).

#include <QPoint>
#include <QPushButton>

#include "SpecificTools/UI/Controls/ControlAction.h"

namespace quorin {

class DoubleClickButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    ControlAction& action() { return action_; }
    // The presses of the current series so far.
    int clickCount() const { return clickCount_; }

signals:
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void press(QMouseEvent* event);

    ControlAction action_;
    int clickCount_ = 0;
    quint64 lastPressTime_ = 0;
    QPoint lastPressPosition_;
};

}  // namespace quorin
