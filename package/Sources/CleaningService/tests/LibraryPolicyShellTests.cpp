// Library items are cleaned by their library's application, which this system cannot drive: each
// such item fails as undefined, is noted and counted, and is never reported as removed.

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "CleaningService/tests/CleaningTestSupport.h"

namespace cleaningtest {
namespace {

// The fixture adds nothing of its own: the store, the scan location and the group() helper used
// below come from CleaningStore.
class LibraryPolicyShellTest : public CleaningStore {};

TEST_F(LibraryPolicyShellTest, EachLibraryItemFailsUndefinedAndIsReportedTwice) {
    const auto library = libraryNode(scanLocation, "Music.library", std::make_shared<const ITunesLibraryInfo>(true, std::nullopt, true));
    FileSpec kept, first, second;
    kept.relative = {"Music.library", "kept.mp3"};
    first.relative = {"Music.library", "one.mp3"};
    first.inode = 2;
    second.relative = {"Music.library", "two.mp3"};
    second.inode = 3;
    // Duplicates 2 and 3 are track nodes of the library and carry the extra true; the kept file 1
    // is a plain file node without it. Each expected count of 2 below comes from those two.
    group({{1, fileNode(scanLocation, kept)}, {2, trackNode(scanLocation, library, first), true}, {3, trackNode(scanLocation, library, second), true}}, 1);

    CleaningService service(nullptr, nullptr);
    auto task = service.perform(CleaningRequest{TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(store.coordinator),
                                                {scanLocation}, rules(), 42, ExtendedAutoselectionRules::make(), nullptr});
    // The update handler shares both counters with this function, so each update takes the lock,
    // and the test reads them only after wait() has returned.
    std::mutex mutex;
    int notes = 0, progress = 0;
    task->resultContainer().onUpdate(dispatch::immediateExecutor(), [&](const CleaningReport& report) {
        std::lock_guard lock(mutex);
        (std::holds_alternative<CleaningReport::ProgressChanged>(report.value) ? progress : notes) += 1;
    });
    auto result = task->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok());

    // Two failing items give four updates in all: for each item one progress change and one update
    // of another kind, which the handler counts as a note.
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(progress, 2);
    EXPECT_EQ(result->progress.numberOfFailedItems, 2);
    EXPECT_EQ(result->statistics.numberOfFailedDuplicates, 2);
    EXPECT_EQ(result->statistics.numberOfSucceededDuplicates, 0);
    EXPECT_TRUE(result->cleanedURLs.empty());
    // A new context on the same coordinator reads what reached the store, not objects still held
    // by the task.
    auto context = resultsstoretest::StoreFile::newContext(store.coordinator);
    ResultsStoreContext(*context).setScanLocations({scanLocation});
    const auto duplicates = context->fetch<QNDuplicate>({});
    int failedNotes = 0;
    for (const auto& duplicate : *duplicates) {
        // The kept file has no error and skips this block, yet the check that nothing is cleaned
        // covers it too.
        if (auto error = cleaningError(*duplicate)) {
            EXPECT_EQ(error->code(), CleaningError::undefined);
            ++failedNotes;
        }
        EXPECT_FALSE(isCleaned(*duplicate));
    }
    // Without this count the loop would also pass if no duplicate carried an error at all.
    EXPECT_EQ(failedNotes, 2);
}

}  // namespace
}  // namespace cleaningtest
