/*
 * Moves the content by a repeating timer and passes control between that timer and the user.
 * setupAutoScroller starts the ticks, each of which adds scrollRate_ to scrollLocation_ and places
 * the scroll bar there; disableAutoScroller ends them and lets scrollContentsBy take the location
 * from the bar instead. wheelEvent switches between the two, with restart_ holding the delayed
 * return after a mouse wheel.
 */
#include "SpecificTools/UI/Views/KQAutoScrollView.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QScrollBar>
#include <QWheelEvent>

namespace quorin {

KQAutoScrollView::KQAutoScrollView(dispatch::TimerService& timers, dispatch::ExecutorPtr executor, QWidget* parent)
    : QScrollArea(parent), timers_(timers), executor_(std::move(executor)) {
    setObjectName(QStringLiteral("autoScrollView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
}

KQAutoScrollView::~KQAutoScrollView() {
    timer_.cancel();
    restart_.cancel();
}

std::array<std::pair<double, double>, 4> KQAutoScrollView::edgeFadeStops() {
    return {{{0.0, 0.0}, {0.07, 1.0}, {0.93, 1.0}, {1.0, 0.0}}};
}

void KQAutoScrollView::setupLayers() {
    if (!fade_) {
        fade_ = new QGraphicsOpacityEffect(this);
        fade_->setOpacity(1);
        viewport()->setGraphicsEffect(fade_);
    }
    updateFadeMask();
}

void KQAutoScrollView::updateFadeMask() {
    if (!fade_) return;
    // The gradient is in viewport pixels, so a resize must rebuild it: at a height of 200 the
    // upper fade covers 14 pixels.
    QLinearGradient gradient(0, 0, 0, viewport()->height());
    for (const auto& [at, opacity] : edgeFadeStops()) gradient.setColorAt(at, QColor(0, 0, 0, qRound(opacity * 255)));
    fade_->setOpacityMask(QBrush(gradient));
}

void KQAutoScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    updateFadeMask();
}

void KQAutoScrollView::setupAutoScroller() {
    if (timer_.isValid()) return;
    scrollingManually_ = false;
    // Starting from the bar's value carries on from where the user left the content.
    scrollLocation_ = float(verticalScrollBar()->value());
    const int documentHeight = widget() ? widget()->height() : 0;
    maxScroll_ = documentHeight - viewport()->height();
    scrollRate_ = 1;
    timer_ = timers_.schedule({timers_.clock()->monotonicNow() + kTickInterval, kTickInterval}, executor_, [this] { scrollTimer(); });
}

void KQAutoScrollView::disableAutoScroller() {
    timer_.cancel();
    // setupAutoScroller returns early on a valid handle, so the handle is emptied as well as
    // cancelled.
    timer_ = {};
    scrollingManually_ = true;
}

void KQAutoScrollView::cancelRestart() {
    restart_.cancel();
    restart_ = {};
}

// With maxScroll_ at 300, 300 stays, 301 goes to 0 and -1 to 300. A negative maxScroll_ (content
// shorter than the view) gives 0 for any location.
float KQAutoScrollView::wrapped(float location) const {
    if (location > float(maxScroll_)) return 0;
    if (location < 0) return float(std::max(maxScroll_, 0));
    return location;
}

void KQAutoScrollView::scrollTo(float location) {
    placing_ = true;
    verticalScrollBar()->setValue(int(location));
    placing_ = false;
}

void KQAutoScrollView::scrollTimer() {
    // The scroll bar would show a position the user did not choose.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollLocation_ = wrapped(scrollLocation_ + float(scrollRate_));
    scrollTo(scrollLocation_);
}

void KQAutoScrollView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    // While the ticks run, they own the location. placing_ also stops the nested call that
    // scrollTo below sets off by moving the bar.
    if (placing_ || !scrollingManually_) return;
    scrollLocation_ = wrapped(float(verticalScrollBar()->value()));
    if (int(scrollLocation_) != verticalScrollBar()->value()) scrollTo(scrollLocation_);
}

void KQAutoScrollView::wheelEvent(QWheelEvent* event) {
    switch (event->phase()) {
        case Qt::ScrollBegin:
        case Qt::ScrollMomentum:
            cancelRestart();
            disableAutoScroller();
            event->accept();
            return;
        case Qt::ScrollUpdate: QScrollArea::wheelEvent(event); return;
        case Qt::ScrollEnd:
            cancelRestart();
            setupAutoScroller();
            event->accept();
            return;
        case Qt::NoScrollPhase: break;
    }
    if (!event->pixelDelta().isNull()) {
        event->ignore();
        return;
    }
    // Stopping first sets scrollingManually_, so the move made by the base class is taken up in
    // scrollContentsBy.
    if (timer_.isValid()) disableAutoScroller();
    QScrollArea::wheelEvent(event);
    cancelRestart();
    // Each wheel event replaces the wait: turns at 0 s and 0.6 s restart the scrolling at 1.6 s.
    restart_ = timers_.after(kWheelRestartDelay, executor_, [this] {
        restart_ = {};
        setupAutoScroller();
    });
}

}  // namespace quorin
