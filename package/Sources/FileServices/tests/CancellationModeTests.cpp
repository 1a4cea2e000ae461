/*
 * Checks what a cancellation mode still permits and that the first cancellation decides. A minimal
 * subtask lends its state to the base class, whose answers are compared after each sequence of
 * cancels; the last test lets threads race on a bare state.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "FileServices/Sources/Enumeration/EnumerationSubtask.h"
#include "FileServices/Sources/Service/CancellationMode.h"

using namespace quorin;

namespace {

// The smallest adopter: the cancellation is all it has.
class Subtask final : public EnumerationSubtask {
public:
    dispatch::Future<void> completionFuture() const override { return dispatch::makeSucceededFuture(); }
    void start() override {}
    void cancelUnstarted() override {}

private:
    // The base class keeps no state here but reaches it through these two accessors, so both must
    // return the same object.
    CancellationState& cancellation() override { return state_; }
    const CancellationState& cancellation() const override { return state_; }
    CancellationState state_;
};

}  // namespace

TEST(CancellationModeTests, ModesAllowNoHeavyWorkAndLightWorkOnlyWhenKept) {
    EXPECT_TRUE(canPerformLightActivities(CancellationMode::keepLightActivities));
    EXPECT_FALSE(canPerformHeavyActivities(CancellationMode::keepLightActivities));
    EXPECT_FALSE(canPerformLightActivities(CancellationMode::stopAllActivities));
    EXPECT_FALSE(canPerformHeavyActivities(CancellationMode::stopAllActivities));
}

TEST(CancellationModeTests, SubtaskAnswersFromItsFirstCancellation) {
    struct Case {
        std::vector<CancellationMode> cancels;
        std::optional<CancellationMode> mode;
        bool light;
        bool heavy;
    };
    // The last two rows cancel twice. Keeping light work and then stopping everything leaves the
    // first mode, so light work stays allowed; in the other order it stays forbidden.
    const Case cases[] = {
        {{}, std::nullopt, true, true},
        {{CancellationMode::keepLightActivities}, CancellationMode::keepLightActivities, true, false},
        {{CancellationMode::stopAllActivities}, CancellationMode::stopAllActivities, false, false},
        {{CancellationMode::keepLightActivities, CancellationMode::stopAllActivities}, CancellationMode::keepLightActivities, true, false},
        {{CancellationMode::stopAllActivities, CancellationMode::keepLightActivities}, CancellationMode::stopAllActivities, false, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Subtask task;
        for (auto mode : cases[i].cancels) task.cancel(mode);
        EXPECT_EQ(task.mode(), cases[i].mode);
        EXPECT_EQ(task.canPerformLightActivities(), cases[i].light);
        EXPECT_EQ(task.canPerformHeavyActivities(), cases[i].heavy);
        // Being able to continue means being able to do heavy work: after a cancellation that
        // keeps light activities both answers are false, though light work is still allowed.
        EXPECT_EQ(task.unsafeCanContinue(), cases[i].heavy);
        EXPECT_EQ(static_cast<const TaskBridge&>(task).canContinue(), cases[i].heavy);
    }
}

TEST(CancellationModeTests, OnlyOneOfConcurrentCancellationsCounts) {
    CancellationState state;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        const auto mode = i % 2 ? CancellationMode::stopAllActivities : CancellationMode::keepLightActivities;
        // The mode is captured by value because the thread may run after this iteration's variable
        // is gone.
        threads.emplace_back([&, mode] {
            if (state.cancel(mode)) winners.fetch_add(1);
        });
    }
    for (auto& thread : threads) thread.join();
    // Four threads bring each mode, and which one wins is open. The checks therefore rest on what
    // holds for both: one cancel returns true, a mode is set, and heavy work is forbidden.
    EXPECT_EQ(winners.load(), 1);
    EXPECT_TRUE(state.mode().has_value());
    EXPECT_FALSE(state.canPerformHeavyActivities());
}
