#include "SpecificTools/UI/Buttons/RecessedButton.h"

#include <QCursor>

namespace quorin {

void RecessedButton::hoverChanged(bool hovered) { emit hoveredChanged(hovered); }

void RecessedButton::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    hoverChanged(hovered);
}

void RecessedButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    setHovered(true);
}

void RecessedButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    setHovered(false);
}

void RecessedButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    // The pointer may have come or gone while the button was hidden: no entry or exit told of it.
    setHovered(rect().contains(mapFromGlobal(QCursor::pos())));
}

void RecessedButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    setHovered(false);
}

}  // namespace quorin
