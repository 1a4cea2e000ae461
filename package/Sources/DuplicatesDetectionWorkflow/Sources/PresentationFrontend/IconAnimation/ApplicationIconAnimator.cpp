/*
 * Plays icon frames on a repeating timer and puts the normal icon back when the animation ends.
 * The animator owns the images, the sink and the `animating_` flag; its Scheduler owns the timers
 * and the frame counter and reaches the animator through three handlers. The flag is consulted
 * only at the end of a cycle and at the end of a pause, which is why switching off never cuts a
 * cycle short. All of this state is unlocked and relies on running on the executor's thread.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/IconAnimation/ApplicationIconAnimator.h"

#include <functional>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowImages.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

bool iconTimerRuns(const dispatch::TimerHandle& timer) { return timer.isValid() && !timer.isCancelled(); }

// Read once per process: the frames that exist, in order.
const std::vector<QImage>& workflowIconFrames() {
    // A missing image is skipped, not replaced, so there may be fewer frames than
    // kSpriteFrameCount; the constructor then spreads the cycle's duration over those that were
    // found.
    static const std::vector<QImage> frames = [] {
        std::vector<QImage> found;
        for (int index = 0; index < ApplicationIconAnimator::kSpriteFrameCount; ++index) {
            QImage frame(workflowImagePath("icon_animation_sprite_" + std::to_string(index)));
            if (!frame.isNull()) found.push_back(std::move(frame));
        }
        return found;
    }();
    return frames;
}

const QImage& workflowNormalIcon() {
    static const QImage image(workflowImagePath("AppIcon"));
    return image;
}

}  // namespace

// Drives the frame timer and the pause timer; what a frame, the end and the next cycle mean is up
// to its handlers.
class ApplicationIconAnimator::Scheduler final : public std::enable_shared_from_this<Scheduler> {
public:
    // `duration` is the time of one frame here, not of a whole cycle. The timer service is kept by
    // reference and must outlive the scheduler.
    Scheduler(dispatch::Duration duration, dispatch::Duration delay, std::size_t framesCount, dispatch::TimerService& timers,
              dispatch::ExecutorPtr executor)
        : duration_(duration), delay_(delay), framesCount_(framesCount), timers_(timers), executor_(std::move(executor)) {}
    ~Scheduler() { invalidateTimers(); }

    std::size_t currentFrame() const { return currentFrame_; }
    // Whether a frame is on view: from the first frame of a cycle until the stop that follows.
    bool showsFrame() const { return showsFrame_; }

    std::function<void(Scheduler&)> updateHandler;
    std::function<void(Scheduler&)> didStopHandler;
    std::function<bool(Scheduler&)> canStartHandler;

    void start() {
        // A cycle of no frames would never end on a frame: nothing to play.
        if (framesCount_ == 0) return;
        // Keeps a second start from resetting the frame counter in the middle of a cycle.
        if (iconTimerRuns(tickTimer_)) return;
        currentFrame_ = 0;
        // The first frame appears one interval after the start, not at once.
        const dispatch::TimerSchedule every{timers_.clock()->monotonicNow() + duration_, duration_, dispatch::Duration::zero()};
        // The timer holds only a weak reference, so it does not keep the scheduler alive and a
        // late tick finds nothing to do. This needs the scheduler to be owned by a shared_ptr.
        tickTimer_ = timers_.schedule(every, executor_, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->tickCondition();
        });
    }

private:
    void tickCondition() {
        showsFrame_ = true;
        // The handler reads currentFrame(), so it has to run before the increment. With 3 frames
        // it sees 0, 1 and 2; the counter then reaches 3 and the cycle ends.
        if (updateHandler) updateHandler(*this);
        ++currentFrame_;
        if (currentFrame_ < framesCount_) return;
        tickTimer_.cancel();
        if (!canStartHandler) return;
        // When switched off during the cycle, the normal icon returns right after the last frame,
        // without a pause.
        if (!canStartHandler(*this)) {
            stop();
            return;
        }
        // The last frame stays on view through the pause, as `showsFrame_` remains true.
        delayTimer_ = timers_.after(delay_, executor_, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->delayCondition();
        });
    }

    void delayCondition() {
        if (!canStartHandler) return;
        // Asked again because the animation may have been switched off during the pause.
        if (canStartHandler(*this)) {
            start();
        } else {
            stop();
        }
    }

    void stop() {
        invalidateTimers();
        showsFrame_ = false;
        if (didStopHandler) didStopHandler(*this);
    }

    void invalidateTimers() {
        tickTimer_.cancel();
        delayTimer_.cancel();
    }

    const dispatch::Duration duration_;
    const dispatch::Duration delay_;
    const std::size_t framesCount_;
    dispatch::TimerService& timers_;
    const dispatch::ExecutorPtr executor_;
    std::size_t currentFrame_ = 0;
    bool showsFrame_ = false;
    dispatch::TimerHandle tickTimer_;
    dispatch::TimerHandle delayTimer_;
};

ApplicationIconAnimator::ApplicationIconAnimator(std::vector<QImage> frames, QImage normalImage,
                                                 std::shared_ptr<ApplicationIconSink> application, dispatch::Duration duration,
                                                 dispatch::Duration delay, Environment environment)
    : frames_(std::move(frames)), normalImage_(std::move(normalImage)), application_(std::move(application)) {
    // Guards against dividing by zero when there are no frames. With all 13 frames, a cycle of 800
    // ms gives each about 61 ms.
    const auto frameInterval = frames_.empty() ? duration : duration / static_cast<dispatch::Duration::rep>(frames_.size());
    scheduler_ = std::make_shared<Scheduler>(frameInterval, delay, frames_.size(),
                                             environment.timers ? *environment.timers : dispatch::TimerService::shared(),
                                             environment.executor ? std::move(environment.executor) : dispatch::mainExecutor());
    // The handlers capture a plain `this`, so the scheduler must not be handed to an owner that
    // outlives the animator.
    scheduler_->updateHandler = [this](Scheduler& scheduler) { application_->setApplicationIconImage(frames_.at(scheduler.currentFrame())); };
    scheduler_->didStopHandler = [this](Scheduler&) { application_->setApplicationIconImage(normalImage_); };
    // The scheduler goes with the animator, so it never asks a gone one.
    scheduler_->canStartHandler = [this](Scheduler&) { return animating_; };
}

ApplicationIconAnimator::~ApplicationIconAnimator() {
    // Destroying the scheduler cancels its timers without calling didStopHandler, so the icon has
    // to be restored here. When no frame is on view, the sink is left alone.
    if (scheduler_->showsFrame()) application_->setApplicationIconImage(normalImage_);
}

std::unique_ptr<ApplicationIconAnimator> ApplicationIconAnimator::makeForWorkflow(std::shared_ptr<ApplicationIconSink> application,
                                                                                 Environment environment) {
    return std::make_unique<ApplicationIconAnimator>(workflowIconFrames(), workflowNormalIcon(), std::move(application),
                                                     kCycleDuration, kPauseBetweenCycles, std::move(environment));
}

// Does not set `animating_`: called while the flag is off, it plays a single cycle and then stops.
void ApplicationIconAnimator::start() { scheduler_->start(); }

void ApplicationIconAnimator::switchOn() {
    // A repeated switch-on does nothing. After a switch-off in mid-cycle, the flag is set again
    // and start() leaves the running cycle as it is.
    if (animating_) return;
    animating_ = true;
    start();
}

}  // namespace quorin
