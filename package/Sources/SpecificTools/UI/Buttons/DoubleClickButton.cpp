/*
 * Counts presses in a series and turns the second left press into the action and the signal. Qt
 * delivers presses through two handlers, and both lead to press() so that none is missed in the
 * count.
 */
#include "SpecificTools/UI/Buttons/DoubleClickButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>

namespace quorin {

void DoubleClickButton::press(QMouseEvent* event) {
    const QPoint position = event->globalPosition().toPoint();
    // The count check keeps the first press from being compared with the initial zero time and
    // position.
    const bool series = clickCount_ > 0 && event->timestamp() - lastPressTime_ <= quint64(QApplication::doubleClickInterval()) &&
                        (position - lastPressPosition_).manhattanLength() <= QGuiApplication::styleHints()->mouseDoubleClickDistance();
    clickCount_ = series ? clickCount_ + 1 : 1;
    lastPressTime_ = event->timestamp();
    lastPressPosition_ = position;
    if (clickCount_ != 2 || event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    event->accept();
    // The action may delete the button, so the signal is sent only if it still exists.
    QPointer<DoubleClickButton> self(this);
    action_.send(*this);
    if (self) emit doubleClicked();
}

void DoubleClickButton::mousePressEvent(QMouseEvent* event) { press(event); }

void DoubleClickButton::mouseDoubleClickEvent(QMouseEvent* event) { press(event); }

}  // namespace quorin
