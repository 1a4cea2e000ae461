#pragma once
// Cleans through the cleaning service over a results store on disk that the scanning service
// filled from real files: the scan's groups and automatic selection are stored as the workflow
// stores them, the selected copies are marked with a clean ID, and the service's tasks work on the
// store file from contexts of their own.

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "CleaningService/Sources/Model/CleaningRecords.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "CleaningService/tests/FileActionsTestSupport.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Text/UnicodeText.h"
#include "ScanningService/Sources/Task/ScanningService.h"

namespace cleaningtest {

using namespace quorin;

// What a task sent on its channel, in order.
struct CleaningReports {
    std::mutex mutex;
    std::vector<CleaningProgress> progress;
    std::vector<std::pair<objectstore::ObjectID, CleaningNotePtr>> notes;
};

class ScannedStoreTest : public FileActionsFixture {
public:
    void SetUp() override {
        FileActionsFixture::SetUp();
        FileUrl url(root(), true);
        url.setSecureAccessURL(url);
        location = std::make_shared<const ScanLocation>(url, archive::Bytes{1}, root().native());
        resolver = std::make_shared<const TZURLResolver>(FileUrl(root(), true), FileUrl("/", true));
    }

    // Scans the files written so far and stores the groups the scan found with their selection;
    // `matchFolders` asks the scan for duplicate folders.
    void scanIntoStore(bool matchFolders = false) {
        // ICU sets its normalizer up on first use behind a lock ThreadSanitizer cannot see (ICU is
        // not instrumented); the first use is made here, on one thread, before the scan's workers.
        (void)canonicallyEqual("e\xCC\x81", "\xC3\xA9");
        auto scanRules = ExtendedScanRules::make();
        scanRules->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(0));
        if (matchFolders) scanRules->setDirectoriesMatchEnabled(true);
        ScanningService scanning(nullptr);
        auto scanned = scanning.perform(ScanningServiceRequest{{{location, nullptr}}, scanRules, ExtendedAutoselectionRules::make(), resolver})
                           ->resultContainer()
                           .completion()
                           .wait();
        ASSERT_TRUE(scanned.ok()) << describe(scanned.error());
        ResultsStoreContext(*store.context).setScanLocations({location});
        for (const auto& detected : scanned->detectionResults) ASSERT_TRUE(detected.buildModelOfDetectionResult(*store.context).ok());
        ASSERT_TRUE(store.context->save().ok());
    }

    // Selects every copy of each group but the one with the shortest path (as a user would) and
    // marks the selected copies with the clean ID; their paths by identity.
    std::map<objectstore::ObjectID, std::filesystem::path> markSelected(std::int64_t cleanID) {
        const auto equivalences = store.context->fetch<QNEquivalence>({});
        for (const auto& equivalence : *equivalences) {
            auto members = equivalence->duplicates();
            std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
                return a->node()->url()->path().native().size() < b->node()->url()->path().native().size();
            });
            std::set<std::int64_t> selected;
            for (std::size_t i = 1; i < members.size(); ++i) {
                selected.insert(members[i]->identifier());
                members[i]->setCleanID(cleanID);
            }
            equivalence->setCurrentSelectionConfiguration(
                std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, members.front()->identifier(), selected));
        }
        EXPECT_TRUE(store.context->save().ok());
        // Saved objects get permanent identities; the map is rebuilt from them.
        std::map<objectstore::ObjectID, std::filesystem::path> saved;
        const auto duplicates = store.context->fetch<QNDuplicate>({});
        for (const auto& duplicate : *duplicates) {
            if (duplicate->cleanID() == cleanID) saved.emplace(duplicate->objectID(), duplicate->node()->url()->path());
        }
        return saved;
    }

    std::shared_ptr<CleaningRules> trashRules() const { return rulesWith(FileCleaningOptionBox::moveToTrashBox()); }

    CleaningRequest cleanRequest(std::int64_t cleanID, std::shared_ptr<const CleaningRules> rules) const {
        return CleaningRequest{TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(store.coordinator),
                               {location},
                               std::move(rules),
                               cleanID,
                               ExtendedAutoselectionRules::make(),
                               resolver};
    }
    RevertingRequest putBackRequest(std::vector<objectstore::ObjectID> ids) const {
        return RevertingRequest{TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(store.coordinator),
                                {location}, std::move(ids), ExtendedAutoselectionRules::make(), resolver};
    }

    // The service's tasks work on the test's files with the test's Trash; every save is counted and
    // fails from the `failSavesFrom`-th on while `failSaves` says so.
    CleaningTaskOptions taskOptions() {
        CleaningTaskOptions options;
        options.environment = [this] { return environment(calls); };
        options.save = [this](objectstore::ManagedObjectContext& context) -> Result<void> {
            const int number = ++saves;
            if (failSave && failSave(number)) return Error("Test.Store", 1, "The disk is full");
            return context.save();
        };
        return options;
    }

    Result<CleaningResult> clean(CleaningRequest request, CleaningReports* reports = nullptr) {
        CleaningService service(nullptr, nullptr, taskOptions());
        auto task = service.perform(std::move(request));
        if (reports) {
            task->resultContainer().onUpdate(dispatch::immediateExecutor(), [reports](const CleaningReport& report) {
                std::lock_guard lock(reports->mutex);
                if (const auto* progress = std::get_if<CleaningReport::ProgressChanged>(&report.value)) {
                    reports->progress.push_back(progress->progress);
                } else {
                    const auto& emitted = std::get<CleaningReport::DidEmitCleaningNote>(report.value);
                    reports->notes.emplace_back(emitted.duplicateID, emitted.cleaningNote);
                }
            });
        }
        return task->resultContainer().completion().wait();
    }
    Result<RevertingResult> putBack(std::vector<objectstore::ObjectID> ids) {
        CleaningService service(nullptr, nullptr, taskOptions());
        return service.perform(putBackRequest(std::move(ids)))->resultContainer().completion().wait();
    }

    // The store as a new reader sees it.
    std::shared_ptr<objectstore::ManagedObjectContext> reader() const {
        auto context = resultsstoretest::StoreFile::newContext(store.coordinator);
        ResultsStoreContext(*context).setScanLocations({location});
        return context;
    }
    std::shared_ptr<QNDuplicate> storedDuplicate(objectstore::ManagedObjectContext& context, const objectstore::ObjectID& id) const {
        auto object = context.existingObject(id);
        return object.ok() ? std::dynamic_pointer_cast<QNDuplicate>(*object) : nullptr;
    }

    // The trash entries naming `original`, with their files.
    std::vector<fs::TrashEntry> trashEntries(const std::filesystem::path& original) {
        auto entries = environment().trash->entriesWithOriginalPath(original);
        EXPECT_TRUE(entries.ok());
        return entries.ok() ? *entries : std::vector<fs::TrashEntry>{};
    }

    resultsstoretest::StoreFile file;
    resultsstoretest::StoreFile::Opened store = file.open();
    ScanLocationPtr location;
    std::shared_ptr<const TZURLResolver> resolver;
    std::shared_ptr<const fs::SystemCalls> calls = fs::liveSystemCalls();
    std::atomic<int> saves{0};
    std::function<bool(int)> failSave;
};

}  // namespace cleaningtest
