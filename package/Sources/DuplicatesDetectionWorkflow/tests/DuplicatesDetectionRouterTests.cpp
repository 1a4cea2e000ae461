/*
 * Drives a DuplicatesDetectionRouter through its three jobs: asking listeners whether the program
 * may terminate, passing actions on to listeners, and answering validation questions through a
 * replaceable validator. Recording listeners write one text line per call into a log local to the
 * test, and the tests judge order and number of calls from that log. Their hooks let a test
 * suspend termination, or change the set of listeners while a broadcast is still running. Results
 * are read straight after each call, so the tests rely on replies and notifications arriving
 * synchronously.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/tests/RouterTestSupport.h"
#include "platform/dispatch/Executor.h"

namespace quorin {
namespace {

using routertest::RecordingListener;
using routertest::SettableValidator;

// Matches whole lines, listener prefix included, so "a: stopScan" does not count "b: stopScan".
// The cast turns the signed result of std::count into the type that the unsigned literals in the
// expectations compare with.
std::size_t countOf(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

// --- termination hand-shake

struct TerminationOutcome {
    // Empty until a reply arrives, so a missing reply is told apart from a refusal: an empty
    // optional equals neither true nor false.
    std::optional<bool> mayTerminate;
    // Counted rather than flagged, so that a second reply shows up as 2.
    int replies = 0;
};

// The reply has to be there as soon as askOfTermination returns, since nothing here waits for it.
// The one listener takes no token, so there is nothing left to resume.
TEST(TerminationHandshakeTests, NobodySuspendingConsentsAtOnce) {
    DuplicatesDetectionRouter router;
    std::vector<std::string> log;
    auto listener = std::make_shared<RecordingListener>("a", &log);
    router.addListner(listener);
    TerminationOutcome outcome;
    askOfTermination(router, dispatch::immediateExecutor(), [&](bool may) {
        outcome.mayTerminate = may;
        ++outcome.replies;
    });
    EXPECT_EQ(log, std::vector<std::string>{"a: askOfTermination"});
    EXPECT_EQ(outcome.mayTerminate, true);
    EXPECT_EQ(outcome.replies, 1);
}

// The flags follow the order in which tokens were taken, not the listener names, because tokens[0]
// belongs to whichever listener was asked first. In "true then false" the first resume cancels,
// yet replies stays 0 until the second one; only then does the single reply arrive, with false.
TEST(TerminationHandshakeTests, OutcomeComesAfterTheLastResumeAndAnyCancelRefuses) {
    struct Case {
        const char* name;
        bool firstCancel, secondCancel;
        bool mayTerminate;
    } cases[] = {
        {"false then true", false, true, false},
        {"true then false", true, false, false},
        {"both false", false, false, true},
    };
    for (const auto& c : cases) {
        DuplicatesDetectionRouter router;
        std::vector<std::string> log;
        std::vector<TerminationResumeToken> tokens;
        auto first = std::make_shared<RecordingListener>("a", &log);
        auto second = std::make_shared<RecordingListener>("b", &log);
        for (auto* listener : {first.get(), second.get()}) {
            // The token must outlive the hook. One destroyed without an answer counts as a
            // refusal, which would spoil the "both false" case.
            listener->onAskOfTermination = [&](const TerminationSuspender& s) { tokens.push_back(s.suspend()); };
        }
        router.addListner(first);
        router.addListner(second);
        TerminationOutcome outcome;
        askOfTermination(router, dispatch::immediateExecutor(), [&](bool may) {
            outcome.mayTerminate = may;
            ++outcome.replies;
        });
        // Stops the test here if a token is missing, since the indexing below would run past the
        // end of the vector.
        ASSERT_EQ(tokens.size(), 2u) << c.name;
        EXPECT_EQ(outcome.replies, 0) << c.name;
        // The argument of resume means cancel, the opposite sense of mayTerminate: two false
        // answers together give true.
        tokens[0].resume(c.firstCancel);
        EXPECT_EQ(outcome.replies, 0) << c.name;
        tokens[1].resume(c.secondCancel);
        EXPECT_EQ(outcome.replies, 1) << c.name;
        EXPECT_EQ(outcome.mayTerminate, c.mayTerminate) << c.name;
        tokens.clear();  // answered tokens leave nothing behind when dropped
        EXPECT_EQ(outcome.replies, 1) << c.name;
    }
}

TEST(TerminationHandshakeTests, TokenDroppedWithoutAnswerRefusesAndALaterAnswerIsIgnored) {
    DuplicatesDetectionRouter router;
    std::vector<std::string> log;
    std::optional<TerminationResumeToken> kept;
    auto dropping = std::make_shared<RecordingListener>("dropping", &log);
    // The returned token is a temporary that dies at the end of this statement, so this listener
    // has refused before its hook returns.
    dropping->onAskOfTermination = [](const TerminationSuspender& s) { (void)s.suspend(); };
    auto answering = std::make_shared<RecordingListener>("answering", &log);
    answering->onAskOfTermination = [&](const TerminationSuspender& s) { kept = s.suspend(); };
    router.addListner(dropping);
    router.addListner(answering);
    TerminationOutcome outcome;
    askOfTermination(router, dispatch::immediateExecutor(), [&](bool may) {
        outcome.mayTerminate = may;
        ++outcome.replies;
    });
    // The refusal by the dropped token is not reported early: the other token is still open, so
    // the reply waits for it.
    EXPECT_EQ(outcome.replies, 0);
    // This answer alone would consent. The expected false below therefore comes from the dropped
    // token.
    kept->resume(false);
    kept->resume(true);  // a second answer of one token counts for nothing
    EXPECT_EQ(outcome.replies, 1);
    EXPECT_EQ(outcome.mayTerminate, false);
}

// --- broadcasts

TEST(DuplicatesDetectionRouterBroadcastTests, NoListenersNothingHappens) {
    DuplicatesDetectionRouter router;
    router.startScan(RouterActionSender::button);
    router.resetWorkflow();
    EXPECT_EQ(router.listnerCount(), 0u);
}

// The local pointers keep both listeners alive, so the silence of the removed one comes from
// removeListner and not from its destruction. If a is called first, it removes b, the log holds
// one startScan and one listener is left; the other order gives the same sums.
TEST(DuplicatesDetectionRouterBroadcastTests, ListenerRemovedByAnotherDuringABroadcastIsNotCalledAfterwards) {
    DuplicatesDetectionRouter router;
    std::vector<std::string> log;
    auto a = std::make_shared<RecordingListener>("a", &log);
    auto b = std::make_shared<RecordingListener>("b", &log);
    // Whichever is called first removes the other: the order of a broadcast is not fixed.
    a->onStartScan = [&](DuplicatesDetectionRouter& r) { r.removeListner(b); };
    b->onStartScan = [&](DuplicatesDetectionRouter& r) { r.removeListner(a); };
    router.addListner(a);
    router.addListner(b);
    router.startScan(RouterActionSender::button);
    EXPECT_EQ(countOf(log, "a: startScan") + countOf(log, "b: startScan"), 1u);
    EXPECT_EQ(router.listnerCount(), 1u);
}

// The locals hold the only owning pointers, so reset really destroys the other listener. This
// works only while the router, even in the middle of a broadcast, does not own its listeners. The
// destroyed one must also drop out of listnerCount without a call to removeListner.
TEST(DuplicatesDetectionRouterBroadcastTests, ListenerDestroyedDuringABroadcastIsNeverCalled) {
    DuplicatesDetectionRouter router;
    std::vector<std::string> log;
    std::shared_ptr<RecordingListener> a = std::make_shared<RecordingListener>("a", &log);
    std::shared_ptr<RecordingListener> b = std::make_shared<RecordingListener>("b", &log);
    a->onStartScan = [&](DuplicatesDetectionRouter&) { b.reset(); };
    b->onStartScan = [&](DuplicatesDetectionRouter&) { a.reset(); };
    router.addListner(a);
    router.addListner(b);
    router.startScan(RouterActionSender::button);
    EXPECT_EQ(log.size(), 1u);
    router.stopScan(RouterActionSender::button);  // the survivor alone
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(router.listnerCount(), 1u);
}

TEST(DuplicatesDetectionRouterBroadcastTests, BroadcastFromInsideAListenerRunsToTheEndFirst) {
    DuplicatesDetectionRouter router;
    std::vector<std::string> log;
    auto a = std::make_shared<RecordingListener>("a", &log);
    auto b = std::make_shared<RecordingListener>("b", &log);
    bool nested = false;
    const auto stopOnce = [&](DuplicatesDetectionRouter& r) {
        // Both listeners share this hook and both get startScan. Without the flag the second would
        // broadcast stopScan again, and the log would have eight lines instead of five.
        if (nested) return;
        nested = true;
        r.stopScan(RouterActionSender::automatic);
        log.push_back("nested done");
    };
    a->onStartScan = stopOnce;
    b->onStartScan = stopOnce;
    router.addListner(a);
    router.addListner(b);
    router.startScan(RouterActionSender::button);
    // Guards the fixed index and the iterator arithmetic below, which need at least four entries.
    ASSERT_EQ(log.size(), 5u);
    // Caller, both stops, the end of the nested broadcast, then the other start.
    EXPECT_EQ(log[3], "nested done");
    EXPECT_EQ(countOf(log, "a: stopScan"), 1u);
    EXPECT_EQ(countOf(log, "b: stopScan"), 1u);
    // Searches only positions 1 and 2, between the first start and "nested done". std::find
    // returns the end of that range when nothing matches, so inequality means found.
    EXPECT_NE(std::find(log.begin() + 1, log.begin() + 3, "a: stopScan"), log.begin() + 3);
    EXPECT_EQ(countOf(log, "a: startScan") + countOf(log, "b: startScan"), 2u);
}

TEST(DuplicatesDetectionRouterBroadcastTests, ConvertedArgumentsReachListenersAsSaid) {
    DuplicatesDetectionRouter router;
    std::vector<std::string> log;
    auto a = std::make_shared<RecordingListener>("a", &log);
    auto b = std::make_shared<RecordingListener>("b", &log);
    router.addListner(a);
    router.addListner(b);
    const auto images = std::make_shared<FilteringCriterionBox>(FilteringCriterion::images);

    struct Case {
        const char* name;
        std::function<void()> call;
        // Expected text without the listener prefix, which the loop adds for a and b.
        std::string line;
    } cases[] = {
        {"detailed not said", [&] { router.showScanResults(RouterActionSender::button, std::nullopt, nullptr); },
         "showScanResults unsaid none"},
        {"detailed from a number holding 0", [&] { router.showScanResults(RouterActionSender::button, false, images); },
         "showScanResults false Images"},
        {"start over without suppress", [&] { router.startOverWorkflow(RouterActionSender::menuItem, [] {}); },
         "startOverWorkflow 2 false callback"},
        {"start over, suppressed, no callback",
         [&] { router.startOverWorkflow(RouterActionSender::menuItem, true, nullptr); }, "startOverWorkflow 2 true none"},
        {"filter selection without its sender",
         [&] { router.changeFilterSelection(images, RouterActionSender::shortcut); }, "changeFilterSelection Images"},
        {"reselect with the boxed strategy", [&] { router.reselect(RouterActionSender::button, SelectionStrategy::older); },
         "reselect 4"},
        {"no ordering criterion", [&] { router.changeOrderingCriterion(std::nullopt, true); },
         "changeOrderingCriterion none up"},
    };
    for (const auto& c : cases) {
        // The log is shared by the cases, and the size check of 2 holds only if each starts empty:
        // one line from each listener and no extra call.
        log.clear();
        c.call();
        EXPECT_EQ(countOf(log, "a: " + c.line), 1u) << c.name;
        EXPECT_EQ(countOf(log, "b: " + c.line), 1u) << c.name;
        EXPECT_EQ(log.size(), 2u) << c.name;
    }
}

TEST(DuplicatesDetectionRouterBroadcastTests, EachListenerGetsItsOwnOrderingBoxAndTheReviewGetsTheGivenRouter) {
    DuplicatesDetectionRouter router, windowRouter;
    std::vector<std::string> log;
    auto a = std::make_shared<RecordingListener>("a", &log);
    auto b = std::make_shared<RecordingListener>("b", &log);
    router.addListner(a);
    router.addListner(b);
    router.changeOrderingCriterion(OrderingCriterion::byName, false);
    ASSERT_EQ(a->boxes.size(), 1u);
    ASSERT_EQ(b->boxes.size(), 1u);
    // Two null boxes would be dereferenced below, and one null box would pass the inequality check
    // for the wrong reason.
    ASSERT_TRUE(a->boxes[0] && b->boxes[0]);
    // Compares addresses, not contents. Both listeners still hold their boxes, so different
    // addresses mean two separate objects carrying the same criterion.
    EXPECT_NE(a->boxes[0], b->boxes[0]);
    EXPECT_EQ(a->boxes[0]->boxed(), OrderingCriterion::byName);
    EXPECT_EQ(b->boxes[0]->identifier(), "duplicates-detection-workflow-module.equivalence-ordering-criterion.by-name");

    // The broadcast goes out through router, but the listener must be handed the address of
    // windowRouter, the one passed in.
    router.startReview(RouterActionSender::button, DuplicatesMonitorReviewSpec{}, windowRouter);
    EXPECT_EQ(a->reviewRouter, &windowRouter);
}

// --- validation

TEST(DuplicatesDetectionRouterValidationTests, WithoutAValidatorEveryQuestionGetsTheSafeDefault) {
    DuplicatesDetectionRouter router;
    EXPECT_EQ(router.validationOfStartScan(), RouterValidationResult::hidden);
    EXPECT_EQ(router.validationOfSearch(), RouterValidationResult::hidden);
    EXPECT_EQ(router.validationOfAllEquivalencesExpansion(), RouterValidationResult::hidden);
    EXPECT_EQ(router.validateRemoveScanLocations({}), RouterValidationResult::hidden);
    EXPECT_EQ(router.validationAddToIgnoreListWithDuplicateViewModels({}), RouterValidationResult::hidden);
    EXPECT_EQ(router.titleOfStopScanButton(), "Stop");
    EXPECT_EQ(router.titleOfStopScanMenuItem(), "Stop Scan");
    EXPECT_TRUE(router.validReselectionStrategies().empty());
    // Even a non-empty input yields an empty list here: with no validator to ask, the URL is not
    // passed through.
    EXPECT_TRUE(router.acceptableURLsFromScanLocationURLs({FileUrl("/tmp")}, true).empty());

    // A validator that is gone counts as none.
    auto validator = std::make_shared<SettableValidator>();
    router.setValidator(validator);
    EXPECT_EQ(router.titleOfStopScanButton(), "Halt");
    EXPECT_EQ(router.validationOfStartScan(), RouterValidationResult::enabled);
    // Drops the only owning pointer outside the router. The defaults can come back only if the
    // router does not keep its validator alive.
    validator.reset();
    EXPECT_EQ(router.validationOfStartScan(), RouterValidationResult::hidden);
    EXPECT_EQ(router.titleOfStopScanButton(), "Stop");
}

TEST(DuplicatesDetectionRouterValidationTests, ValidatorChangesAreAnnouncedForTheFollowingKeysOnly) {
    DuplicatesDetectionRouter router;
    std::vector<std::string> keys = router.propertyTable().keys();
    keys.erase(std::remove(keys.begin(), keys.end(), DuplicatesDetectionRouter::kValidatorKey), keys.end());
    // Pins the size of the property table without the validator key, so adding or removing a
    // property fails here first and the expectations below get looked at again.
    ASSERT_EQ(keys.size(), 24u);

    std::map<std::string, int> told;
    // Declared after told and so destroyed before it, because the callbacks write into told by
    // reference.
    std::vector<kv::Subscription> subscriptions;
    for (const auto& key : keys) {
        // The key is captured by value, so each callback keeps its own copy to count under.
        subscriptions.push_back(router.observe(key, kv::kObserveNew, [&told, key](const kv::Change&) { ++told[key]; }));
    }
    const auto expectToldOnceEachButExpansion = [&](const char* what) {
        for (const auto& key : keys) {
            // Indexing the map creates a zero for a key never announced, so a missing notification
            // reads as 0 against the expected 1. The expansion key is the exception and must stay
            // silent.
            const int expected = key == "validationOfAllEquivalencesExpansion" ? 0 : 1;
            EXPECT_EQ(told[key], expected) << what << ": " << key;
        }
        // Starts the next step from zero; the check after the replacement relies on this as well.
        told.clear();
    };

    auto first = std::make_shared<SettableValidator>();
    router.setValidator(first);
    expectToldOnceEachButExpansion("a new validator");
    EXPECT_EQ(router.valueForKey("validationOfStartScan").as<RouterValidationResult>(), RouterValidationResult::enabled);

    // Changes the answer without calling setValidator, so the router has to pass on the
    // validator's own change, once for each dependent key.
    first->setAnswer(RouterValidationResult::disabled);
    expectToldOnceEachButExpansion("a change inside the validator");
    EXPECT_EQ(router.valueForKey("validationOfStopClean").as<RouterValidationResult>(), RouterValidationResult::disabled);

    auto second = std::make_shared<SettableValidator>();
    // Swapping one validator for another must still count as a single change per key, not one for
    // letting go of the old and one for taking the new.
    router.setValidator(second);
    expectToldOnceEachButExpansion("a replaced validator");
    first->setAnswer(RouterValidationResult::hidden);  // the old validator is not followed any more
    // The first validator is still alive through its local pointer, so zeros here show that the
    // router stopped following it, not that it is gone.
    for (const auto& key : keys) EXPECT_EQ(told[key], 0) << key;
}

}  // namespace
}  // namespace quorin
