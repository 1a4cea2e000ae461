#pragma once
// A layer animator on a virtual clock whose timers and later turns run only when a test moves the
// clock or lets the turns go, so a test reads animations at exact times.

#include <chrono>
#include <memory>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/layers/Animator.h"
#include "platform/layers/Layer.h"

namespace quorin::layers::fixtures {

class LayerTestClock {
public:
    LayerTestClock()
        : clock(std::make_shared<dispatch::VirtualClock>()),
          timers(clock),
          turns(std::make_shared<dispatch::testing::ManualExecutor>()),
          animator(Animator::create(timers, turns)) {}

    // Runs the turns that are due (and the turns they post) until none is left.
    void settle() {
        for (int round = 0; round < 1000 && turns->pending() > 0; ++round) turns->runAll();
    }
    // Ends the current turn, moves the clock by `seconds` (firing the timers on the way) and lets
    // the turns that brought run.
    void advance(double seconds) {
        settle();
        clock->advance(std::chrono::round<dispatch::Duration>(std::chrono::duration<double>(seconds)));
        settle();
    }
    // Moves the clock to `seconds` after `origin` (an earlier now()).
    void advanceTo(double origin, double seconds) { advance(origin + seconds - animator->now()); }

    std::shared_ptr<dispatch::VirtualClock> clock;
    dispatch::TimerService timers;
    std::shared_ptr<dispatch::testing::ManualExecutor> turns;
    std::shared_ptr<Animator> animator;
};

// A plain layer at `frame` filled with `color`.
inline LayerPtr filledLayer(const std::shared_ptr<Animator>& animator, QRectF frame, QColor color, double cornerRadius = 0) {
    auto layer = std::make_shared<Layer>(animator);
    layer->setFrame(frame);
    layer->setBackgroundColor(color);
    layer->setCornerRadius(cornerRadius);
    return layer;
}

// One committed layer on its own clock, read at times counted from a start.
struct OneLayer {
    OneLayer() { restart(); }
    // Commits what was set up and counts from now.
    void restart() {
        t.settle();
        start = t.animator->now();
    }
    Presentation at(double seconds) {
        t.advanceTo(start, seconds);
        return *layer->presentation();
    }
    double shownAt(double seconds, const char* keyPath) { return at(seconds).number(keyPath); }

    LayerTestClock t;
    LayerPtr layer = std::make_shared<Layer>(t.animator);
    double start = 0;
};

}  // namespace quorin::layers::fixtures
