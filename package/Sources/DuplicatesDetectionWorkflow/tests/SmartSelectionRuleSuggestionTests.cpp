/*
 * Checks how an answer to a suggestion travels: accept, decline or ignore completes the
 * suggestion's future, and a handler on the main queue then records the decision and derives the
 * observable text from it. The tests therefore drain the main loop between answering and reading
 * the outcome. Writing the decision directly is the other way in: it refreshes the text at once
 * and leaves the future open.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/SmartSelectionRuleSuggestion.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {
namespace {

using Suggestion = SmartSelectionRuleSuggestion;
using Resolution = Suggestion::Resolution;
using Decision = Suggestion::Decision;

// The escaped bytes are one UTF-8 character, the ellipsis U+2026; three full stops in their place
// would not compare equal.
const std::string kPending = "Pending\xE2\x80\xA6";

SmartSelectionRuleSuggestionPtr newSuggestion() {
    return Suggestion::make(SmartSelectionRule::simple(SmartSelectionRule::Kind::nonNewestModificationDate));
}

TEST(SmartSelectionRuleSuggestionTests, ResolutionsReadOnlyTheirExactRawValues) {
    for (const auto resolution : {Resolution::accept, Resolution::decline, Resolution::ignore}) {
        EXPECT_EQ(Suggestion::resolutionFromRawValue(Suggestion::rawValue(resolution)), resolution);
    }
    // The round trip above would pass with any consistent set of words, so the words themselves
    // are pinned here.
    EXPECT_EQ(Suggestion::rawValue(Resolution::accept), "accept");
    EXPECT_EQ(Suggestion::rawValue(Resolution::decline), "decline");
    EXPECT_EQ(Suggestion::rawValue(Resolution::ignore), "ignore");
    // Reading neither folds case nor trims spaces, and "pending" is no raw value: a suggestion
    // without an answer has no resolution at all.
    for (const char* text : {"Accept", "DECLINE", "Ignore", "accept ", "", "pending"}) {
        EXPECT_EQ(Suggestion::resolutionFromRawValue(text), std::nullopt) << text;
    }
}

TEST(SmartSelectionRuleSuggestionTests, ANewSuggestionIsPendingAndCarriesItsRule) {
    const auto suggestion = newSuggestion();
    EXPECT_EQ(suggestion->resolutionString(), kPending);
    EXPECT_EQ(suggestion->decision(), std::nullopt);
    EXPECT_FALSE(suggestion->future().isCompleted());
    EXPECT_EQ(suggestion->ruleString(), suggestion->rule().analyticsIdentifier());
    EXPECT_EQ(suggestion->suggestionQuestion(), suggestion->rule().suggestionQuestion());
    EXPECT_EQ(suggestion->valueForKey(Suggestion::kResolutionStringKey).as<std::string>(), kPending);
}

TEST(SmartSelectionRuleSuggestionTests, TheFirstAnswerIsRecordedAndLaterOnesChangeNothing) {
    struct Case {
        const char* what;
        std::function<void(Suggestion&)> answer;
        Decision decision;
        std::string text;
    };
    // Each text is the resolution's raw value, a space and a word for how long it holds, compared
    // letter for letter. ignore() takes no argument and is recorded as not permanent.
    const std::vector<Case> cases{
        {"accept permanently", [](Suggestion& s) { s.accept(true); }, {Resolution::accept, true}, "accept permanent"},
        {"accept for now", [](Suggestion& s) { s.accept(false); }, {Resolution::accept, false}, "accept temporaty"},
        {"decline permanently", [](Suggestion& s) { s.decline(true); }, {Resolution::decline, true}, "decline permanent"},
        {"decline for now", [](Suggestion& s) { s.decline(false); }, {Resolution::decline, false}, "decline temporaty"},
        {"ignore", [](Suggestion& s) { s.ignore(); }, {Resolution::ignore, false}, "ignore temporaty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto suggestion = newSuggestion();
        std::vector<std::optional<std::string>> texts;
        auto subscription = suggestion->observe(Suggestion::kResolutionStringKey, kv::kObserveNew,
                                                [&](const kv::Change&) { texts.push_back(suggestion->resolutionString()); });
        std::vector<Decision> heard;
        suggestion->future().onSuccess(dispatch::mainExecutor(), [&](const Decision& d) { heard.push_back(d); });

        c.answer(*suggestion);
        // The suggestion's own handler runs on the main queue, not within the call.
        EXPECT_EQ(suggestion->resolutionString(), kPending);
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_EQ(suggestion->decision(), c.decision);
        EXPECT_EQ(suggestion->resolutionString(), c.text);
        // A single entry shows that the text went from pending straight to its final form, and
        // that kObserveNew sent nothing on subscribing.
        EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{c.text}));

        // Whatever the first answer was, at least two of these three contradict it, so an
        // overwrite would show.
        suggestion->decline(true);
        suggestion->accept(false);
        suggestion->ignore();
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_EQ(suggestion->decision(), c.decision);
        EXPECT_EQ(suggestion->resolutionString(), c.text);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], c.decision);
        ASSERT_TRUE(suggestion->future().result());
        EXPECT_EQ(suggestion->future().result()->value(), c.decision);
    }
}

TEST(SmartSelectionRuleSuggestionTests, WritingTheDecisionUpdatesTheTextWithoutAnswering) {
    const auto suggestion = newSuggestion();
    suggestion->setDecision(Decision{Resolution::decline, true});
    EXPECT_EQ(suggestion->resolutionString(), "decline permanent");
    // The callback gets the optional itself; using -> on it is valid only because a decision was
    // set just before.
    suggestion->modifyDecision([](std::optional<Decision>& decision) { decision->isPermanent = false; });
    EXPECT_EQ(suggestion->resolutionString(), "decline temporaty");
    suggestion->setDecision(std::nullopt);
    EXPECT_EQ(suggestion->resolutionString(), kPending);
    // The text can be written apart from the decision; updateDescisionString() then rebuilds it
    // from the decision, which is empty here, hence pending.
    suggestion->setResolutionString(std::nullopt);
    EXPECT_EQ(suggestion->resolutionString(), std::nullopt);
    suggestion->updateDescisionString();
    EXPECT_EQ(suggestion->resolutionString(), kPending);
    // Draining the queue first gives a delayed answer the chance to show up before the future is
    // found open.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(suggestion->future().isCompleted());
}

TEST(SmartSelectionRuleSuggestionTests, DroppingASuggestionBeforeItsAnswerIsDeliveredIsSafe) {
    auto suggestion = newSuggestion();
    auto future = suggestion->future();
    suggestion->accept(true);
    suggestion.reset();  // before the main queue delivers the answer
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_TRUE(future.result());
    EXPECT_EQ(future.result()->value(), (Decision{Resolution::accept, true}));
}

}  // namespace
}  // namespace quorin
