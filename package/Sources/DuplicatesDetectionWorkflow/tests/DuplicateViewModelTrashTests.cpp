/*
 * Cleans one of two identical photos into the Trash and puts it back, checking at each stage where
 * the view models say the copy is. A session with real services finds the pair, the copy after the
 * first is selected, and new view models are built over the session's duplicates before the clean,
 * after it and after the put back. One view model made before the clean is kept throughout and has
 * to follow both moves. The stages build on each other: the paths noted after the scan are what
 * the later places are compared with.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"

using namespace sessiontest;
using namespace entityviewmodeltest;

namespace {

// Real scanning and cleaning services over real files below the test's own home, whose freedesktop
// Trash lies on the same volume.
class DuplicateViewModelTrash : public SessionFixture {
protected:
    // The session and the view models get the same locator, so both work from one set of
    // preferences. Beside scanning and cleaning the remaining pointer slots stay null.
    DuplicatesDetectionSpecPtr withRealServices() const {
        return std::make_shared<const DuplicatesDetectionSpec>(container, std::make_shared<ScanningService>(nullptr),
                                                               std::make_shared<CleaningService>(nullptr, nullptr), nullptr, nullptr,
                                                               nullptr, locatorFolder.locator, std::nullopt);
    }
    // Walks the copies of each group in the session's own context, so the object returned is the
    // one the session works on. A failed fetch is recorded and gives null, as does an unknown
    // identifier; the tests pass the result straight on, so the identifier has to come from this
    // session.
    std::shared_ptr<QNDuplicate> copyWithIdentifier(DuplicatesDetectionSession& session, std::int64_t identifier) {
        auto groups = session.results()->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
        EXPECT_TRUE(groups.ok());
        if (!groups.ok()) return nullptr;
        for (const auto& group : *groups) {
            for (const auto& duplicate : group->duplicates()) {
                if (duplicate->identifier() == identifier) return duplicate;
            }
        }
        return nullptr;
    }
    // Makes a new view model on each call and does not attach it to the duplicate, so what it
    // reads comes from the duplicate's present state.
    DuplicateViewModelPtr viewModelOf(const std::shared_ptr<QNDuplicate>& duplicate) {
        return std::make_shared<DuplicateViewModel>(duplicate, router, locatorFolder.locator, factory, nullptr, nullptr);
    }

    DuplicatesDetectionRouter router;
    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
};

TEST_F(DuplicateViewModelTrash, URLsPointIntoTheTrashAfterACleanAndBackAfterPutBack) {
    const std::string photo(40000, 'p');
    writeFile(scanned / "a" / "photo.jpg", photo);
    writeFile(scanned / "b" / "photo.jpg", photo);
    auto made = wait(DuplicatesDetectionSession::makeFreshSession(withRealServices(), timers));
    ASSERT_TRUE(made.ok());
    auto session = *made;
    session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    ASSERT_TRUE(session->startDetection().ok());
    // The session drops its detection object when the scan ends, so a null one is the sign to go
    // on. Results are asserted separately.
    ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesDetection(); }));
    ASSERT_TRUE(session->results());
    selectAllButTheFirst(*session);

    // Before the clean: where the scan found each copy.
    std::map<std::int64_t, std::filesystem::path> scannedPaths;
    for (const auto& [path, note] : copiesAndNotes(*session)) EXPECT_EQ(note, "untouched") << path;
    auto groups = session->results()->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
    ASSERT_TRUE(groups.ok());
    ASSERT_EQ(groups->size(), 1u);
    for (const auto& duplicate : groups->front()->duplicates()) {
        auto viewModel = viewModelOf(duplicate);
        ASSERT_TRUE(viewModel->url());
        EXPECT_EQ(viewModel->previewItemURL(), viewModel->url());
        EXPECT_TRUE(std::filesystem::exists(viewModel->url()->path()));
        scannedPaths[duplicate->identifier()] = viewModel->url()->path();
    }
    ASSERT_EQ(scannedPaths.size(), 2u);
    // A view model the window shows during the clean, held as the factory holds it: the copy that
    // was selected, so the one the clean takes.
    const auto shownDuplicate = groups->front()->duplicates().back();
    // In a group of two, back() is the copy selectAllButTheFirst picked. Were it not selected, the
    // clean would take the other copy and the checks on shown would test nothing.
    ASSERT_TRUE(shownDuplicate->selected());
    auto shown = viewModelOf(shownDuplicate);
    shownDuplicate->setPrivateViewModel(shown);
    std::vector<std::string> heard;
    auto subscription = shown->observe("cleaningNote", kv::kObserveNew, [&](const kv::Change&) { heard.push_back("cleaningNote"); });

    ASSERT_TRUE(session->startCleaning().ok());
    ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesCleaner(); }));
    auto cleaned = firstCleanedDuplicate(*session);
    ASSERT_TRUE(cleaned);
    const auto identifier = cleaned->identifier();
    // In the freedesktop layout the trashed files themselves lie in Trash/files and their records
    // in Trash/info, so a cleaned copy's parent folder has to be files.
    const auto trashFiles = xdg::Directories::current()->dataHome() / "Trash" / "files";
    {
        auto viewModel = viewModelOf(cleaned);
        ASSERT_TRUE(viewModel->url());
        EXPECT_EQ(viewModel->url()->path().parent_path(), trashFiles);
        EXPECT_EQ(viewModel->cleanedDuplicateURL(), viewModel->url());
        EXPECT_EQ(viewModel->previewItemURL(), viewModel->url());
        EXPECT_TRUE(std::filesystem::exists(viewModel->url()->path()));
        EXPECT_FALSE(std::filesystem::exists(scannedPaths.at(identifier)));
        // A cleaned copy is no longer expected at its scanned place but can still go back there,
        // hence shouldExist is false while canPutBack is true.
        EXPECT_TRUE(viewModel->didTryToClean());
        EXPECT_FALSE(viewModel->shouldExist());
        EXPECT_TRUE(viewModel->canPutBack());
        // The view model shown all along follows the clean: its observers hear of the note and it
        // reads the new place.
        EXPECT_EQ(shownDuplicate, cleaned);
        EXPECT_FALSE(heard.empty());
        ASSERT_TRUE(shown->model());
        EXPECT_EQ(shown->url(), viewModel->url());
        // The copy that was kept still points where it was found.
        for (const auto& [other, path] : scannedPaths) {
            if (other == identifier) continue;
            auto kept = viewModelOf(copyWithIdentifier(*session, other));
            EXPECT_EQ(kept->url()->path(), path);
            EXPECT_FALSE(kept->cleanedDuplicateURL());
        }
    }

    auto putBack = session->putBackDuplicates({cleaned});
    // The future has a result to dereference only once it is completed, so completion is asserted
    // before the outcome is read.
    ASSERT_TRUE(runUntilAdvancing([&] { return putBack.isCompleted(); }));
    ASSERT_TRUE(putBack.result()->ok()) << putBack.result()->error().description();
    // Looked up again by identifier, so the checks read what the session's context holds after the
    // put back.
    auto viewModel = viewModelOf(copyWithIdentifier(*session, identifier));
    ASSERT_TRUE(viewModel->url());
    EXPECT_EQ(viewModel->url()->path(), scannedPaths.at(identifier));
    EXPECT_EQ(viewModel->previewItemURL(), viewModel->url());
    EXPECT_FALSE(viewModel->cleanedDuplicateURL());
    EXPECT_TRUE(viewModel->shouldExist());
    EXPECT_TRUE(std::filesystem::exists(scannedPaths.at(identifier)));
    // A put back is a move: a file left here would mean the copy had been duplicated instead of
    // returned.
    EXPECT_TRUE(std::filesystem::is_empty(trashFiles));
    ASSERT_TRUE(shown->model());
    EXPECT_EQ(shown->url(), viewModel->url());
}

}  // namespace
