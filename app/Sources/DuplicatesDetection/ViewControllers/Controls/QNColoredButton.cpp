/*
 * Keeps the base button's text colour in step with the pressed state. Presses, releases and both
 * setters lead to showTitleColor(), which works out the colour afresh, so there is no separate
 * state to keep in line.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNColoredButton.h"

namespace quorin {

QNColoredButton::QNColoredButton(std::shared_ptr<layers::Animator> animator, QWidget* parent) : QNButton(std::move(animator), parent) {
    setObjectName(QStringLiteral("coloredButton"));
    connect(this, &QAbstractButton::pressed, this, &QNColoredButton::showTitleColor);
    connect(this, &QAbstractButton::released, this, &QNColoredButton::showTitleColor);
    showTitleColor();
}

void QNColoredButton::setTitleColor(const QColor& color) {
    titleColor_ = color;
    showTitleColor();
}

void QNColoredButton::setHighlightedTitleColor(const QColor& color) {
    highlightedTitleColor_ = color;
    showTitleColor();
}

QColor QNColoredButton::shownTitleColor() const {
    // An invalid colour stands for the default, so setting QColor() brings dark grey or, when not
    // pressed, white back.
    if (isDown()) return highlightedTitleColor_.isValid() ? highlightedTitleColor_ : QColor(Qt::darkGray);
    return titleColor_.isValid() ? titleColor_ : QColor(Qt::white);
}

void QNColoredButton::showTitleColor() {
    const QColor color = shownTitleColor();
    if (textColor() != color) setTextColor(color);
}

}  // namespace quorin
