#pragma once
// Fixtures of the scan-results model and phase tests: a presentation model showing a stored scan of
// copies with the paths and sizes a test names, a services locator with mixed preferences and an
// ignore list the test can read and seed, and the scan-results phase made the way the frontend
// makes it (factory and state assigned before the groups arrive).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "DuplicatesDetectionWorkflow/tests/PhaseTestSupport.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"

namespace scanresultstest {

using namespace phasetest;

// The ignore list of the preferences: a path can go on while it is not on, and off while it is.
class IgnoreListPreferences final : public PreferencesProvider {
public:
    explicit IgnoreListPreferences(PreferencesPtr preferences, std::shared_ptr<MixedPreferences> mixed)
        : preferences_(std::move(preferences)), mixed_(std::move(mixed)) {}

    PreferencesPtr extendedPreferences() const override { return preferences_; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return mixed_; }
    bool developerMode() const override { return false; }
    bool canAddNodeToIgnoreList(const FileUrl& url) const override { return ignored.count(url.path()) == 0; }
    void addNodesToIgnoreList(const std::vector<FileUrl>& urls, bool) override {
        ++edits;
        for (const auto& url : urls) ignored.insert(url.path());
    }
    bool canRemoveNodeToIgnoreList(const FileUrl& url) const override { return ignored.count(url.path()) > 0; }
    void removeNodesFromIgnoreList(const std::vector<FileUrl>& urls, bool) override {
        ++edits;
        for (const auto& url : urls) ignored.erase(url.path());
    }
    bool canAddExtensionToIgnoreList(const FileUrl&) const override { return false; }
    void addExtensionToIgnoreList(const FileUrl&) override {}
    void addSmartSelectionRuleInfo(const SmartSelectionRuleInfo&) override {}
    void alwaysSelectLocation(const FileUrl&) override {}
    void neverSelectLocation(const FileUrl&) override {}

    std::set<std::filesystem::path> ignored;
    int edits = 0;

private:
    PreferencesPtr preferences_;
    std::shared_ptr<MixedPreferences> mixed_;
};

class ResultsServicesLocator final : public QNDuplicatesDetectionWorkflowServicesLocator {
public:
    explicit ResultsServicesLocator(PreferencesPtr preferences)
        : preferences_(std::move(preferences)), ignoreList_(std::make_shared<IgnoreListPreferences>(preferences_, mixed_)) {}

    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return ignoreList_; }
    PreferencesPtr extendedPreferences() const override { return preferences_; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return mixed_; }
    bool developerMode() const override { return developerMode_; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }

    IgnoreListPreferences& ignoreList() const { return *ignoreList_; }
    void setDeveloperMode(bool on) { assign(kDeveloperModeKey, developerMode_, on); }

private:
    bool developerMode_ = false;
    PreferencesPtr preferences_;
    std::shared_ptr<MixedPreferences> mixed_ = MixedPreferences::make();
    std::shared_ptr<IgnoreListPreferences> ignoreList_;
};

// A stored copy: its path below the scan location "/Volumes/Data" and its size.
struct StoredCopy {
    std::vector<std::string> relative;
    std::int64_t size = 1000;
    NodeType type = NodeType::audio;
};
using StoredGroup = std::vector<StoredCopy>;

// Where a stored copy lies: `relative` below the scan location.
inline std::filesystem::path storedPath(const std::filesystem::path& relative) {
    return std::filesystem::path(testScanLocation()->path()) / relative;
}

// One group per list, exact unless its position is among `similarGroups` (then of similar images);
// identifiers count from 1 over all copies, each copy its own file.
inline ScanningServiceResult scanResultOfCopies(const std::vector<StoredGroup>& groups, const ScanningServiceRequest& request,
                                                const std::set<std::size_t>& similarGroups = {}) {
    std::vector<ScanningServiceEquivalence> equivalences;
    std::int64_t identifier = 0;
    std::int64_t bytes = 0;
    for (const auto& group : groups) {
        const bool similar = similarGroups.count(equivalences.size()) > 0;
        ScanningServiceEquivalence equivalence{similar ? EquivalenceKind::similarImage : EquivalenceKind::exactHash, {}};
        for (const auto& copy : group) {
            auto duplicate = namedCopy(++identifier, "copy", copy.size);
            duplicate.equivalenceKind = equivalence.equivalenceKind;
            filemodeltest::NodeFixture fixture;
            fixture.scanLocation = testScanLocation();
            fixture.relative = copy.relative;
            fixture.diskSize = copy.size;
            fixture.exactSize = copy.size;
            fixture.type = copy.type;
            fixture.fileResourceID = archive::Bytes{static_cast<std::uint8_t>(identifier & 0xff), static_cast<std::uint8_t>(identifier >> 8)};
            duplicate.node = std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture));
            bytes += copy.size;
            equivalence.duplicates.push_back(std::move(duplicate));
        }
        equivalences.push_back(std::move(equivalence));
    }
    return buildScanningServiceResult(std::move(equivalences), {}, *request.scanRules, *request.autoselectionRules, request.resolver,
                                      nullptr, {identifier, bytes});
}

// Every will- and did-change notice of the keys it watches, in the order they came.
class NoticeJournal {
public:
    void watch(kv::Object& object, const std::vector<std::string>& keys) {
        for (const auto& key : keys) {
            subscriptions_.push_back(object.observe(key, kv::kObserveNew | kv::kObservePrior, [this, key](const kv::Change& change) {
                entries.push_back((change.isPrior ? "will " : "did ") + key);
            }));
        }
    }
    // How many did-change notices `key` had.
    std::size_t changes(const std::string& key) const {
        return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), "did " + key));
    }
    void clear() { entries.clear(); }

    std::vector<std::string> entries;

private:
    std::vector<kv::Subscription> subscriptions_;
};

struct ScanResultsFixture : PhaseFixture {
    ScanResultsFixture() { servicesLocator = std::make_shared<ResultsServicesLocator>(locatorFolder.locator->extendedPreferences()); }

    DuplicatesDetectionSpecPtr resultsSpec(std::optional<DuplicatesMonitorReviewSpec> review = std::nullopt) const {
        return std::make_shared<const DuplicatesDetectionSpec>(container, scanningService, cleaningService, nullptr, router, nullptr,
                                                               servicesLocator, std::move(review));
    }
    // A session over a stored scan of `groups`, not yet shown.
    DuplicatesDetectionSession::SessionPtr storedSession(const std::vector<StoredGroup>& groups, const std::set<std::size_t>& similarGroups = {}) {
        const auto request = requestWith(locatorFolder.locator->extendedPreferences());
        return reviewingSession(scanResultOfCopies(groups, request, similarGroups), resultsSpec());
    }
    // Shows `shown` in the presentation model, the phase (when made) following it as the frontend
    // does; `beforeSwitch` runs once the phase has the session's factory and state.
    void show(const DuplicatesDetectionSession::SessionPtr& shown, const std::function<void()>& beforeSwitch = {}) {
        ASSERT_TRUE(shown);
        session = shown;
        if (phase) {
            phase->setEntityViewModelsFactory(shown->entityViewModelsFactory());
            phase->setState(shown->presentersState());
        }
        if (beforeSwitch) beforeSwitch();
        ASSERT_TRUE(wait(model->switchSession(shown)).ok());
    }
    void makePhase() {
        BaseDuplicatesDetectionPhase::Spec phaseSpec{model, router, analyticsSender, servicesLocator};
        phase = ScanResultsPhase::make(phaseSpec, *frontend);
    }
    const std::shared_ptr<ScanResultsModel>& results() const { return model->scanResultsModel(); }
    std::shared_ptr<EquivalenceViewModel> groupViewModel(std::size_t position) const {
        return std::dynamic_pointer_cast<EquivalenceViewModel>(session->entityViewModelsFactory()->viewModelForEquivalence(results()->groups().at(position)));
    }
    // The view models of a group's copies, in the group's order.
    std::vector<DuplicateViewModelPtr> copyViewModels(const std::shared_ptr<QNEquivalence>& group) const {
        std::vector<DuplicateViewModelPtr> copies;
        for (const auto& duplicate : group->duplicates()) copies.push_back(session->entityViewModelsFactory()->viewModelForDuplicate(duplicate));
        return copies;
    }
    undo::UndoManager& undoManager() const { return *session->results()->managedObjectContext()->undoManager(); }

    std::shared_ptr<ResultsServicesLocator> servicesLocator;
    // Given to the phase it makes next.
    std::shared_ptr<AnalyticsSender> analyticsSender;
    std::shared_ptr<ScanResultsPhase> phase;
};

}  // namespace scanresultstest
