/*
 * Holds two values and a drawing state, and leaves measuring and painting to the segmented pop-up
 * functions, which get that same state. Setters that alter the text or the visible segments go
 * through changed(), which renews the accessible name, the size and the picture; hover, attachment
 * and highlight only repaint. The attached menu drives part of the state itself through its show
 * and hide signals.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNSegmentedPopUpButton.h"

#include <cmath>

#include <QMenu>
#include <QPainter>

#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/PopUpMenuKeys.h"

namespace quorin {

QNSegmentedPopUpButton::QNSegmentedPopUpButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("segmentedPopUpButton"));
    setFocusPolicy(Qt::TabFocus);
    setFont(segmentedPopUpFont());
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The default values 5 and 10 must be turned into text here, since the state is otherwise
    // filled only by the setters.
    state_.left = text(leftValue_);
    state_.right = text(rightValue_);
    changed();
}

QString QNSegmentedPopUpButton::text(const QVariant& value) {
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // Numbers are written with up to 15 significant digits, so 0.1 + 0.2 reads "0.3". A string is
    // left as it is even when it looks like a number: "007" stays "007".
    if (isNumber && value.typeId() != QMetaType::QString) return QString::number(number, 'g', 15);
    return value.toString();
}

void QNSegmentedPopUpButton::changed() {
    setAccessibleName(segmentedPopUpAccessibleName(state_));
    updateGeometry();
    update();
}

void QNSegmentedPopUpButton::setLeftSegmentValue(const QVariant& value) {
    leftValue_ = value;
    state_.left = text(value);
    changed();
}

void QNSegmentedPopUpButton::setRightSegmentValue(const QVariant& value) {
    rightValue_ = value;
    state_.right = text(value);
    changed();
}

void QNSegmentedPopUpButton::setSegmentVisibility(SegmentVisibility visibility) {
    if (state_.visibility == visibility) return;
    state_.visibility = visibility;
    changed();
}

void QNSegmentedPopUpButton::setHovered(bool hovered) {
    hovered_ = hovered;
    state_.background = hovered ? SegmentedPopUpColors::hovered() : QColor(Qt::transparent);
    update();
}

void QNSegmentedPopUpButton::setPopUpAttached(bool attached) {
    popUpAttached_ = attached;
    state_.background = attached ? SegmentedPopUpColors::popUpAttached() : QColor(Qt::transparent);
    update();
}

void QNSegmentedPopUpButton::setHighlighted(bool highlighted) {
    state_.highlighted = highlighted;
    update();
}

void QNSegmentedPopUpButton::setMenu(QMenu* menu) {
    // The old menu must no longer change this button's state once another takes its place.
    if (menu_) disconnect(menu_, nullptr, this, nullptr);
    // The pointer is a QPointer, so it turns null if the menu is deleted elsewhere, and the checks
    // on menu_ then treat the button as having none.
    menu_ = menu;
    if (!menu) return;
    connect(menu, &QMenu::aboutToShow, this, [this] { setPopUpAttached(true); });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        setPopUpAttached(false);
        setHighlighted(false);
    });
}

void QNSegmentedPopUpButton::showMenu() {
    if (!menu_) return;
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

SegmentedPopUpLayout QNSegmentedPopUpButton::currentLayout() const { return segmentedPopUpLayout(QRectF(rect()), state_, font()); }

QSize QNSegmentedPopUpButton::sizeHint() const {
    // Rounded up so that a fraction of a pixel is not lost: a fitting width of 61.2 gives 62.
    return QSize(int(std::ceil(segmentedPopUpFittingWidth(state_, font()))), int(kSegmentedPopUpHeight));
}

void QNSegmentedPopUpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSegmentedPopUp(painter, QRectF(rect()), state_, font());
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QColor ring = palette().color(QPalette::Highlight);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring, 2));
        // Half of the 2 px pen falls outside the path, so the inset of 1 keeps the ring within the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kSegmentedPopUpCornerRadius, kSegmentedPopUpCornerRadius);
    }
}

void QNSegmentedPopUpButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void QNSegmentedPopUpButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void QNSegmentedPopUpButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    setHighlighted(true);
    showMenu();
    // popup() does not wait for a choice. With the menu open the highlight stays until
    // aboutToHide; with no menu shown, no such signal would come to clear it.
    if (!menu_ || !menu_->isVisible()) setHighlighted(false);
}

void QNSegmentedPopUpButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!menu_ || !menu_->isVisible()) setHighlighted(false);
}

void QNSegmentedPopUpButton::keyPressEvent(QKeyEvent* event) {
    // Opening by key sets no highlight; only the attached tint appears, through aboutToShow.
    if (!takePopUpMenuKey(*event, [this] { showMenu(); })) QWidget::keyPressEvent(event);
}

}  // namespace quorin
