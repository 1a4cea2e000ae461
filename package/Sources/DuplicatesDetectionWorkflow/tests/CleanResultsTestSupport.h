#pragma once
// Fixtures of the clean-results tests: a presentation model showing a session over a stored scan
// whose copies have the sizes a test gives, notes of every kind to put on them, stored cleaning
// sessions with a chosen option, and a router listener that records what it was asked to show.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/CleaningRecords.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"
#include "DuplicatesDetectionWorkflow/tests/PhaseTestSupport.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "platform/objectstore/ManualContextQueue.h"

namespace cleanresultstest {

using namespace phasetest;

// One stored copy: its name and size.
struct SizedCopy {
    std::string name;
    std::int64_t size;
};

// What a copy's note says, or none.
enum class NoteKind { none, cleaned, failed, revertFailed };

// Records the requests to show scan results.
class ShownResultsListener final : public DuplicatesDetectionRouterListner {
public:
    void showScanResults(Sender sender, std::optional<bool> isDetailed, const FilteringCriterionBoxPtr& criterion, Router&) override {
        shown.push_back({sender, isDetailed, criterion == nullptr});
    }
    struct Shown {
        Sender sender;
        std::optional<bool> isDetailed;
        bool withoutCriterion;
    };
    std::vector<Shown> shown;
};

struct CleanResultsFixture : PhaseFixture {
    // A session over a stored scan of `groups` (identifiers count from 1 over all copies), shown by
    // the model; in a review of the monitor's findings when `reviewedGroups` lists group positions;
    // the scan used the size threshold given, if any.
    // The groups at the positions `similarGroups` lists are of similar images.
    void showStoredScan(const std::vector<std::vector<SizedCopy>>& groups,
                        std::optional<std::vector<std::size_t>> reviewedGroups = std::nullopt,
                        std::optional<std::int64_t> usedSizeThreshold = std::nullopt, const std::set<std::size_t>& similarGroups = {}) {
        auto storing = makeSpec();
        const auto request = requestWith(locatorFolder.locator->extendedPreferences());
        std::vector<ScanningServiceEquivalence> equivalences;
        std::int64_t identifier = 0;
        for (const auto& copies : groups) {
            const bool similar = similarGroups.count(equivalences.size()) > 0;
            ScanningServiceEquivalence equivalence{similar ? EquivalenceKind::similarImage : EquivalenceKind::exactHash, {}};
            for (const auto& copy : copies) {
                auto duplicate = namedCopy(++identifier, copy.name, copy.size);
                duplicate.equivalenceKind = equivalence.equivalenceKind;
                equivalence.duplicates.push_back(std::move(duplicate));
            }
            equivalences.push_back(std::move(equivalence));
        }
        const auto scan = buildScanningServiceResult(std::move(equivalences), {}, *request.scanRules, *request.autoselectionRules,
                                                     request.resolver, nullptr, {identifier, identifier * 1000});
        auto written = writeNow(*storing, request, scan);
        ASSERT_TRUE(written.ok());
        auto resultsState = DuplicatesDetectionResultsState::make();
        auto results = DuplicatesDetectionResults::make(resultsState, storing, nullptr, usedSizeThreshold, written->coordinator,
                                                        DuplicatesDetectionResults::makeMainContext(written->coordinator));
        context = results->managedObjectContext();
        std::optional<DuplicatesMonitorReviewSpec> review;
        if (reviewedGroups) {
            auto stored = context->fetch<QNEquivalence>(objectstore::FetchRequest{});
            ASSERT_TRUE(stored.ok());
            std::vector<objectstore::ObjectID> ids;
            for (auto position : *reviewedGroups) ids.push_back(groupWithCopy(*stored, position)->objectID());
            review = DuplicatesMonitorReviewSpec{nullptr, ids, {}};
        }
        auto state = DuplicatesDetectionSessionState::make();
        state->setScanLocations({std::make_shared<QNScanLocationViewModel>(
            std::make_shared<const ScanLocationSpecification>(testScanLocation(), ScanLocationFilters{}))});
        state->setStatus(std::make_shared<const ReviewingStatus>(resultsState));
        session = DuplicatesDetectionSession::make(state, PresentersState::make(), makeSpec(review), timers);
        session->setResults(results);
        dispatch::MainLoop::shared().runUntilIdle();
        ASSERT_TRUE(wait(model->switchSession(session)).ok());
    }

    // The copy with that identifier.
    std::shared_ptr<QNDuplicate> copy(std::int64_t identifier) const {
        auto stored = context->fetch<QNDuplicate>(objectstore::FetchRequest{});
        EXPECT_TRUE(stored.ok());
        for (const auto& duplicate : *stored) {
            if (duplicate->identifier() == identifier) return duplicate;
        }
        ADD_FAILURE() << "no copy " << identifier;
        return nullptr;
    }
    // In each group, exactly the listed copies selected.
    void select(const std::set<std::int64_t>& identifiers) const {
        auto groups = context->fetch<QNEquivalence>(objectstore::FetchRequest{});
        ASSERT_TRUE(groups.ok());
        for (const auto& group : *groups) {
            SelectionConfiguration::IdentifierSet chosen;
            for (const auto& duplicate : group->duplicates()) {
                if (identifiers.count(duplicate->identifier())) chosen.insert(duplicate->identifier());
            }
            group->setCurrentSelectionConfiguration(std::make_shared<SelectionConfiguration>(SelectionStrategy::manual, 0, chosen));
        }
    }
    // A note of that kind, none for NoteKind::none.
    static CleaningNotePtr madeNote(NoteKind kind) {
        const auto cleaningSession = std::make_shared<CleaningSession>(CleaningRules::makeCopy(*CleaningRules::defaultRules()),
                                                                       std::make_shared<DefaultCleaningPolicy>(), false);
        switch (kind) {
            case NoteKind::none: return nullptr;
            case NoteKind::cleaned: return std::make_shared<CleaningSucceededNote>(CleaningActions{}, cleaningSession);
            case NoteKind::failed:
                return std::make_shared<CleaningFailedNote>(CleaningError(CleaningError::sourceURLIsMissing).toError(), cleaningSession);
            case NoteKind::revertFailed:
                return std::make_shared<RevertingFailedCleaningNote>(CleaningActions{}, cleaningSession, CleaningError::undefined);
        }
        return nullptr;
    }
    void note(std::int64_t identifier, NoteKind kind) const { ASSERT_TRUE(setCleaningNote(*copy(identifier), madeNote(kind)).ok()); }
    // Stores a cleaning session whose rules have `option`.
    void storeCleaningSession(const FileCleaningOptionBoxPtr& option) const {
        auto rules = CleaningRules::makeCopy(*CleaningRules::defaultRules());
        rules->setCleaningOption(option);
        auto storage = ResultsStoreContext(*context).rawDataStorage();
        ASSERT_TRUE(storage);
        ASSERT_TRUE(addCleaningSession(*storage, std::make_shared<CleaningSession>(rules, std::make_shared<DefaultCleaningPolicy>(), false)).ok());
    }
    // Copy `identifier`, cleaned, added in `into` to the group of copy 1.
    static void addCleanedCopy(objectstore::ManagedObjectContext& into, std::int64_t identifier) {
        auto groups = into.fetch<QNEquivalence>(objectstore::FetchRequest{});
        ASSERT_TRUE(groups.ok());
        auto added = into.insertNewObject<QNDuplicate>();
        added->setIdentifier(identifier);
        for (const auto& group : *groups) {
            for (const auto& member : group->duplicates()) {
                if (member->identifier() == 1) added->setEquivalence(group);
            }
        }
        ASSERT_TRUE(setCleaningNote(*added, madeNote(NoteKind::cleaned)).ok());
    }
    // Deletes copy `identifier` in `from`.
    static void deleteCopy(objectstore::ManagedObjectContext& from, std::int64_t identifier) {
        auto stored = from.fetch<QNDuplicate>(objectstore::FetchRequest{});
        ASSERT_TRUE(stored.ok());
        for (const auto& duplicate : *stored) {
            if (duplicate->identifier() == identifier) {
                ASSERT_TRUE(from.deleteObject(duplicate).ok());
            }
        }
    }
    // Runs `change` in a second context of the same store and saves it there; what that save
    // told, for a test to merge here or not.
    objectstore::DidSaveNotice savedFromAnotherContext(const std::function<void(objectstore::ManagedObjectContext&)>& change) const {
        auto other = objectstore::ManagedObjectContext::create(context->persistentStoreCoordinator()->shared_from_this(),
                                                               std::make_shared<objectstore::ManualContextQueue>(false));
        std::vector<objectstore::DidSaveNotice> saves;
        auto heard = other->onDidSave([&saves](const objectstore::DidSaveNotice& notice) { saves.push_back(notice); });
        change(*other);
        EXPECT_TRUE(other->save().ok());
        EXPECT_EQ(saves.size(), 1u);
        return saves.empty() ? objectstore::DidSaveNotice{} : saves.front();
    }
    const std::shared_ptr<CleanResultsModel>& cleanResults() const { return model->cleanResultsModel(); }
    static std::vector<std::int64_t> identifiersOf(const CleanResultsModel::ViewModels& viewModels) {
        std::vector<std::int64_t> identifiers;
        for (const auto& viewModel : viewModels) identifiers.push_back(viewModel->model() ? viewModel->model()->identifier() : -1);
        return identifiers;
    }

    std::shared_ptr<objectstore::ManagedObjectContext> context;

private:
    // The group at `position` of those the test listed (ordered by their smallest copy identifier).
    static std::shared_ptr<QNEquivalence> groupWithCopy(const std::vector<std::shared_ptr<QNEquivalence>>& groups, std::size_t position) {
        const auto smallest = [](const std::shared_ptr<QNEquivalence>& group) {
            std::int64_t found = std::numeric_limits<std::int64_t>::max();
            for (const auto& duplicate : group->duplicates()) found = std::min(found, duplicate->identifier());
            return found;
        };
        std::vector<std::shared_ptr<QNEquivalence>> ordered = groups;
        std::sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) { return smallest(a) < smallest(b); });
        return ordered.at(position);
    }
};

}  // namespace cleanresultstest
