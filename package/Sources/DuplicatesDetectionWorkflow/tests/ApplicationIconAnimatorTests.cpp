// The application icon's animation on a virtual clock: which image is shown when, as the owner
// switches the animation on and off mid-cycle, during the pause and back again; with no frames; and
// the workflow's own frames and icon.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowImages.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/IconAnimation/ApplicationIconAnimator.h"
#include "platform/dispatch/Clock.h"

namespace {

using namespace quorin;
using namespace std::chrono_literals;
using dispatch::Duration;

// Drives an icon animator with one-pixel images that carry their own number, and compares what
// reaches a recording sink with exact times and marks. The rig ties one virtual clock to the timer
// service and the sink, so the times recorded are those at which the timers fired. Each test
// switches the animator, moves the clock with runUntil and then reads the sink's list. Frames use
// their index as mark and the normal icon uses 255, so one list shows both the order of images and
// the return to the normal icon.
constexpr int kNormalIconMark = 255;

// A one-pixel image whose red value tells which it is.
QImage markedIcon(int mark) {
    // The mark lives in an eight-bit colour channel, so it must lie between 0 and 255, and frame
    // indices must stay below 255 to be told from the normal icon.
    QImage image(1, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(mark, 0, 0));
    return image;
}

struct ShownIcon {
    Duration at;
    int mark;  // the frame's index, or kNormalIconMark
    friend bool operator==(const ShownIcon&, const ShownIcon&) = default;
};

std::ostream& operator<<(std::ostream& out, const ShownIcon& icon) {
    return out << (icon.mark == kNormalIconMark ? std::string("normal") : "frame " + std::to_string(icon.mark)) << " at "
               << icon.at.count() << " ns";
}

class RecordingIconSink final : public ApplicationIconSink {
public:
    // The start time is read through the clock_ member, which works because clock_ is declared,
    // and so initialized, before start_. Times recorded later are relative to this moment.
    explicit RecordingIconSink(std::shared_ptr<dispatch::VirtualClock> clock) : clock_(std::move(clock)), start_(clock_->monotonicNow()) {}
    void setApplicationIconImage(const QImage& image) override {
        // A null image has no pixel to read, so it is recorded as -1, which matches neither a
        // frame nor the normal icon and makes the comparison fail visibly.
        shown.push_back({clock_->monotonicNow() - start_, image.isNull() ? -1 : qRed(image.pixel(0, 0))});
        // Kept whole because the workflow's real images carry no mark; its test compares the full
        // picture instead.
        lastImage = image;
    }
    std::vector<ShownIcon> shown;
    QImage lastImage;

private:
    std::shared_ptr<dispatch::VirtualClock> clock_;
    dispatch::MonotonicTime start_;
};

constexpr int kIconFrames = 13;
constexpr Duration kIconCycle = 800ms;
constexpr Duration kIconPause = 1000ms;
// Integer division drops the remainder: 800 ms / 13 is 61,538,461 ns, and 13 such frames last
// 799,999,993 ns, 7 ns short of kIconCycle. Expected times are therefore built from kIconFrame
// multiples, never from 800 ms.
constexpr Duration kIconFrame = kIconCycle / kIconFrames;

struct IconAnimationRig {
    explicit IconAnimationRig(int frameCount = kIconFrames) {
        std::vector<QImage> frames;
        for (int index = 0; index < frameCount; ++index) frames.push_back(markedIcon(index));
        // The members below are initialized before this body runs, so the timers and sink are
        // ready here. The animator gets a plain pointer to timers; being declared after it, the
        // animator is destroyed first.
        animator = std::make_unique<ApplicationIconAnimator>(std::move(frames), markedIcon(kNormalIconMark), sink, kIconCycle, kIconPause,
                                                             ApplicationIconAnimator::Environment{&timers, dispatch::immediateExecutor()});
    }
    void runUntil(Duration sinceStart) {
        // The clock takes a step, not a point in time, so the step is the distance from the last
        // stop. Calls must not go back in time; repeating the same time advances by zero.
        clock->advance(sinceStart - elapsed);
        elapsed = sinceStart;
    }

    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    std::shared_ptr<RecordingIconSink> sink = std::make_shared<RecordingIconSink>(clock);
    std::unique_ptr<ApplicationIconAnimator> animator;
    Duration elapsed{0};
};

// A whole cycle whose first frame timer was started at `from`.
std::vector<ShownIcon> cycleFrom(Duration from) {
    std::vector<ShownIcon> frames;
    // A frame appears when its timer fires, not when it is started, hence index + 1: from 0 ms,
    // frame 0 shows after one frame length and frame 12 after thirteen.
    for (int index = 0; index < kIconFrames; ++index) frames.push_back({from + kIconFrame * (index + 1), index});
    return frames;
}

std::vector<ShownIcon> iconsInOrder(std::initializer_list<std::vector<ShownIcon>> parts) {
    std::vector<ShownIcon> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct IconSwitch {
    Duration at;
    bool on;
};

TEST(ApplicationIconAnimatorTests, TheRunningCycleAlwaysFinishesAndTheNormalIconReturnsAtTheEndOfACycleOrOfAPause) {
    const Duration cycleEnd = kIconFrame * kIconFrames;
    // While the animation stays on, the last frame remains through the pause; the next cycle
    // counts from here, so its frame 0 comes one frame length later.
    const Duration pauseEnd = cycleEnd + kIconPause;
    struct Case {
        const char* name;
        std::vector<IconSwitch> switches;
        Duration runFor;
        std::vector<ShownIcon> expected;
    };
    // In the last case the second cycle starts at 1000 ms and shows frame 12 at 1000 ms +
    // cycleEnd, the very instant at which the abandoned pause would have ended. An old pause timer
    // still acting there would disturb the expected list.
    const Case cases[] = {
        {"steady: one cycle and its pause last 1.8 s", {{0ms, true}}, pauseEnd + cycleEnd,
         iconsInOrder({cycleFrom(0ms), cycleFrom(pauseEnd)})},
        {"off mid-cycle: the remaining frames, then the icon at once", {{0ms, true}, {kIconFrame * 5 + 1ms, false}}, 5s,
         iconsInOrder({cycleFrom(0ms), {{cycleEnd, kNormalIconMark}}})},
        {"off during the pause: the icon at the end of the pause", {{0ms, true}, {1300ms, false}}, 5s,
         iconsInOrder({cycleFrom(0ms), {{pauseEnd, kNormalIconMark}}})},
        {"off and on within a cycle: it goes on without restarting", {{0ms, true}, {kIconFrame * 3 + 1ms, false}, {kIconFrame * 3 + 2ms, true}},
         pauseEnd + kIconFrame * 2, iconsInOrder({cycleFrom(0ms), {{pauseEnd + kIconFrame, 0}, {pauseEnd + kIconFrame * 2, 1}}})},
        {"off and on during the pause: a new cycle at once, the pause's end changes nothing",
         {{0ms, true}, {1000ms, false}, {1000ms, true}}, 1000ms + cycleEnd + kIconPause + kIconFrame,
         iconsInOrder({cycleFrom(0ms), cycleFrom(1000ms), {{1000ms + cycleEnd + kIconPause + kIconFrame, 0}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IconAnimationRig rig;
        for (const auto& change : c.switches) {
            rig.runUntil(change.at);
            if (change.on) {
                rig.animator->switchOn();
            } else {
                rig.animator->switchOff();
            }
        }
        // Running on to 5 s in the cases that end switched off also proves that nothing follows
        // the normal icon, as the whole list is compared.
        rig.runUntil(c.runFor);
        EXPECT_EQ(rig.sink->shown, c.expected);
    }
}

TEST(ApplicationIconAnimatorTests, AnAnimatorThatGoesAwayOnAFrameLeavesTheNormalIconBehind) {
    const Duration cycleEnd = kIconFrame * kIconFrames;
    struct Case {
        const char* name;
        bool switchedOn;
        Duration goesAwayAt;
        std::optional<ShownIcon> lastShown;  // none: nothing shown at all
    };
    // The normal icon is due at the moment of destruction only if a frame has been shown. Half a
    // frame length after switching on, no timer has fired yet, so there is nothing to restore.
    const Case cases[] = {
        {"mid-cycle", true, kIconFrame * 4 + 1ms, ShownIcon{kIconFrame * 4 + 1ms, kNormalIconMark}},
        {"during the pause", true, cycleEnd + 300ms, ShownIcon{cycleEnd + 300ms, kNormalIconMark}},
        {"before the first frame", true, kIconFrame / 2, std::nullopt},
        {"never switched on", false, 5s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IconAnimationRig rig;
        if (c.switchedOn) rig.animator->switchOn();
        rig.runUntil(c.goesAwayAt);
        rig.animator.reset();
        // The extra 5 s would let any timer left behind by the destroyed animator reach the sink
        // and change its last entry.
        rig.runUntil(c.goesAwayAt + 5s);
        if (!c.lastShown) {
            EXPECT_TRUE(rig.sink->shown.empty());
            continue;
        }
        ASSERT_FALSE(rig.sink->shown.empty());
        EXPECT_EQ(rig.sink->shown.back(), *c.lastShown);
    }
}

TEST(ApplicationIconAnimatorTests, WithoutFramesTheAnimationNeverStartsAndTheIconIsLeftAlone) {
    IconAnimationRig rig(0);
    rig.animator->switchOn();
    rig.runUntil(10s);
    // Switching off must not show the normal icon either, since no frame ever replaced it.
    rig.animator->switchOff();
    rig.runUntil(20s);
    EXPECT_TRUE(rig.sink->shown.empty());
}

TEST(ApplicationIconAnimatorTests, TheWorkflowsAnimationPlaysItsThirteenFramesAndRestoresItsIcon) {
    auto clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers(clock);
    auto sink = std::make_shared<RecordingIconSink>(clock);
    auto animator = ApplicationIconAnimator::makeForWorkflow(sink, {&timers, dispatch::immediateExecutor()});
    ASSERT_EQ(animator->frameCount(), 13u);
    animator->switchOn();
    // Switched off before the first frame, the started cycle still plays to its end, which yields
    // exactly one cycle followed by the icon and no pause.
    animator->switchOff();
    clock->advance(5s);
    ASSERT_EQ(sink->shown.size(), 14u) << "13 frames and the icon";
    // The icon shares its time with frame 12. This also ties the workflow's own timing to the
    // constants used above.
    EXPECT_EQ(sink->shown.back().at, kIconFrame * kIconFrames);
    const QImage appIcon(workflowImagePath("AppIcon"));
    ASSERT_FALSE(appIcon.isNull());
    EXPECT_EQ(sink->lastImage, appIcon);
}

}  // namespace
