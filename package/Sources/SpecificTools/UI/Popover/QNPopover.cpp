/*
 * Shows a top-level widget shaped as a bubble with an arrow and takes it through the states
 * closed, shown and closing. showRelativeTo() stores a placement that the window geometry, the
 * content's layout and the outline all read. Closing comes in through the close event or the hide
 * event; both call announceClosing(), and the state decides which signals are still due. Set the
 * content size before showing, since a popover already shown does not pick up a new one.
 */
#include "SpecificTools/UI/Popover/QNPopover.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include "SpecificTools/UI/Application/ApplicationActivity.h"
#include "SpecificTools/UI/Views/QNEventsObserver.h"

namespace quorin {

namespace {

// Qt closes a Popup window itself on a press outside it. A Tool window stays open, which is why
// the semitransient case needs its own click observer.
Qt::WindowFlags popoverFlags(PopoverBehavior behavior) {
    if (behavior == PopoverBehavior::transient) return Qt::Popup | Qt::FramelessWindowHint;
    return Qt::Tool | Qt::FramelessWindowHint;
}

}  // namespace

QNPopover::QNPopover(QWidget* parent, PopoverBehavior behavior, ApplicationActivity* activity)
    : QWidget(parent, popoverFlags(behavior)), behavior_(behavior), activity_(activity ? activity : &ApplicationActivity::shared()) {
    // Leaves the corners and the space beside the arrow see-through, as paintEvent() fills only
    // the outline.
    setAttribute(Qt::WA_TranslucentBackground);
    if (behavior != PopoverBehavior::transient) setAttribute(Qt::WA_ShowWithoutActivating);
    if (behavior == PopoverBehavior::transient) {
        connect(activity_, &ApplicationActivity::activeChanged, this, [this](bool active) {
            if (!active && isShown()) close();
        });
    }
    if (behavior == PopoverBehavior::semitransient) {
        clicks_ = new QNEventsObserver({QEvent::MouseButtonPress}, activity_, this);
    }
}

QNPopover::~QNPopover() = default;

void QNPopover::setContentWidget(QWidget* content) {
    // The old content is detached, not deleted: it becomes a hidden widget without a parent, and
    // the caller has to look after it.
    if (content_ && content_ != content) content_->setParent(nullptr);
    content_ = content;
    if (content_) {
        // setParent() hides the widget it moves, so show() has to follow.
        content_->setParent(this);
        layoutContent();
        content_->show();
    }
}

void QNPopover::setContentSize(const QSize& size) { contentSize_ = size; }

void QNPopover::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void QNPopover::layoutContent() {
    // Before the first showing the bubble is empty, so the content size stands in at the origin.
    if (content_) content_->setGeometry(placement_.bubble.isEmpty() ? QRect(QPoint(0, 0), contentSize_) : placement_.bubble);
}

void QNPopover::showRelativeTo(QWidget& anchor, const QRect& rectInAnchor, PopoverEdge preferredEdge) {
    if (state_ != State::closed) return;
    // Emitted before the content size is read, so a handler can still change it for this showing.
    emit willShow();
    const QRect anchorOnScreen(anchor.mapToGlobal(rectInAnchor.topLeft()), rectInAnchor.size());
    const QScreen* screen = anchor.screen();
    // Without a screen, an area of 8000 by 8000 around the anchor's corner leaves ordinary
    // popovers where they were first placed.
    const QRect available = screen ? screen->availableGeometry() : QRect(anchorOnScreen.topLeft() - QPoint(4000, 4000), QSize(8000, 8000));
    placement_ = placePopover(anchorOnScreen, contentSize_, preferredEdge, available);
    anchorWindow_ = anchor.window();
    setGeometry(placement_.frame);
    layoutContent();
    // Set before show(), so a close that arrives during showing is still announced.
    state_ = State::shown;
    if (clicks_) {
        clicks_->startObservations([this](QObject* receiver, QEvent& event) {
            auto* window = anchorWindow_ ? anchorWindow_->windowHandle() : nullptr;
            // Only a press delivered to the anchor's native window counts, which leaves other
            // windows usable. The guarded pointer covers an anchor window that has been destroyed.
            if (!receiver || receiver != window || !isShown()) return;
            // The cast holds because the observer is created for mouse presses only.
            const QPointF global = static_cast<QMouseEvent&>(event).globalPosition();
            if (!geometry().contains(global.toPoint())) close();
        });
    }
    show();
    raise();
    emit didShow();
}

QPainterPath QNPopover::outline() const {
    // Half a pixel inwards centres the one pixel border on pixels: a bubble 200 wide is outlined
    // from 0.5 to 199.5.
    const QRectF bubble = QRectF(placement_.bubble).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(bubble, kPopoverCornerRadius, kPopoverCornerRadius);
    const QPointF tip = placement_.arrowTip;
    QPolygonF arrow;
    switch (placement_.edge) {
        case PopoverEdge::bottom:
            // The arrow's base lies one pixel inside the bubble, so the two shapes overlap and
            // unite into one outline with no line across the base.
            arrow << QPointF(tip.x() - kPopoverArrowHalfWidth, bubble.top() + 1) << tip << QPointF(tip.x() + kPopoverArrowHalfWidth, bubble.top() + 1);
            break;
        case PopoverEdge::top:
            arrow << QPointF(tip.x() - kPopoverArrowHalfWidth, bubble.bottom() - 1) << tip
                  << QPointF(tip.x() + kPopoverArrowHalfWidth, bubble.bottom() - 1);
            break;
        case PopoverEdge::right:
            arrow << QPointF(bubble.left() + 1, tip.y() - kPopoverArrowHalfWidth) << tip << QPointF(bubble.left() + 1, tip.y() + kPopoverArrowHalfWidth);
            break;
        case PopoverEdge::left:
            arrow << QPointF(bubble.right() - 1, tip.y() - kPopoverArrowHalfWidth) << tip
                  << QPointF(bubble.right() - 1, tip.y() + kPopoverArrowHalfWidth);
            break;
    }
    QPainterPath pointer;
    pointer.addPolygon(arrow);
    pointer.closeSubpath();
    return path.united(pointer);
}

void QNPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = background_.isValid() ? background_ : palette().color(QPalette::Window);
    const QPainterPath path = outline();
    painter.fillPath(path, fill);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}

void QNPopover::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Whichever event comes first announces, and later calls return at once. The state changes before
// the signal, so a handler that calls close() again cannot repeat it.
void QNPopover::announceClosing() {
    if (state_ != State::shown) return;
    state_ = State::closing;
    if (clicks_) clicks_->stopObservations();
    emit willClose();
}

void QNPopover::closeEvent(QCloseEvent* event) {
    // Announced before the widget hides, so willClose handlers still find it visible.
    announceClosing();
    QWidget::closeEvent(event);
}

void QNPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden without a close (its window went away): still told in order.
    announceClosing();
    // Hiding a popover that was not shown through showRelativeTo() ends here without a signal.
    if (state_ != State::closing) return;
    // Set before didClose, so a handler may show the popover again straight away.
    state_ = State::closed;
    emit didClose();
}

}  // namespace quorin
