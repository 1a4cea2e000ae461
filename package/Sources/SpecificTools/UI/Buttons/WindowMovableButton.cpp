#include "SpecificTools/UI/Buttons/WindowMovableButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace quorin {

bool WindowMovableButton::startWindowMove() {
    QWindow* handle = window()->windowHandle();
    return handle && handle->startSystemMove();
}

void WindowMovableButton::mousePressEvent(QMouseEvent* event) {
    QPushButton::mousePressEvent(event);
    pressed_ = event->button() == Qt::LeftButton;
    moving_ = false;
    pressPosition_ = event->globalPosition().toPoint();
}

void WindowMovableButton::mouseMoveEvent(QMouseEvent* event) {
    if (moving_) return;
    if (pressed_ && (event->globalPosition().toPoint() - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
        moving_ = true;
        // Up: the release that ends the move is no click.
        setDown(false);
        startWindowMove();
        return;
    }
    QPushButton::mouseMoveEvent(event);
}

void WindowMovableButton::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    moving_ = false;
    // After a move the button is up, so the standard release only ends the press.
    QPushButton::mouseReleaseEvent(event);
}

}  // namespace quorin
