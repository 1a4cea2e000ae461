#pragma once
// RecessedButton: a push button that knows whether the pointer is over it, and stays right about it
// across hiding and showing: hidden, it is not hovered; shown again, it is hovered when the pointer
// is over it then. Subclasses that react to the pointer entering and leaving override
// hoverChanged; the next entry and exit after a show change the state again as usual.

#include <QPushButton>

namespace quorin {

class RecessedButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    bool isHovered() const { return hovered_; }

signals:
    void hoveredChanged(bool hovered);

protected:
    // Called once per change, after isHovered() has changed.
    virtual void hoverChanged(bool hovered);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered);

    bool hovered_ = false;
};

}  // namespace quorin
