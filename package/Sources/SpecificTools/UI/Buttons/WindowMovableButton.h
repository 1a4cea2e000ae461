#pragma once
// WindowMovableButton: a push button on which a drag moves the window, for windows moved by their
// background. A press that moves past the drag distance hands the move to the window manager
// (QWindow::startSystemMove) and is no click; a press released without such a move clicks as usual.

#include <QPoint>
#include <QPushButton>

namespace quorin {

class WindowMovableButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    static constexpr bool mouseDownCanMoveWindow() { return true; }

protected:
    // Asks the window manager to move the window with the pointer; false when it cannot.
    virtual bool startWindowMove();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint pressPosition_;
    bool pressed_ = false;
    bool moving_ = false;
};

}  // namespace quorin
