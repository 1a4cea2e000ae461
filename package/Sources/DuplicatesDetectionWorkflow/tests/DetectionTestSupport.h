/*
 * Lets a test have a stored scan without running one: requestWith and scanResultOf turn
 * preferences and lists of names into a request and a result, writeNow puts them into a store
 * file, and storedGroupNames reads that file back. Archive and store classes have to be registered
 * before this, which constructing a SpecFolder does. The request carries the rules and the
 * resolver through the chain, so the result is built with the same ones that are handed to the
 * writer.
 */
#pragma once
// Fixtures of the detection tests: a spec over a temporary persistent-content folder with a
// services locator whose preferences a test replaces, scan results of named copies built the way
// the scanning service builds them, and readers of what a store file holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/FreshResultsStore.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DetectionSessionSetup.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileModel/Sources/Preferences/SizeThresholdOption.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"
#include "ScanningService/Sources/Results/DetectionResultsBuilding.h"
#include "ScanningService/Sources/Status/ScanningStatus.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/objectstore/ManualContextQueue.h"

namespace detectiontest {

using namespace quorin;

// One status of a scan, as the task would report it.
class FixedStatus final : public ScanningStatus {
public:
    // With the defaults, a status has no last file, a size of 0 and results that cannot be kept.
    FixedStatus(ScanningPhase phase, double fraction, std::optional<FileUrl> url = std::nullopt, bool canKeep = false,
                std::int64_t size = 0)
        : phase_(phase), fraction_(fraction), url_(std::move(url)), canKeep_(canKeep), size_(size) {}
    double estimatedCompletionFraction() const override { return fraction_; }
    ScanningPhase phase() const override { return phase_; }
    bool canKeepResults() const override { return canKeep_; }
    std::optional<FileUrl> latestProcessedURL() const override { return url_; }
    std::int64_t estimatedSizeOfFoundDuplicates() const override { return size_; }

private:
    ScanningPhase phase_;
    double fraction_;
    std::optional<FileUrl> url_;
    bool canKeep_;
    std::int64_t size_;
};

// Supplies preferences only: the other services are null and developer mode is off.
class TestServicesLocator final : public QNDuplicatesDetectionWorkflowServicesLocator {
public:
    explicit TestServicesLocator(PreferencesPtr preferences) : preferences_(std::move(preferences)) {}

    void replacePreferences(PreferencesPtr preferences) {
        // The assignment has to stand between the two calls, because key-value observing takes the
        // old value at the first and the new one at the second.
        willChangeValueForKey(kExtendedPreferencesKey);
        preferences_ = std::move(preferences);
        didChangeValueForKey(kExtendedPreferencesKey);
    }

    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return preferences_; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return nullptr; }
    bool developerMode() const override { return false; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }

private:
    PreferencesPtr preferences_;
};

inline PreferencesPtr preferencesWith(std::shared_ptr<ExtendedAutoselectionRules> rules) {
    auto scanRules = ExtendedScanRules::make();
    // A threshold of 0 keeps small test files from being ruled out by size. It is set before the
    // rules move into the const Preferences.
    scanRules->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(0));
    return std::make_shared<const Preferences>(TZURLResolver::shared(), std::move(scanRules), std::move(rules),
                                               CleaningRules::make());
}

// Runs for each SpecFolder, so the registrations have to bear being repeated within one test
// program.
inline void registerDetectionClasses() {
    resultsstoretest::registerClasses();
    registerResultsStoreNodeCoder();
    registerDuplicatesDetectionWorkflowArchiveClasses();
}

// A persistent-content folder, the locator, and specs over them.
struct SpecFolder {
    SpecFolder() { registerDetectionClasses(); }

    // The presence of a review spec, even an empty one, makes the session a review. The services
    // are null, so these specs serve for naming and writing files, not for scanning or cleaning.
    DuplicatesDetectionSpecPtr spec(bool review = false) const {
        std::optional<DuplicatesMonitorReviewSpec> reviewSpec;
        if (review) reviewSpec.emplace();
        return std::make_shared<const DuplicatesDetectionSpec>(folder.path(), nullptr, nullptr, nullptr, nullptr, nullptr, locator,
                                                               std::move(reviewSpec));
    }

    quorin::testing::TempDir folder;
    // Shared by the specs made here, so replaced preferences are seen through each of them.
    std::shared_ptr<TestServicesLocator> locator =
        std::make_shared<TestServicesLocator>(preferencesWith(ExtendedAutoselectionRules::make()));
};

inline const ScanLocationPtr& testScanLocation() {
    // Built on first use and then handed out again, so copies, requests and reviews all refer to
    // one location object.
    static const ScanLocationPtr location = resultsstoretest::location("/Volumes/Data");
    return location;
}

// A copy named `name` (a file of its own) in the test's scan location.
inline ScanningServiceDuplicate namedCopy(std::int64_t identifier, const std::string& name, std::int64_t size = 1000) {
    filemodeltest::NodeFixture fixture;
    fixture.scanLocation = testScanLocation();
    fixture.relative = {"Music", name};
    fixture.diskSize = size;
    fixture.exactSize = size;
    // The low 24 bits of the identifier, lowest byte first: 258 gives the bytes 2, 1, 0.
    // Identifiers below 2^24 thus get distinct resource IDs.
    fixture.fileResourceID = archive::Bytes{static_cast<std::uint8_t>(identifier & 0xff), static_cast<std::uint8_t>(identifier >> 8),
                                            static_cast<std::uint8_t>(identifier >> 16)};
    return ScanningServiceDuplicate{identifier, std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture)),
                                    EquivalenceKind::exactHash, std::nullopt};
}

inline ScanningServiceRequest requestWith(const PreferencesPtr& preferences) {
    // Rules and resolver come from one preferences object; scanResultOf dereferences both sets of
    // rules, so neither may be null.
    ScanningServiceRequest request;
    request.specifications = {LocationSpecification{testScanLocation(), nullptr}};
    request.scanRules = preferences->scanRules();
    request.autoselectionRules = preferences->autoselectionRules();
    request.resolver = preferences->resolver();
    return request;
}

// One group per list of names; identifiers count from 1 over all copies.
inline ScanningServiceResult scanResultOf(const std::vector<std::vector<std::string>>& groups, const ScanningServiceRequest& request) {
    std::vector<ScanningServiceEquivalence> equivalences;
    std::int64_t identifier = 0;
    for (const auto& names : groups) {
        ScanningServiceEquivalence equivalence{EquivalenceKind::exactHash, {}};
        // Counting goes on across groups: {{"a", "b"}, {"c", "d"}} numbers the copies 1, 2 and 3,
        // 4.
        for (const auto& name : names) equivalence.duplicates.push_back(namedCopy(++identifier, name));
        equivalences.push_back(std::move(equivalence));
    }
    // After the loop `identifier` equals the number of copies, and 1000 is namedCopy's default
    // size: four copies give the totals 4 and 4000. A change of that default has to be made here
    // too.
    return buildScanningServiceResult(std::move(equivalences), {}, *request.scanRules, *request.autoselectionRules, request.resolver,
                                      nullptr, {identifier, identifier * 1000});
}

// Writes on the calling thread, as the writer queue would.
inline Result<WrittenResultsStore> writeNow(const DuplicatesDetectionSpec& spec, const ScanningServiceRequest& request,
                                            const ScanningServiceResult& result, const StoreReplacementObserver& observer = {}) {
    return writeResultsStore(spec, request, result, std::make_shared<objectstore::ManualContextQueue>(false), {}, observer);
}

template <typename T>
Result<T> waitOnMainLoop(const dispatch::Future<T>& future) {
    // Runs the loop on this thread instead of blocking, since a completion that is delivered
    // through the main loop could not arrive otherwise.
    EXPECT_TRUE(dispatch::MainLoop::shared().runUntil([&] { return future.isCompleted(); }));
    // Lets work queued by the completion finish before the test looks at its effects.
    dispatch::MainLoop::shared().runUntilIdle();
    return *future.result();
}

// The groups' names (their original's file name) in the store at `url`, opened afresh.
inline std::multiset<std::string> storedGroupNames(const std::filesystem::path& url) {
    // A multiset, so that two groups of the same name still count as two.
    std::multiset<std::string> names;
    auto coordinator = openResultsStore(url);
    if (!coordinator) {
        // Records the failure and returns the empty set; an ASSERT is not possible in a function
        // that returns a value.
        ADD_FAILURE() << coordinator.error().description();
        return names;
    }
    // A coordinator and a context of its own make this read what the file holds, not objects still
    // alive in a writer's context.
    auto context = objectstore::ManagedObjectContext::create(*coordinator, std::make_shared<objectstore::ManualContextQueue>(true));
    objectstore::FetchRequest request;
    auto groups = context->fetch<QNEquivalence>(request);
    EXPECT_TRUE(groups.ok());
    if (groups.ok()) {
        for (const auto& group : *groups) names.insert(group->lastResortName());
    }
    return names;
}

}  // namespace detectiontest
