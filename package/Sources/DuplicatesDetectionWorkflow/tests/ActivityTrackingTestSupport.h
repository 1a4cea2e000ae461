#pragma once
// Fixtures of the activity tracking tests: a presentation model whose tracking model counts rules
// the way the test says, showing a session over a real results store, a router listener that
// keeps what the tracking model broadcasts, and the user's selection changes as the factory sees
// them.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModel.h"
#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"

namespace activitytrackingtest {

using namespace sessiontest;

// Makes the tracking model with `counting` when set, with the file services' counting otherwise.
class CountingModelsMaker final : public ProcessModelsMaker {
public:
    std::shared_ptr<ActivityTrackingModel> makeActivityTrackingModel(ActivityTrackingModelDelegate& delegate) const override {
        if (!counting) return ProcessModelsMaker::makeActivityTrackingModel(delegate);
        return std::make_shared<ActivityTrackingModel>(delegate, counting);
    }
    ActivityTrackingModel::RuleCounting counting;
};

struct HeardSuggestion {
    SmartSelectionRule rule;
    std::shared_ptr<QNEquivalence> equivalence;
};

class LearningListener final : public DuplicatesDetectionRouterListner {
public:
    void suggestSmartSelectionRule(const SmartSelectionRule& rule, const std::shared_ptr<QNEquivalence>& equivalence, Router&) override {
        suggestions.push_back({rule, equivalence});
    }
    void updateSmartSelectionRuleCounters(const SmartSelectionRuleCounters& counters, Router&) override {
        counterLists.push_back(counters);
    }

    std::vector<HeardSuggestion> suggestions;
    std::vector<SmartSelectionRuleCounters> counterLists;
};

// A counter that may be suggested (every limit reached) or not.
inline SmartSelectionRuleCounter ruleCounter(SmartSelectionRule::Kind kind, bool suggestable, bool preferred) {
    SmartSelectionRuleCounter counter(SmartSelectionRule::simple(kind), preferred);
    if (suggestable) {
        counter.plausibleCounter.value = counter.plausibleCounter.limit;
        counter.mandatoryCounter.value = counter.mandatoryCounter.limit;
    }
    return counter;
}

inline std::vector<std::int64_t> identifiersOf(const ActivityLog& log) {
    std::vector<std::int64_t> identifiers;
    for (const auto& item : log) identifiers.push_back(item->uniqueIdentifier());
    return identifiers;
}

struct ActivityTrackingFixture : SessionFixture {
    ActivityTrackingFixture() { router->addListner(listener); }

    PresentationModelPtr makePresentation() { return PresentationModel::make({router, nullptr, nullptr}, maker); }
    ActivityTrackingModel& tracking() const { return *presentation->activityTrackingModel(); }

    // Shows a session over a store of `groups` (a review of the monitor's findings when asked).
    void show(const std::vector<std::vector<std::string>>& groups, bool monitorReview = false) {
        session = sessionOverStore(groups, monitorReview);
        ASSERT_TRUE(session);
        ASSERT_TRUE(wait(presentation->switchSession(session)).ok());
    }
    DuplicatesDetectionSession::SessionPtr sessionOverStore(const std::vector<std::vector<std::string>>& groups, bool monitorReview) {
        auto spec = monitorReview ? makeSpec(DuplicatesMonitorReviewSpec{}) : makeSpec();
        const auto request = requestWith(locatorFolder.locator->extendedPreferences());
        auto written = writeNow(*spec, request, scanResultOf(groups, request));
        EXPECT_TRUE(written.ok());
        if (!written.ok()) return nullptr;
        return sessionWithResults(spec, written->coordinator, DuplicatesDetectionResults::makeMainContext(written->coordinator));
    }
    DuplicatesDetectionSession::SessionPtr sessionWithResults(const DuplicatesDetectionSpecPtr& spec,
                                                              std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator,
                                                              std::shared_ptr<objectstore::ManagedObjectContext> context) {
        resultsState = DuplicatesDetectionResultsState::make();
        auto results = DuplicatesDetectionResults::make(resultsState, spec, nullptr, std::nullopt, std::move(coordinator), std::move(context));
        auto state = DuplicatesDetectionSessionState::make();
        state->setScanLocations({std::make_shared<QNScanLocationViewModel>(
            std::make_shared<const ScanLocationSpecification>(testScanLocation(), ScanLocationFilters{}))});
        state->setStatus(std::make_shared<const ReviewingStatus>(resultsState));
        auto made = DuplicatesDetectionSession::make(state, PresentersState::make(), spec, timers);
        made->setResults(results);
        dispatch::MainLoop::shared().runUntilIdle();
        return made;
    }

    std::shared_ptr<objectstore::ManagedObjectContext> context() const { return session->results()->managedObjectContext(); }
    // The groups sorted by the name of their first copy, so tests can name them.
    std::vector<std::shared_ptr<QNEquivalence>> groups() const {
        auto fetched = context()->fetch<QNEquivalence>(objectstore::FetchRequest{});
        EXPECT_TRUE(fetched.ok());
        if (!fetched.ok()) return {};
        auto sorted = *fetched;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->lastResortName() < b->lastResortName(); });
        return sorted;
    }
    std::vector<std::shared_ptr<QNActivityLogItem>> storedItems() const {
        auto fetched = context()->fetch<QNActivityLogItem>(objectstore::FetchRequest{});
        EXPECT_TRUE(fetched.ok());
        return fetched.ok() ? *fetched : std::vector<std::shared_ptr<QNActivityLogItem>>{};
    }

    // The user selects the copies at `positions` in each group by hand; the factory hears of it at
    // the end of the turn, and the recording and learning that follow run.
    static SelectionConfigurationPtr manualSelection(const QNEquivalence& group, const std::vector<std::size_t>& positions) {
        const auto copies = group.duplicates();
        SelectionConfiguration::IdentifierSet selected;
        for (auto position : positions) selected.insert(copies.at(position)->identifier());
        return std::make_shared<SelectionConfiguration>(SelectionStrategy::manual, copies.front()->identifier(), selected);
    }
    void change(const std::vector<std::pair<std::shared_ptr<QNEquivalence>, std::vector<std::size_t>>>& selections) {
        for (const auto& [group, positions] : selections) group->setCurrentSelectionConfiguration(manualSelection(*group, positions));
        context()->processPendingChanges();
        dispatch::MainLoop::shared().runUntilIdle();
    }

    CountingModelsMaker maker;
    std::shared_ptr<LearningListener> listener = std::make_shared<LearningListener>();
    PresentationModelPtr presentation;
    DuplicatesDetectionSession::SessionPtr session;
    DuplicatesDetectionResultsStatePtr resultsState;
};

}  // namespace activitytrackingtest
