// quorin-activity-tracking-bench: the two costs of logging the user's selection changes and
// learning from them, on the main thread.
//
// 1. Recording: "None" applied to every group of a large results store in one undo step (a
//    deselect-all), as the activity tracking model records it: one log item per group, each
//    announced to an observer of the activity log view model, then the learning step.
// 2. Learning after one change: the rule counting and the choice of a rule to suggest, over a log
//    of LOG_ITEMS hand-made changes whose latest change leaves about 25 candidate rules (one per
//    type and per application of its group, besides the simple rules). The earlier changes give
//    the type and application rules no evidence, so every such candidate walks the whole log.
//    Measured as the tracking model learns: once over the whole log (the first change of a
//    session), then after each further change with what the first run read kept, and after a
//    change whose group brings rules not judged yet; each later answer is checked against counting
//    anew.
//
//   quorin-activity-tracking-bench [COPIES [GROUPS [LOG_ITEMS]]]   (default 100000, 40000, 10000)
//
// Standard output: set-up figures, then each measure with its goal. Exit status 1 when a step
// failed or left a wrong log, never because of a time.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/QNActivityLogViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/SmartRuleSuggestionChoice.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "FileServices/Sources/Suggestions/SmartRuleLearning.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "platform/undo/UndoGrouping.h"
#include "support/LargeResultsStore.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

using Copies = std::vector<std::shared_ptr<QNDuplicate>>;

// Similar images differing in their size, type and application: one copy per entry of `types`.
class SimilarImagesMaker {
public:
    explicit SimilarImagesMaker(objectstore::ManagedObjectContext& context) : context_(context) {}

    Copies group(const std::vector<std::string>& types, const std::vector<std::string>& applications) {
        auto equivalence = context_.insertNewObject<QNEquivalence>();
        setEquivalenceKind(*equivalence, EquivalenceKind::similarImage);
        setDifferencesInfo(*equivalence, EquivalenceDifferencesInfo(EquivalenceDifferenceSet{
                                             EquivalenceDifference::imageSize, EquivalenceDifference::utiType, EquivalenceDifference::software}));
        Copies copies;
        for (std::size_t i = 0; i < types.size(); ++i) {
            auto copy = context_.insertNewObject<QNDuplicate>();
            copy->setIdentifier(++identifier_);
            copy->setEquivalence(equivalence);
            setEquivalenceKind(*copy, EquivalenceKind::similarImage);
            DuplicateDifferences differences({}, {}, {});
            auto size = DuplicateFactor::imageSize(ImageSize{static_cast<int>(10 * (i + 1)), static_cast<int>(10 * (i + 1))});
            size.setArrangementFactor(i == 0 ? ArrangementFactor::min : i + 1 == types.size() ? ArrangementFactor::max : ArrangementFactor::mid);
            differences.setFactor(EquivalenceDifference::imageSize, size);
            differences.setFactor(EquivalenceDifference::utiType, DuplicateFactor::utiType(types[i]));
            differences.setFactor(EquivalenceDifference::software, DuplicateFactor::software(applications[i], {"Other App"}));
            setDifferences(*copy, differences);
            copies.push_back(copy);
        }
        return copies;
    }

private:
    objectstore::ManagedObjectContext& context_;
    std::int64_t identifier_ = 1'000'000'000;
};

// A manual change of a copy's group that selected `selected`.
std::shared_ptr<QNActivityLogItem> manualChange(objectstore::ManagedObjectContext& context, std::int64_t identifier, const Copies& selected) {
    auto item = context.insertNewObject<QNActivityLogItem>();
    item->setUniqueIdentifier(identifier);
    item->setEquivalence(selected.front()->equivalence());
    item->setInteractionType(QNActivityLogItem::InteractionType::Direct);
    SelectionConfiguration::IdentifierSet identifiers;
    for (const auto& copy : selected) identifiers.insert(copy->identifier());
    (void)item->setCurrentSelectionConfiguration(std::make_shared<SelectionConfiguration>(SelectionStrategy::manual, 0, identifiers));
    item->setNewlySelectedDuplicates(selected);
    return item;
}

struct LearningFigures {
    double anewSeconds = 0;
    double afterOneChangeFirstSeconds = 0;
    double afterOneChangeBestSeconds = 0;
    double afterOneChangeOfNewTypesSeconds = 0;
    std::size_t candidates = 0;
    bool suggests = false;
    bool agreesWithCountingAnew = true;
};

// What the learning answers in a form two answers can be compared in.
std::vector<std::string> describedCounters(const std::vector<SmartSelectionRuleCounter>& counters) {
    std::vector<std::string> described;
    for (const auto& counter : counters) {
        described.push_back(counter.rule.analyticsIdentifier() + " " + counter.plausibleCounter.description() + " " +
                            counter.mandatoryCounter.description() + " " + counter.nodeTypesCounter.description() +
                            (counter.preferred ? " preferred" : ""));
    }
    return described;
}

LearningFigures measureLearning(objectstore::ManagedObjectContext& context, std::int64_t logItems) {
    SimilarImagesMaker maker(context);
    ActivityLog log;
    // Earlier changes: a middle image chosen in a group of three of one type and application.
    const std::vector<std::string> plainTypes(3, "public.jpeg");
    const std::vector<std::string> plainApplications(3, "");
    for (std::int64_t i = 0; i + 1 < logItems; ++i) log.push_back(manualChange(context, i, {maker.group(plainTypes, plainApplications)[1]}));
    // The latest change: every image but the original selected in a group of 12 types and applications.
    std::int64_t identifier = logItems - 1;
    const auto appendLatestChange = [&](const std::string& naming) {
        std::vector<std::string> types;
        std::vector<std::string> applications;
        for (int i = 0; i < 12; ++i) {
            types.push_back("public.type-" + naming + std::to_string(i));
            applications.push_back("App " + naming + std::to_string(i));
        }
        const auto latest = maker.group(types, applications);
        log.push_back(manualChange(context, identifier++, Copies(latest.begin() + 1, latest.end())));
        context.processPendingChanges();  // its notice is set-up, not a measure
    };
    appendLatestChange("");

    const auto rules = ExtendedAutoselectionRules::make();
    SmartRuleLearning learning;
    LearningFigures figures;
    const auto agreesWithCountingAnew = [&](const std::vector<SmartSelectionRuleCounter>& counters) {
        return describedCounters(counters) == describedCounters(processSmartRuleSuggestions(log, {}, *rules));
    };
    // The first learning of a session: the whole log read and judged.
    auto start = BenchClock::now();
    auto counters = learning.counters(log, *rules);
    auto chosen = smartRuleCounterToSuggest(counters);
    figures.anewSeconds = secondsSince(start);
    figures.candidates = counters.size();
    figures.suggests = chosen.has_value();
    // Each later change: one more item, in a group with the same types and applications.
    for (int run = 0; run < 5; ++run) {
        appendLatestChange("");
        start = BenchClock::now();
        counters = learning.counters(log, *rules);
        chosen = smartRuleCounterToSuggest(counters);
        const double seconds = secondsSince(start);
        figures.afterOneChangeFirstSeconds = run == 0 ? seconds : figures.afterOneChangeFirstSeconds;
        figures.afterOneChangeBestSeconds = run == 0 ? seconds : std::min(figures.afterOneChangeBestSeconds, seconds);
        figures.agreesWithCountingAnew = figures.agreesWithCountingAnew && agreesWithCountingAnew(counters);
    }
    // A change in a group of types and applications no rule was judged for yet.
    appendLatestChange("new-");
    start = BenchClock::now();
    counters = learning.counters(log, *rules);
    chosen = smartRuleCounterToSuggest(counters);
    figures.afterOneChangeOfNewTypesSeconds = secondsSince(start);
    figures.agreesWithCountingAnew = figures.agreesWithCountingAnew && agreesWithCountingAnew(counters);
    return figures;
}

// Gives every group a manual selection of all its copies but one, outside undo: the stored
// automatic selection may select nothing (the copies' folders do not exist here), and "None" must
// change something to be recorded.
void selectAllButOneQuietly(objectstore::ManagedObjectContext& context, const std::vector<std::shared_ptr<QNEquivalence>>& groups) {
    // Every group's copies are read before the first change: a group read later would lay each
    // pending change over its copies, which grows with every group changed.
    std::vector<SelectionConfiguration::IdentifierSet> copiesOfGroups;
    for (const auto& group : groups) {
        SelectionConfiguration::IdentifierSet identifiers;
        for (const auto& duplicate : group->duplicates()) identifiers.insert(duplicate->identifier());
        copiesOfGroups.push_back(std::move(identifiers));
    }
    undo::ScopedUndoRegistrationDisabled quiet(*context.undoManager());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        auto& identifiers = copiesOfGroups[i];
        if (identifiers.empty()) continue;
        const auto kept = *identifiers.begin();
        identifiers.erase(kept);
        groups[i]->setCurrentSelectionConfiguration(
            std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, kept, std::move(identifiers)));
    }
    context.processPendingChanges();
}

// Whether the log holds one item per group with the consecutive identifiers from `first`.
bool isConsecutiveLogOfEveryGroup(const ActivityLog& log, std::size_t groups, std::int64_t first) {
    if (log.size() != groups) return false;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i]->uniqueIdentifier() != first + static_cast<std::int64_t>(i)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t copies = argc > 1 ? std::atoll(argv[1]) : 100'000;
    const std::int64_t groups = argc > 2 ? std::atoll(argv[2]) : 40'000;
    const std::int64_t logItems = argc > 3 ? std::atoll(argv[3]) : 10'000;
    if (copies < 2 * groups || groups < 1 || logItems < 1) {
        std::fprintf(stderr, "usage: quorin-activity-tracking-bench [COPIES [GROUPS [LOG_ITEMS]]] with COPIES >= 2 * GROUPS >= 2\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    const auto root = prepareBenchEnvironment("quorin-activity-tracking-bench", argv);
    auto store = writeLargeResultsStore(root, copies, groups);
    if (!store.ok()) {
        std::fprintf(stderr, "writing failed: %s\n", store.error().description().c_str());
        return 1;
    }
    double longestTurn = 0;
    auto reopened = reopenLargeResultsStore(*store, longestTurn);
    if (!reopened.ok()) {
        std::fprintf(stderr, "reopening failed: %s\n", reopened.error().description().c_str());
        return 1;
    }
    const auto results = *reopened;
    const auto& context = results->managedObjectContext();

    // The session shown, with the tracking model attached and the log window's model observed.
    const auto preparing = BenchClock::now();
    const auto router = std::make_shared<DuplicatesDetectionRouter>();
    const auto spec = std::make_shared<const DuplicatesDetectionSpec>(store->spec->urlOfStateContainer(), nullptr, nullptr, nullptr,
                                                                      router, nullptr, store->locator, std::nullopt);
    auto session = DuplicatesDetectionSession::make(DuplicatesDetectionSessionState::make(), PresentersState::make(), spec);
    session->setResults(results);
    auto fetched = context->fetch<QNEquivalence>(objectstore::FetchRequest());
    if (!fetched.ok()) {
        std::fprintf(stderr, "fetching the groups failed: %s\n", fetched.error().description().c_str());
        return 1;
    }
    // Before the tracking model listens, so that this is not logged.
    selectAllButOneQuietly(*context, *fetched);
    const auto presentation = PresentationModel::make({router, nullptr, nullptr});
    if (!runMainLoopUntilDone(presentation->switchSession(session), longestTurn).ok()) {
        std::fprintf(stderr, "attaching the session failed\n");
        return 1;
    }
    const auto& tracking = *presentation->activityTrackingModel();
    QNActivityLogViewModel logViewModel(presentation->activityTrackingModel());
    std::size_t logNotices = 0;
    auto observing = logViewModel.observe(QNActivityLogViewModel::kActivityLogKey, kv::kObserveNew, [&](const kv::Change&) { ++logNotices; });
    std::vector<std::shared_ptr<EquivalenceViewModel>> viewModels;
    for (const auto& equivalence : *fetched) {
        auto viewModel = std::dynamic_pointer_cast<EquivalenceViewModel>(session->entityViewModelsFactory()->viewModelForEquivalence(equivalence));
        if (!viewModel) {
            std::fprintf(stderr, "the factory made no group view model\n");
            return 1;
        }
        viewModels.push_back(std::move(viewModel));
    }
    std::printf("set-up: %lld copies in %zu groups written in %.2f s; session attached and view models made in %.2f s\n",
                static_cast<long long>(store->storedCopies), viewModels.size(), store->writeSeconds, secondsSince(preparing));

    // In a context of its own that nothing saves: the results' saver would store the hand-made log.
    const auto learning = measureLearning(*DuplicatesDetectionResults::makeMainContext(results->storeCoordinator()), logItems);
    std::printf("learning over a %lld-item log: %zu candidate rules; %.3f s read anew; after one change %.3f s first, %.3f s best of 5 "
                "(goal 0.05 s); after one change in a group of new types %.3f s%s (%s)\n",
                static_cast<long long>(logItems), learning.candidates, learning.anewSeconds, learning.afterOneChangeFirstSeconds,
                learning.afterOneChangeBestSeconds, learning.afterOneChangeOfNewTypesSeconds, learning.suggests ? ", a rule suggested" : "",
                learning.agreesWithCountingAnew ? "as counted anew" : "WRONG");

    const auto firstIdentifier = results->activityLogIdentifierAutoincrement();
    const auto changing = BenchClock::now();
    undo::performActionNamed(*context->undoManager(), selectionStrategyTitle(SelectionStrategy::none), [&](undo::UndoManager&) {
        for (const auto& viewModel : viewModels) viewModel->setCurrentSelectionStrategy(SelectionStrategy::none);
    });
    context->processPendingChanges();
    const double changeSeconds = secondsSince(changing);
    const auto recording = BenchClock::now();
    dispatch::MainLoop::shared().runUntilIdle();
    const double recordingSeconds = secondsSince(recording);
    const bool recorded = isConsecutiveLogOfEveryGroup(tracking.activityLog(), viewModels.size(), firstIdentifier) &&
                          logNotices == viewModels.size();
    std::printf("deselect-all over %zu groups: the change and the factory's notice %.3f s; recorded (%zu items, %zu log notices) "
                "and learned from in %.3f s (goal 1 s) (%s)\n",
                viewModels.size(), changeSeconds, tracking.activityLog().size(), logNotices, recordingSeconds,
                recorded ? "as expected" : "WRONG");

    return recorded && learning.candidates > 0 && learning.agreesWithCountingAnew ? 0 : 1;
}
