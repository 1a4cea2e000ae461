// The cleaning context's step runners, with performers the tests inject.

#include <gtest/gtest.h>

#include "CleaningService/Sources/Model/CleaningContext.h"
#include "CleaningService/tests/CleaningTestSupport.h"

using namespace cleaningtest;

namespace {

// Performers that answer from queues the test fills and record what they were asked.
class CleaningContextTests : public ::testing::Test {
protected:
    // The performers and the reports writer capture this fixture by pointer, so a context must not
    // outlive the test that made it. `fake` goes to the session, and the block that says whether
    // work may continue answers true throughout.
    CleaningContext makeContext(bool fake = false) {
        CleaningPerformers performers;
        performers.cleaningOption = [this](CleaningItem&, CleaningContext&) { return next(optionAnswers); };
        performers.hardLinkReplacement = [this](CleaningItem&, CleaningContext&) { return next(linkAnswers); };
        // The action is recorded before the refusal is decided, so an action whose undo fails
        // still shows up in `reverted`.
        performers.revert = [this](const CleaningAction& action, CleanableItem&, CleaningContext&) -> Result<void> {
            reverted.push_back(&action);
            if (failRevertOf == &action) return posixError(EACCES);
            return {};
        };
        // Notes the seconds asked for instead of sleeping, so a test can check the wait without
        // spending it.
        performers.wait = [this](double seconds) { waited.push_back(seconds); };
        return CleaningContext([this](const SessionReport& report) { reports.push_back(report.kind); },
                               session(std::make_shared<DefaultCleaningPolicy>(), fake), [] { return true; }, std::move(performers));
    }
    // Takes answers first in, first out. The call is counted even when the queue is empty; the
    // answer is then a success holding a null action, which stands for nothing to do. The front is
    // copied out before the erase, which would leave a reference to it dangling.
    Result<CleaningActionPtr> next(std::vector<Result<CleaningActionPtr>>& answers) {
        ++calls;
        if (answers.empty()) return CleaningActionPtr();
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    std::vector<Result<CleaningActionPtr>> optionAnswers;
    std::vector<Result<CleaningActionPtr>> linkAnswers;
    // Plain addresses, compared by identity: a test keeps its own pointer to each action it
    // expects to find here.
    std::vector<const CleaningAction*> reverted;
    // Null refuses no undo, since the address of an action is never null.
    const CleaningAction* failRevertOf = nullptr;
    std::vector<double> waited;
    std::vector<SessionReport::Kind> reports;
    // Shared by both step performers; undoing an action does not count.
    int calls = 0;
    std::shared_ptr<CleaningItem> item = itemAt("/data", {"a", "file.jpg"});
};

}  // namespace

TEST_F(CleaningContextTests, StepsAppendTheirActionsInOrder) {
    auto context = makeContext();
    const CleaningActionPtr moved = std::make_shared<CleaningMovedToTrashAction>(std::nullopt, std::nullopt);
    const CleaningActionPtr linked = std::make_shared<CleaningReplacedWithHardlinkAction>(3, std::nullopt, std::nullopt);
    optionAnswers = {moved};
    linkAnswers = {linked};
    context.applyCleaningOption(*item);
    context.applyHardLinkReplacement(*item);
    EXPECT_EQ(item->actions(), (CleaningActions{moved, linked}));

    // A performer that has nothing to do records nothing.
    context.applyHardLinkReplacement(*item);
    // The first link step used up the one queued answer, so the second got a null action and the
    // count stays at 2.
    EXPECT_EQ(item->actions().size(), 2u);
    EXPECT_TRUE(reverted.empty());
}

// Actions that can be undone, and whose undo the test records.
CleaningActionPtr revertible() { return std::make_shared<CleaningDeletedITunesItemAction>(nullptr); }

TEST_F(CleaningContextTests, AFailureRevertsTheDoneActionsLastFirstAndLaterStepsSkipTheItem) {
    auto context = makeContext();
    const CleaningActionPtr first = revertible();
    const CleaningActionPtr second = revertible();
    context.appendAction(first, *item);
    context.appendAction(second, *item);
    const Error refused = posixError(EROFS);
    linkAnswers = {refused};
    context.applyHardLinkReplacement(*item);

    // Asserted rather than expected, because `std::get` on the state below throws if the item is
    // not in its failed state.
    ASSERT_TRUE(item->hasFailed());
    EXPECT_EQ(std::get<CleaningItem::Failed>(item->state()).error, refused);
    EXPECT_EQ(reverted, (std::vector<const CleaningAction*>{second.get(), first.get()}));

    // Nothing more runs for a failed item, and a later failure does not replace the first.
    calls = 0;
    // Both queues are empty by now, so a step that did run would leave no action behind either.
    // Setting the counter back to 0 is what tells a skipped performer from one with nothing to do.
    context.applyCleaningOption(*item);
    context.applyHardLinkReplacement(*item);
    EXPECT_EQ(calls, 0);
    context.failItem(*item, CleaningError(CleaningError::undefined).toError());
    EXPECT_EQ(std::get<CleaningItem::Failed>(item->state()).error, refused);
    // Still the two undos of the first failure: failing the item again does not undo its actions a
    // second time.
    EXPECT_EQ(reverted.size(), 2u);
}

TEST_F(CleaningContextTests, RevertingStopsAtTheFirstActionThatCannotBeUndone) {
    auto context = makeContext();
    const CleaningActionPtr first = revertible();
    const CleaningActionPtr second = revertible();
    const CleaningActionPtr third = revertible();
    for (const auto& action : {first, second, third}) context.appendAction(action, *item);
    failRevertOf = second.get();
    const Error failure = CleaningError(CleaningError::sourceURLIsMissing).toError();
    context.failItem(*item, failure);

    // The third action is undone, the second is asked for and refuses, and the first is never
    // tried.
    EXPECT_EQ(reverted, (std::vector<const CleaningAction*>{third.get(), second.get()}));
    // The item keeps the failure that failed it, not the revert's.
    EXPECT_EQ(std::get<CleaningItem::Failed>(item->state()).error, failure);
    // The action that refused counts as still in effect, together with the one before it; the
    // third, undone, has dropped out.
    EXPECT_EQ(std::get<CleaningItem::Failed>(item->state()).actionsInEffect, (CleaningActions{first, second}));
}

// A permanent removal is never taken back, not even on paper: it stays in effect with every action
// before it, and nothing before it is undone.
TEST_F(CleaningContextTests, AnActionThatCanNeverBeUndoneStaysInEffectWithThoseBeforeIt) {
    auto context = makeContext();
    const CleaningActionPtr first = revertible();
    const CleaningActionPtr removed = std::make_shared<CleaningRemovedAction>();
    const CleaningActionPtr third = revertible();
    for (const auto& action : {first, removed, third}) context.appendAction(action, *item);
    context.failItem(*item, CleaningError(CleaningError::sourceURLIsMissing).toError());

    // Unlike an undo that is refused, the removal never reaches the revert performer, so
    // `reverted` holds the third action alone.
    EXPECT_EQ(reverted, (std::vector<const CleaningAction*>{third.get()}));
    EXPECT_EQ(std::get<CleaningItem::Failed>(item->state()).actionsInEffect, (CleaningActions{first, removed}));
}

TEST_F(CleaningContextTests, AFakeRemovalOnlyWaitsInsteadOfReverting) {
    auto context = makeContext(true);
    context.appendAction(std::make_shared<CleaningRemovedAction>(), *item);
    optionAnswers = {Result<CleaningActionPtr>(posixError(ENOSPC))};
    context.applyCleaningOption(*item);
    EXPECT_TRUE(item->hasFailed());
    EXPECT_TRUE(reverted.empty());
    // One recorded wait, compared exactly as a double.
    EXPECT_EQ(waited, (std::vector<double>{0.3}));
}

TEST_F(CleaningContextTests, TheContextKeepsItsReportsWriterAndAgents) {
    auto context = makeContext();
    ASSERT_TRUE(context.session());
    // The first call fetches the block and the second runs it.
    EXPECT_TRUE(context.canContinueBlock()());
    EXPECT_FALSE(context.iTunesAgent());
    EXPECT_FALSE(context.photosAgent());
    context.reportsWriter()(SessionReport{SessionReport::Kind::reportOfCleaningItem, item, nullptr, context.session()});
    EXPECT_EQ(reports, (std::vector<SessionReport::Kind>{SessionReport::Kind::reportOfCleaningItem}));
}
