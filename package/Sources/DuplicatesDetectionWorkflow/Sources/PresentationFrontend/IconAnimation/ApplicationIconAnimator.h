#pragma once
// Plays the application icon's sprite animation while a cleaning runs: cycles of the frames in
// order, `duration` for a whole cycle, with a pause of `delay` between cycles. Switching off lets
// the cycle (or the pause) in progress finish, then the normal icon comes back; switching on again
// before that simply goes on. With no frames nothing is ever shown: the animation does not start.
//
// Timers come from the given service and fire on the given executor (the main thread's): a
// virtual clock drives the animation in tests. Use from that executor's thread only.

#include <memory>
#include <vector>

#include <QImage>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/IconAnimation/ApplicationIconSink.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerService.h"

namespace quorin {

struct ApplicationIconAnimatorEnvironment {
    dispatch::TimerService* timers = nullptr;  // none: the process's timers
    dispatch::ExecutorPtr executor;            // none: the main thread's
};

class ApplicationIconAnimator {
public:
    using Environment = ApplicationIconAnimatorEnvironment;
    static constexpr dispatch::Duration kCycleDuration = std::chrono::milliseconds(800);
    static constexpr dispatch::Duration kPauseBetweenCycles = std::chrono::milliseconds(1000);
    static constexpr int kSpriteFrameCount = 13;

    ApplicationIconAnimator(std::vector<QImage> frames, QImage normalImage, std::shared_ptr<ApplicationIconSink> application,
                            dispatch::Duration duration, dispatch::Duration delay, Environment environment = {});
    // Stops the timers; an icon left on a frame (a cycle or its pause under way) gets the normal
    // image back, so the animation never outlives its animator on screen.
    ~ApplicationIconAnimator();
    ApplicationIconAnimator(const ApplicationIconAnimator&) = delete;
    ApplicationIconAnimator& operator=(const ApplicationIconAnimator&) = delete;

    // The workflow's animation: the frames "icon_animation_sprite_0" to "_12" of the module's
    // images (those that exist, in that order), "AppIcon" as the normal icon, 0.8 s cycles, 1.0 s
    // pauses.
    static std::unique_ptr<ApplicationIconAnimator> makeForWorkflow(std::shared_ptr<ApplicationIconSink> application,
                                                                    Environment environment = {});

    // Whether the owner wants the animation to run.
    bool animating() const { return animating_; }
    void setAnimating(bool animating) { animating_ = animating; }
    // Starts a cycle unless one is running.
    void start();

    // The owner's switches: on starts a cycle when the animation was off; off lets it finish.
    void switchOn();
    void switchOff() { animating_ = false; }

    std::size_t frameCount() const { return frames_.size(); }

private:
    class Scheduler;

    const std::vector<QImage> frames_;
    const QImage normalImage_;
    const std::shared_ptr<ApplicationIconSink> application_;
    bool animating_ = false;
    std::shared_ptr<Scheduler> scheduler_;
};

}  // namespace quorin
