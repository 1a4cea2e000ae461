/*
 * Drives a presentation frontend through the life of a smart rule suggestion: taken in, answered,
 * stored. A suggestion enters through the frontend and is logged as pending, then goes to the
 * resolver set on the view models factory, if there is one. Its answer travels as a router
 * broadcast, which the frontend must hear as a listener to store the rule and to run the selection
 * again. The recording listener and the resolver's follow-up write to one shared log, so the tests
 * can compare the order of the two. Work is queued, so most checks on an answer come after
 * settle().
 */
#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"

using namespace frontendtest;

namespace {

using Strings = std::vector<std::string>;
using RouterResolution = SmartSelectionRuleSuggestionResolution;

// The words become part of the log lines the tests compare, so changing one breaks the expected
// strings. The "?" is reached only by a value outside the three enumerators.
const char* resolutionName(RouterResolution resolution) {
    switch (resolution) {
        case RouterResolution::accept: return "accept";
        case RouterResolution::decline: return "decline";
        case RouterResolution::ignore: return "ignore";
    }
    return "?";
}

// Every resolution the router broadcasts, in order, into a log shared with the test's resolver.
class ResolutionRecordingListener final : public DuplicatesDetectionRouterListner {
public:
    explicit ResolutionRecordingListener(std::shared_ptr<Strings> log) : log_(std::move(log)) {}
    void didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule& rule, RouterResolution resolution, bool isPermanent, Router&) override {
        // One entry reads "broadcast", the rule's identifier, the resolution and its lasting, for
        // example "broadcast <id> accept permanent". The prefix tells it apart from the
        // "follow-up" entries in the same log.
        log_->push_back(std::string("broadcast ") + std::string(rule.identifier()) + " " + resolutionName(resolution) +
                        (isPermanent ? " permanent" : " temporary"));
    }

private:
    std::shared_ptr<Strings> log_;
};

// Two groups of two copies (identifiers 1-2 and 3-4).
const std::vector<std::vector<SizedCopy>> kSuggestionGroups{{{"a.jpg", 10}, {"b.jpg", 20}}, {{"c.jpg", 30}, {"d.jpg", 40}}};

// Holds the recorders and builds the frontend in the order the suggestions need. A test picks
// showScanToTheFrontend() for stored results or makeLoadedFrontend() for none, and sets the
// resolver afterwards, because the resolver is set on the model's view models factory.
class PresentationFrontendSuggestionsTests : public FrontendFixture {
protected:
    // The stored scan shown by a loaded frontend that hears its own router; a review of the monitor's
    // findings when asked.
    void showScanToTheFrontend(bool inAReview = false) {
        // The optional is spelled out with its type because a bare vector and std::nullopt have no
        // common type for the conditional.
        showStoredScan(kSuggestionGroups, inAReview ? std::optional<std::vector<std::size_t>>(std::vector<std::size_t>{0}) : std::nullopt);
        makeLoadedFrontend();
    }
    // Can be called more than once in a test, as the loops below do. Those remove the old
    // presentation from the router first, so that a replaced frontend does not answer the next
    // pass's broadcasts as well.
    void makeLoadedFrontend() {
        // Put in place before the frontend is made, so that whatever it takes from the services is
        // the recording preferences.
        services->preferences = preferences;
        makeFrontend();
        // Without a session the frontend is left with no state, which is a case of its own in the
        // tests below.
        if (session) presentation->setState(session->presentersState());
        finishLoading();
        // The presentation has to listen to its own router: an answer comes back to it as a
        // broadcast, and without this line no accepted or declined rule would be stored.
        router->addListner(presentation);
        router->addListner(resolutions);
    }
    // The resolver the results window would set: it records what it was given and what its follow-up got.
    void setRecordingResolver() {
        model->entityViewModelsFactory()->setLatestSmartRuleSuggestionResolver(
            [this](const SmartSelectionRuleSuggestionPtr& suggestion, const std::shared_ptr<QNEquivalence>& group) -> SmartRuleSuggestionHandler {
                resolvedSuggestions.push_back(suggestion);
                resolvedGroups.push_back(group);
                // The returned handler runs once the suggestion is answered, not when it is handed
                // over. It keeps only the fixture's pointer, and the fixture lives as long as the
                // test body.
                return [this](const SmartSelectionRuleSuggestionPtr& answered) {
                    log->push_back("follow-up " + std::string(answered->rule().identifier()));
                    followedUp.push_back(answered);
                    // Taken at the moment of the follow-up, so a test can tell whether the
                    // automatic selection had already changed the group holding copy 1.
                    selectionAtFollowUp = groupHolding(1)->currentSelectionConfiguration();
                };
            });
    }
    // Fetches the groups anew at each call and returns the first one with a copy of that
    // identifier. With the groups above, 1 and 2 give the first group, 3 and 4 the second. An
    // identifier held nowhere fails the test and gives null.
    std::shared_ptr<QNEquivalence> groupHolding(std::int64_t identifier) const {
        auto groups = context->fetch<QNEquivalence>(objectstore::FetchRequest{});
        EXPECT_TRUE(groups.ok());
        for (const auto& group : *groups) {
            for (const auto& duplicate : group->duplicates()) {
                if (duplicate->identifier() == identifier) return group;
            }
        }
        ADD_FAILURE() << "no group holds " << identifier;
        return nullptr;
    }
    std::vector<SmartSelectionRuleInfoPtr> storedRuleInfos() const { return ResultsStoreContext(*context).smartSelectionRuleInfos(); }
    // Calls the frontend directly instead of going through the router's listeners. A null group
    // stands for a suggestion that was not noticed in a particular group.
    void suggest(const SmartSelectionRule& rule, const std::shared_ptr<QNEquivalence>& group) {
        presentation->suggestSmartSelectionRule(rule, group, *router);
    }

    std::shared_ptr<RuleRecordingPreferences> preferences = std::make_shared<RuleRecordingPreferences>();
    // Must stay declared before the listener below, whose initializer copies this pointer: members
    // are initialized in the order of their declaration.
    std::shared_ptr<Strings> log = std::make_shared<Strings>();
    std::shared_ptr<ResolutionRecordingListener> resolutions = std::make_shared<ResolutionRecordingListener>(log);
    std::vector<SmartSelectionRuleSuggestionPtr> resolvedSuggestions;
    std::vector<std::shared_ptr<QNEquivalence>> resolvedGroups;
    std::vector<SmartSelectionRuleSuggestionPtr> followedUp;
    SelectionConfigurationPtr selectionAtFollowUp;
};

TEST_F(PresentationFrontendSuggestionsTests, ASuggestionIsLoggedPendingAndHandedToTheResolverWithItsGroup) {
    showScanToTheFrontend();
    setRecordingResolver();
    const auto group = groupHolding(1);
    const auto rule = SmartSelectionRule::simple(SmartSelectionRule::Kind::nonNewestModificationDate);
    suggest(rule, group);

    const auto& logged = presentation->activityLogViewModel()->suggestionsLog();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front()->rule(), rule);
    EXPECT_EQ(logged.front()->resolutionString().value_or("?"), "Pending\u2026");
    ASSERT_EQ(resolvedSuggestions.size(), 1u);
    // Pointers are compared, not rules: the log and the resolver must share one suggestion object,
    // so that an answer given to the resolver's copy also shows in the log.
    EXPECT_EQ(resolvedSuggestions.front(), logged.front());
    EXPECT_EQ(resolvedGroups.front(), group);
    // Lets queued work run before the log is checked, otherwise a broadcast sent too early but
    // still waiting would go unnoticed.
    settle();
    EXPECT_TRUE(log->empty()) << "nothing happens before the user answers";
}

TEST_F(PresentationFrontendSuggestionsTests, AnAnswerIsBroadcastThenFollowedUpThenAnAcceptedRuleRerunsTheAutomaticSelection) {
    // Each row names the answer and its full effect. A permanent answer adds the rule to the
    // preferences, an accepted or declined one is stored with the results, enabled or disabled,
    // and only an accepted rule noticed in a group changes that group's selection. Ignoring leaves
    // no rule anywhere.
    struct Case {
        const char* what;
        SmartSelectionRule::Kind kind;
        std::function<void(SmartSelectionRuleSuggestion&)> answer;
        const char* broadcast;
        bool withGroup;
        bool rerunsTheGroup;
        std::optional<bool> storedEnabled;  // none: nothing stored with the results
        std::size_t addedToPreferences;
    } cases[] = {
        {"accepted for good, noticed in a group", SmartSelectionRule::Kind::nonNewestModificationDate,
         [](SmartSelectionRuleSuggestion& s) { s.accept(true); }, "accept permanent", true, true, true, 1},
        {"accepted once, noticed nowhere", SmartSelectionRule::Kind::nonOldestModificationDate,
         [](SmartSelectionRuleSuggestion& s) { s.accept(false); }, "accept temporary", false, false, true, 0},
        {"declined for good", SmartSelectionRule::Kind::nonBiggestExactSize, [](SmartSelectionRuleSuggestion& s) { s.decline(true); },
         "decline permanent", true, false, false, 1},
        {"ignored", SmartSelectionRule::Kind::nonSmallestExactSize, [](SmartSelectionRuleSuggestion& s) { s.ignore(); },
         "ignore temporary", true, false, std::nullopt, 0},
    };
    showScanToTheFrontend();
    setRecordingResolver();
    // The cases share one frontend, store and preferences, so what earlier cases stored is still
    // there. Counts are therefore compared with those taken before the answer, and each case uses
    // a rule kind of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        followedUp.clear();
        // It also undoes what the first case's rerun left in its group.
        select({2, 4});  // the user's own choice in both groups: only a group named to the rerun changes
        const auto chosenInTheGroup = groupHolding(1)->currentSelectionConfiguration();
        const auto chosenElsewhere = groupHolding(3)->currentSelectionConfiguration();
        const auto storedBefore = storedRuleInfos().size();
        const auto preferencesBefore = preferences->addedRuleInfos.size();
        const auto rule = SmartSelectionRule::simple(c.kind);

        suggest(rule, c.withGroup ? groupHolding(1) : nullptr);
        // The log grows over the loop, so the newest suggestion is the last one.
        const auto suggestion = presentation->activityLogViewModel()->suggestionsLog().back();
        c.answer(*suggestion);
        settle();

        const std::string id(rule.identifier());
        EXPECT_EQ(*log, (Strings{"broadcast " + id + " " + c.broadcast, "follow-up " + id}));
        ASSERT_EQ(followedUp.size(), 1u);
        EXPECT_EQ(followedUp.front(), suggestion);
        EXPECT_EQ(selectionAtFollowUp, chosenInTheGroup) << "the selection is re-run after the follow-up";
        // Checks both directions: the selection has to change where a rerun is due and has to stay
        // where it is not.
        EXPECT_EQ(groupHolding(1)->currentSelectionConfiguration() != chosenInTheGroup, c.rerunsTheGroup);
        EXPECT_EQ(groupHolding(3)->currentSelectionConfiguration(), chosenElsewhere);

        const auto stored = storedRuleInfos();
        // Tests whether the optional holds anything, not what it holds. The declined case holds
        // false and still adds one stored rule, while the ignored case holds nothing and adds
        // none.
        ASSERT_EQ(stored.size(), storedBefore + (c.storedEnabled ? 1 : 0));
        if (c.storedEnabled) {
            EXPECT_EQ(stored.back()->backingObject(), rule);
            EXPECT_EQ(stored.back()->isEnabled(), *c.storedEnabled);
        }
        ASSERT_EQ(preferences->addedRuleInfos.size(), preferencesBefore + c.addedToPreferences);
        if (c.addedToPreferences) {
            EXPECT_EQ(preferences->addedRuleInfos.back()->backingObject(), rule);
            // Dereferencing is fine here because both cases that add to the preferences also give
            // a stored state.
            EXPECT_EQ(preferences->addedRuleInfos.back()->isEnabled(), *c.storedEnabled);
        }
    }
}

TEST_F(PresentationFrontendSuggestionsTests, AMonitorReviewOrAFrontendWithoutASessionTakesNoSuggestion) {
    // Without a session first: the review's session stays shown by the model.
    for (const bool inAReview : {false, true}) {
        SCOPED_TRACE(inAReview ? "in a review of the monitor's findings" : "without a session");
        if (inAReview) {
            showScanToTheFrontend(true);
            setRecordingResolver();
        } else {
            makeLoadedFrontend();
        }
        // No resolver is set in the pass without a session, so there the empty log is the telling
        // check. In the review pass both checks count.
        suggest(SmartSelectionRule::simple(SmartSelectionRule::Kind::nonNewestModificationDate), nullptr);
        EXPECT_TRUE(presentation->activityLogViewModel()->suggestionsLog().empty());
        EXPECT_TRUE(resolvedSuggestions.empty());
        router->removeListner(presentation);
    }
}

TEST_F(PresentationFrontendSuggestionsTests, WithoutAResolverTheSuggestionStaysPendingInTheLog) {
    showScanToTheFrontend();
    suggest(SmartSelectionRule::simple(SmartSelectionRule::Kind::nonNewestModificationDate), groupHolding(1));
    settle();
    const auto& logged = presentation->activityLogViewModel()->suggestionsLog();
    ASSERT_EQ(logged.size(), 1u);
    // The missing decision is checked apart from the text, as the row's wording alone would not
    // prove that nothing was decided.
    EXPECT_FALSE(logged.front()->decision().has_value());
    EXPECT_EQ(logged.front()->resolutionString().value_or("?"), "Pending\u2026");
    EXPECT_TRUE(log->empty());
}

TEST_F(PresentationFrontendSuggestionsTests, WithoutResultsOnlyAPermanentAnswerIsKeptInThePreferences) {
    for (const bool withSession : {false, true}) {
        SCOPED_TRACE(withSession ? "a session that has not scanned yet" : "no session");
        if (withSession) showSession(true);
        makeLoadedFrontend();
        // Starts each pass from zero, so the single entry expected below belongs to this pass.
        preferences->addedRuleInfos.clear();
        const auto rule = SmartSelectionRule::simple(SmartSelectionRule::Kind::nonHighestRating);
        // The broadcast is sent straight from the router, with no suggestion behind it: the
        // frontend acts on what it hears as a listener. With no results to store the rule in, a
        // temporary answer leaves no trace.
        router->didResolveSuggestionOfSmartSelectionRule(rule, RouterResolution::decline, false);
        EXPECT_TRUE(preferences->addedRuleInfos.empty());
        router->didResolveSuggestionOfSmartSelectionRule(rule, RouterResolution::accept, true);
        ASSERT_EQ(preferences->addedRuleInfos.size(), 1u);
        EXPECT_TRUE(preferences->addedRuleInfos.front()->isEnabled());
        router->removeListner(presentation);
    }
}

TEST_F(PresentationFrontendSuggestionsTests, AStoredRuleReachesTheDetailedScreenBoundToTheRuleInfos) {
    showScanToTheFrontend();
    const auto screen = presentation->scanResultsPhase()->detailedScreen();
    std::vector<std::vector<SmartSelectionRuleInfoPtr>> seen;
    // The observer is called at once with the present value and again at each announcement, so the
    // first entry serves as the base for the count.
    auto observation = kv::ObservationSession::start(*screen, "smartSelectionRuleInfos", {}, [&seen](const kv::AnyValue& value) {
        seen.push_back(value.as<std::vector<SmartSelectionRuleInfoPtr>>().value_or(std::vector<SmartSelectionRuleInfoPtr>{}));
    });
    ASSERT_EQ(seen.size(), 1u) << "the value as it is, at once";
    const auto before = seen.back().size();
    const auto rule = SmartSelectionRule::simple(SmartSelectionRule::Kind::nonLowestBitRate);

    router->didResolveSuggestionOfSmartSelectionRule(rule, RouterResolution::accept, false);
    // Only a lower bound, since the number of announcements is not part of the rule. The last
    // value seen is what must hold the new rule.
    ASSERT_GE(seen.size(), 2u) << "the screen announced the stored rule";
    ASSERT_EQ(seen.back().size(), before + 1);
    EXPECT_EQ(seen.back().back()->backingObject(), rule);
    EXPECT_EQ(screen->smartSelectionRuleInfos().size(), before + 1);
}

TEST_F(PresentationFrontendSuggestionsTests, TheCountersReplaceTheActivityLogsAndUpdateItsRowsAtOnce) {
    makeLoadedFrontend();
    const auto activityLog = presentation->activityLogViewModel();
    std::vector<SmartSelectionRuleCounter> counters{{SmartSelectionRule::simple(SmartSelectionRule::Kind::nonFavorite), false},
                                                    {SmartSelectionRule::simple(SmartSelectionRule::Kind::nonLoved), true}};
    // Reaches the frontend as one of the router's listeners, the same path the broadcasts take.
    router->listenToBlock([&](DuplicatesDetectionRouterListner& listener) { listener.updateSmartSelectionRuleCounters(counters, *router); });
    ASSERT_EQ(activityLog->smartSelectionRuleCounters().size(), 2u);
    EXPECT_EQ(activityLog->smartSelectionRuleCounters().back().rule, counters.back().rule);
    EXPECT_EQ(activityLog->smartSelectionRuleCounterModels().size(), 2u);

    // Drops the second rule to show the difference: the counters are replaced as a whole and go
    // from 2 to 1, while the row models made for both rules remain 2.
    counters.pop_back();
    router->listenToBlock([&](DuplicatesDetectionRouterListner& listener) { listener.updateSmartSelectionRuleCounters(counters, *router); });
    EXPECT_EQ(activityLog->smartSelectionRuleCounters().size(), 1u);
    EXPECT_EQ(activityLog->smartSelectionRuleCounterModels().size(), 2u) << "a rule's row stays once made";
}

}  // namespace
