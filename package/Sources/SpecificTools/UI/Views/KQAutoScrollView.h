#pragma once
// KQAutoScrollView: a scroll area whose content (credits) scrolls by itself, one pixel every 1/30 s
// on the given timer service, and starts over at the top once it has shown the end. The user may
// scroll at any time:
// - a touchpad gesture (wheel events with phases) stops the automatic scrolling when it begins and
//   restarts it when it ends;
// - a classic mouse wheel (no phases, no pixel deltas) stops it, scrolls, and restarts it 1.0 s
//   after the last such event; phase-less events with pixel deltas are ignored.
// While the user scrolls, the same wrap applies to where the content is.
//
// setupLayers() fades the top and bottom 7 % of the view (an opacity mask clear, opaque, opaque,
// clear at 0, 0.07, 0.93 and 1 of its height). Main thread only; the executor must be the main
// thread's.

#include <array>
#include <utility>

#include <QGradientStops>
#include <QScrollArea>

#include "platform/dispatch/TimerService.h"

class QGraphicsOpacityEffect;

namespace quorin {

class KQAutoScrollView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr dispatch::Duration kTickInterval = std::chrono::nanoseconds(1'000'000'000 / 30);
    static constexpr dispatch::Duration kWheelRestartDelay = std::chrono::seconds(1);

    KQAutoScrollView(dispatch::TimerService& timers, dispatch::ExecutorPtr executor, QWidget* parent = nullptr);
    ~KQAutoScrollView() override;

    // The edge fade's opacity stops (0 transparent, 1 opaque) from the top.
    static std::array<std::pair<double, double>, 4> edgeFadeStops();

    void setupLayers();
    // Nothing when it already runs.
    void setupAutoScroller();
    void disableAutoScroller();

    bool fadesEdges() const { return fade_ != nullptr; }
    bool isAutoScrolling() const { return timer_.isValid(); }
    bool isScrollingManually() const { return scrollingManually_; }
    bool isRestartPending() const { return restart_.isValid(); }
    float scrollLocation() const { return scrollLocation_; }
    int maxScroll() const { return maxScroll_; }
    int scrollRate() const { return scrollRate_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollTimer();
    void scrollTo(float location);
    float wrapped(float location) const;
    void cancelRestart();
    void updateFadeMask();

    dispatch::TimerService& timers_;
    dispatch::ExecutorPtr executor_;
    dispatch::TimerHandle timer_;
    dispatch::TimerHandle restart_;
    QGraphicsOpacityEffect* fade_ = nullptr;
    float scrollLocation_ = 0;
    int maxScroll_ = 0;
    int scrollRate_ = 1;
    bool scrollingManually_ = false;
    bool placing_ = false;  // the view itself moves the content
};

}  // namespace quorin
