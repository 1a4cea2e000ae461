/*
 * Checks when model changes become visible, when completions and stop reports arrive, and when the
 * refresh timer and the hosts are busy. The tests run an animator on a hand-driven clock, change
 * layers in implicit or explicit transactions, then move time on and look at the presentation or
 * at counters. A commit passes model values and new animations on to the presentation; stop
 * reports and completions follow in a later turn. Tests that measure an animation call settle()
 * first, so that the layer's creation is committed before the animation is added.
 */
#include <gtest/gtest.h>

#include "platform/layers/Animator.h"
#include "platform/layers/Layer.h"
#include "platform/layers/LayerAnimations.h"
#include "platform/layers/tests/CountingHost.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;
using fixtures::LayerTestClock;

namespace {

// Both ends are given, so the shown values do not depend on the model's opacity. The fill and
// removal settings keep their defaults: the animation goes away when it ends.
BasicAnimation fade(double from, double to, double duration) {
    BasicAnimation a("opacity");
    a.from = from;
    a.to = to;
    a.duration = duration;
    return a;
}

}  // namespace

TEST(AnimatorTests, ModelChangesAtOnceAndShowsFromTheCommit) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    EXPECT_FALSE(layer->presentation().has_value()) << "nothing committed yet";
    t.settle();
    ASSERT_TRUE(layer->presentation().has_value());

    // An explicit transaction keeps the change open until commit(), so the model and the
    // presentation can be seen to differ in between: 0.5 against 1.0.
    t.animator->begin();
    layer->setOpacity(0.5);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(layer->presentation()->opacity(), 1.0) << "shown only once committed";
    t.animator->commit();
    EXPECT_DOUBLE_EQ(layer->presentation()->opacity(), 0.5);
}

// Creating the layer opens the implicit transaction. Its turn passes without effect while the
// explicit one is open, so a second settle() after the commit is needed before the layer has a
// presentation.
TEST(AnimatorTests, AnImplicitTransactionWaitsBehindAnOpenExplicitOne) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    t.animator->begin();
    t.settle();  // the implicit commit's turn comes while the explicit transaction is open
    EXPECT_FALSE(layer->presentation().has_value());
    t.animator->commit();
    t.settle();
    EXPECT_TRUE(layer->presentation().has_value());
}

TEST(AnimatorTests, CompletionRunsOnceInALaterTurnAfterEveryAnimationEnded) {
    LayerTestClock t;
    auto a = std::make_shared<Layer>(t.animator);
    auto b = std::make_shared<Layer>(t.animator);
    t.settle();
    int completions = 0;
    {
        // The scope's end commits, so both animations belong to this transaction and its
        // completion has to wait for the longer one, 0.5 s.
        Transaction transaction(*t.animator);
        transaction.setCompletion([&] { ++completions; });
        a->add(fade(0, 1, 0.25), "fade");
        b->add(fade(0, 1, 0.5), "fade");
    }
    t.advance(0.3);
    EXPECT_EQ(completions, 0) << "the longer animation still runs";
    // Moves only the clock, to 0.55 s in all, past the end of the longer animation. The completion
    // is then due but must wait for the settle() below, so callers are never re-entered from
    // within a clock tick.
    t.clock->advance(std::chrono::milliseconds(250));
    EXPECT_EQ(completions, 0) << "runs in a turn, not inside the clock";
    t.settle();
    EXPECT_EQ(completions, 1);
    // A long further advance shows that the completion was dropped after its one run.
    t.advance(5);
    EXPECT_EQ(completions, 1);
}

// With nothing to wait for, the completion is still not called from inside commit(); code after
// the commit can count on running first.
TEST(AnimatorTests, CompletionWithoutAnimationsRunsInTheNextTurn) {
    LayerTestClock t;
    int completions = 0;
    t.animator->begin();
    t.animator->setCompletion([&] { ++completions; });
    t.animator->commit();
    EXPECT_EQ(completions, 0);
    t.settle();
    EXPECT_EQ(completions, 1);
}

// The outer transaction's own animation is over after 0.2 s, but the nested one lasts 0.6 s and
// counts for both. At 0.3 s neither completion has run; at 0.7 s both have, the inner first.
TEST(AnimatorTests, AnOuterCompletionWaitsForAnimationsOfNestedTransactions) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    t.settle();
    std::vector<std::string> order;
    t.animator->begin();
    t.animator->setCompletion([&] { order.push_back("outer"); });
    layer->add(fade(0, 1, 0.2), "short");
    t.animator->begin();
    t.animator->setCompletion([&] { order.push_back("inner"); });
    layer->add(fade(0, 1, 0.6), "long");
    t.animator->commit();
    // The inner commit alone starts nothing, however many turns pass, because the outer
    // transaction is still open.
    t.settle();
    EXPECT_TRUE(order.empty()) << "nested animations start with the outermost commit";
    t.animator->commit();
    t.advance(0.3);
    EXPECT_TRUE(order.empty());
    t.advance(0.4);
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST(AnimatorTests, ARepeatingCircleHoldsItsCompletionUntilRemoved) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    layer->setPosition({50, 50});
    t.settle();
    int completions = 0;
    {
        Transaction transaction(*t.animator);
        transaction.setCompletion([&] { ++completions; });
        addCircleAnimation(*layer, true, "circle", 1.0, 2);
        fadeOpacity(*layer, "fade", 0.5, 0.25);
    }
    // The fade has long ended by now; the repeating circle alone keeps the completion back and the
    // timer armed.
    t.advance(30);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(t.animator->isTimerArmed());
    // Removal counts as an end for the transaction, so an endless animation does not block its
    // completion for good.
    layer->removeAnimation("circle");
    t.settle();
    EXPECT_EQ(completions, 1);
}

TEST(AnimatorTests, ReplacedAndRemovedAnimationsReportThatTheyDidNotFinish) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    t.settle();
    std::vector<std::pair<std::string, bool>> stops;
    auto tagged = [&](const std::string& tag, double duration) {
        BasicAnimation a = fade(0, 1, duration);
        // The tag is captured by value: the string passed in is a temporary that is gone when the
        // report comes, while `stops` outlives the animations.
        a.onStop = [&stops, tag](bool finished) { stops.emplace_back(tag, finished); };
        return a;
    };
    layer->add(tagged("first", 1), "fade");
    // The same key replaces the running animation, so "first" ends unfinished without an explicit
    // removal.
    layer->add(tagged("second", 0.25), "fade");
    layer->add(tagged("other", 1), "other");
    layer->removeAnimation("other");
    EXPECT_TRUE(stops.empty()) << "reported in a later turn";
    t.settle();
    EXPECT_EQ(stops, (std::vector<std::pair<std::string, bool>>{{"first", false}, {"other", false}}));
    t.advance(0.25);
    EXPECT_EQ(stops.back(), (std::pair<std::string, bool>{"second", true}));
    EXPECT_EQ(stops.size(), 3u);
    EXPECT_EQ(layer->animation("fade"), nullptr) << "removed on completion";
}

TEST(AnimatorTests, TheRefreshTimerRunsOnlyWhileSomethingAnimates) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    t.settle();
    EXPECT_FALSE(t.animator->isTimerArmed());
    BasicAnimation late = fade(0, 1, 0.25);
    // Begins at 1 s and ends at 1.25 s. The timer has to be armed during the wait too, or nothing
    // would wake the animator for the begin; the advances of 1.1 and 0.15 then land exactly on the
    // end.
    late.beginTime = 1;
    layer->add(late, "fade");
    t.settle();
    EXPECT_TRUE(t.animator->isTimerArmed()) << "waits for the begin";
    t.advance(1.1);
    EXPECT_TRUE(t.animator->isTimerArmed());
    EXPECT_EQ(t.animator->animatingLayerCount(), 1u);
    t.advance(0.15);
    EXPECT_FALSE(t.animator->isTimerArmed()) << "stops after the last animation";
    EXPECT_EQ(t.animator->animatingLayerCount(), 0u);
}

TEST(AnimatorTests, AnAnimationHeldAfterItsEndNeedsNoTimer) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    t.settle();
    BasicAnimation held = fade(1, 0.2, 0.25);
    held.fillMode = FillMode::Forwards;
    // Both settings are needed: the fill keeps 0.2 on show after the end, and this keeps the
    // animation from being removed with its fill. A held value does not change, so it needs no
    // frames.
    held.removedOnCompletion = false;
    layer->add(held, "hold");
    t.advance(0.5);
    EXPECT_FALSE(t.animator->isTimerArmed());
    EXPECT_DOUBLE_EQ(layer->presentation()->opacity(), 0.2);
    EXPECT_NE(layer->animation("hold"), nullptr);
}

TEST(AnimatorTests, HostsAreToldOnlyOfCommitsAndFramesNeverWhileIdle) {
    LayerTestClock t;
    auto root = std::make_shared<Layer>(t.animator);
    auto child = std::make_shared<Layer>(t.animator);
    root->addSublayer(child);
    fixtures::CountingHost host(*root);
    t.settle();
    EXPECT_EQ(host.requests, 1) << "the first commit";
    t.advance(10);
    EXPECT_EQ(host.requests, 1) << "idle";
    child->add(fade(0, 1, 0.5), "fade");
    t.settle();
    // Taken after the commit that starts the animation, so the difference counts frames only.
    const int atStart = host.requests;
    // 25 steps of 0.02 s cover the whole 0.5 s; the bounds of 24 and 26 leave room for one frame
    // more or less at either end.
    for (int frame = 0; frame < 25; ++frame) t.advance(0.02);
    EXPECT_GE(host.requests - atStart, 24) << "a frame each tick while it runs";
    EXPECT_LE(host.requests - atStart, 26);
    const int atEnd = host.requests;
    t.advance(10);
    EXPECT_EQ(host.requests, atEnd);
}

TEST(AnimatorTests, ALayerDestroyedWhileItAnimatesEndsItsAnimationsAsRemoved) {
    LayerTestClock t;
    auto layer = std::make_shared<Layer>(t.animator);
    t.settle();
    int completions = 0;
    std::vector<bool> stops;
    {
        Transaction transaction(*t.animator);
        transaction.setCompletion([&] { ++completions; });
        BasicAnimation a = fade(0, 1, 2);
        a.onStop = [&](bool finished) { stops.push_back(finished); };
        layer->add(a, "fade");
        addCircleAnimation(*layer, false, "circle", 1, 3);
    }
    t.advance(0.5);
    EXPECT_TRUE(t.animator->isTimerArmed());
    // Drops the test's reference while both animations run. The animator must not keep the layer
    // alive, and the timer is checked before any settle(), so destruction itself has to take the
    // layer off the clock.
    layer.reset();
    EXPECT_FALSE(t.animator->isTimerArmed());
    t.settle();
    // The fade reports once, as unfinished, and the transaction's completion still runs although
    // neither animation reached its end.
    EXPECT_EQ(stops, std::vector<bool>{false});
    EXPECT_EQ(completions, 1);
    t.advance(5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(stops.size(), 1u);
}

// begin() copies the enclosing setting, and a change holds only for the innermost transaction: the
// inner false is dropped by its commit, which brings back the outer true, and the last commit
// restores the default false.
TEST(AnimatorTests, NestedTransactionsInheritDisabledActions) {
    LayerTestClock t;
    EXPECT_FALSE(t.animator->disableActions());
    t.animator->begin();
    t.animator->setDisableActions(true);
    t.animator->begin();
    EXPECT_TRUE(t.animator->disableActions());
    t.animator->setDisableActions(false);
    t.animator->commit();
    EXPECT_TRUE(t.animator->disableActions());
    t.animator->commit();
    EXPECT_FALSE(t.animator->disableActions());
}

namespace {

// A layer whose "angle" asks for display(); each call notes the angle it saw and, like a radar,
// may add a sublayer.
class AngleWatcher final : public Layer {
public:
    explicit AngleWatcher(std::shared_ptr<Animator> animator) : Layer(std::move(animator)) {
        // Both flags matter: kAnimatable lets add() accept the key path, and kNeedsDisplay makes a
        // change of the shown value call display().
        angle = declareProperty({"angle", 0.0, kAnimatable | kNeedsDisplay});
    }
    std::vector<double> seen;
    bool addsSublayers = false;
    PropertyId angle = -1;

protected:
    // Reads the presented value, not the model, so `seen` records the animation's course. Adding a
    // sublayer here changes the tree during a frame, which the animator has to withstand.
    void display() override {
        seen.push_back(presentedView().number(angle));
        if (addsSublayers) addSublayer(std::make_shared<Layer>(animator()));
    }
};

}  // namespace

TEST(AnimatorTests, AKeyThatNeedsDisplayIsShownToItsLayerEachFrameByTheClock) {
    LayerTestClock t;
    auto layer = std::make_shared<AngleWatcher>(t.animator);
    t.settle();
    EXPECT_TRUE(layer->seen.empty()) << "the first value is no change";
    const double start = t.animator->now();
    BasicAnimation turn("angle");
    turn.to = -1.0;
    turn.duration = 0.5;
    layer->add(turn, "turn");
    // Set while `seen` is still empty, so each recorded display adds one sublayer and the two
    // counts can be compared at the end.
    layer->addsSublayers = true;
    t.settle();
    // 40 frames of 0.02 s reach 0.8 s. The animation takes 25 of them; the rest show that displays
    // stop soon after the end.
    for (int frame = 1; frame <= 40; ++frame) t.advanceTo(start, frame * 0.02);
    // No host draws this tree: the frames come from the clock alone.
    ASSERT_GE(layer->seen.size(), 25u);
    EXPECT_LE(layer->seen.size(), 32u) << "once per frame, not once per look";
    // The angle falls from 0 towards -1, so each entry is at most the one before. The last entry
    // is left out because the end jumps back up to the model's 0.
    for (std::size_t i = 1; i + 1 < layer->seen.size(); ++i) EXPECT_LE(layer->seen[i], layer->seen[i - 1]);
    EXPECT_LT(layer->seen[layer->seen.size() - 2], -0.9);
    EXPECT_DOUBLE_EQ(layer->seen.back(), 0.0) << "the end shows the model again";
    EXPECT_EQ(layer->sublayers().size(), layer->seen.size()) << "a display may change the tree";
    const std::size_t calls = layer->seen.size();
    t.advance(5);
    EXPECT_EQ(layer->seen.size(), calls) << "idle: no display";
    layer->setValue("angle", 2.0);
    t.settle();
    ASSERT_EQ(layer->seen.size(), calls + 1) << "a committed model change displays once";
    EXPECT_DOUBLE_EQ(layer->seen.back(), 2.0);
}

// The two advances stop at 0.49 s and 0.51 s, just either side of the delay, so the task may run
// neither early nor late.
TEST(AnimatorTests, ADelayedTaskRunsByTheAnimatorsClockUnlessCancelled) {
    LayerTestClock t;
    int ran = 0, dropped = 0;
    auto kept = t.animator->after(0.5, [&] { ++ran; });
    auto cancelled = t.animator->after(0.5, [&] { ++dropped; });
    cancelled.cancel();
    t.advance(0.49);
    EXPECT_EQ(ran, 0);
    t.advance(0.02);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(dropped, 0);
}
