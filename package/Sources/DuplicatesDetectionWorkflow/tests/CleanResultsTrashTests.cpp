// The clean results over a real clean: real scanning and cleaning services over real files below
// the test's own home, whose freedesktop Trash lies on the same volume.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/tests/CleanResultsTestSupport.h"

using namespace cleanresultstest;

namespace {

// Each test runs the same path: scanPairs makes, scans and selects the files, cleanAndShow removes
// the selection and rebinds the model, and the expectations then read the model's clean results or
// a phase built over them. Scans and cleans are real tasks, so the helpers wait until the session
// lets go of its detection or cleaner instead of assuming that the work is done when the start
// call returns.
class CleanResultsTrashTests : public CleanResultsFixture {
protected:
    // A session over `groups` pairs of copies (a/<n>.jpg and b/<n>.jpg, distinct contents per
    // pair), scanned for real, with every b copy selected.
    void scanPairs(int groups) {
        for (int n = 0; n < groups; ++n) {
            // Pair 0 is 30000 times 'a', pair 4 is 34000 times 'e'. Pairs differ in both length
            // and letter, so no two of them can merge, and the scan must find exactly `groups`
            // groups.
            const std::string content(30000 + 1000 * n, static_cast<char>('a' + n));
            writeFile(scanned / "a" / (std::to_string(n) + ".jpg"), content);
            writeFile(scanned / "b" / (std::to_string(n) + ".jpg"), content);
        }
        auto spec = std::make_shared<const DuplicatesDetectionSpec>(container, std::make_shared<ScanningService>(nullptr),
                                                                    std::make_shared<CleaningService>(nullptr, nullptr), nullptr, router,
                                                                    nullptr, locatorFolder.locator, std::nullopt);
        session = freshSession(spec);
        // The ASSERT macros return from the function they stand in, so a helper using them has to
        // return void. availableNames returns a value and uses EXPECT for that reason.
        ASSERT_TRUE(session);
        session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
        ASSERT_TRUE(session->startDetection().ok());
        // The session holds its detection object only while the scan runs; once it is gone the
        // results must be there.
        ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesDetection(); }));
        ASSERT_TRUE(session->results());
        context = session->results()->managedObjectContext();
        auto stored = context->fetch<QNEquivalence>(objectstore::FetchRequest{});
        ASSERT_TRUE(stored.ok());
        ASSERT_EQ(stored->size(), static_cast<std::size_t>(groups));
        for (const auto& group : *stored) {
            SelectionConfiguration::IdentifierSet chosen;
            for (const auto& duplicate : group->duplicates()) {
                // A copy without a scanned URL has an empty path and so never matches "b". The a
                // copy stays unselected, which leaves one file of each pair after the clean.
                if (scannedPathOf(duplicate).parent_path().filename() == "b") chosen.insert(duplicate->identifier());
            }
            group->setCurrentSelectionConfiguration(std::make_shared<SelectionConfiguration>(SelectionStrategy::manual, 0, chosen));
        }
        ASSERT_TRUE(wait(model->switchSession(session)).ok());
    }
    // Gives the place where the copy was scanned, which stays the same after the file has moved to
    // the Trash. That is why tests can still tell cleaned copies apart by name.
    static std::filesystem::path scannedPathOf(const std::shared_ptr<QNDuplicate>& duplicate) {
        const auto url = scannedURLOfDuplicate(duplicate);
        return url ? url->path() : std::filesystem::path();
    }
    // Cleans, then shows the outcome as the workflow does: inside a rebinding.
    void cleanAndShow() {
        ASSERT_TRUE(session->startCleaning().ok());
        ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesCleaner(); }));
        ASSERT_TRUE(wait(model->bindSession([] {})).ok());
    }
    std::vector<std::string> scannedNamesOf(const CleanResultsModel::ViewModels& viewModels) {
        std::vector<std::string> names;
        for (const auto& viewModel : viewModels) names.push_back(scannedPathOf(viewModel->model()).filename().string());
        // Sorted, so that comparisons do not depend on the order of the view models.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::shared_ptr<CleanResultsPhase> makePhase() { return CleanResultsPhase::make(phaseSpec(), *frontend); }
    std::vector<std::string> availableNames(CleanResultsPhase& phase) {
        // The check is asynchronous and the list of available copies is its outcome, so the list
        // is read only after the wait.
        auto checked = phase.checkPutPackAvailabilityForDuplicates();
        EXPECT_TRUE(wait(checked).ok());
        return scannedNamesOf(phase.availableToPutBackDuplicates());
    }
};

// Of 5 selected copies 2 are already gone, which gives 3 cleaned and 2 failed to clean. The failed
// put back then adds 1 to the failed reverts without lowering the 3, so b/2.jpg counts under both
// headings.
TEST_F(CleanResultsTrashTests, ThreeOfFiveRemovedThenAFailedPutBackCountsAsCleanedAndFailedToRevert) {
    scanPairs(5);
    // Two of the five selected copies go before the clean: the clean cannot remove them.
    std::filesystem::remove(scanned / "b" / "1.jpg");
    std::filesystem::remove(scanned / "b" / "3.jpg");
    cleanAndShow();
    // The reference is kept across the put back and the second rebinding, so the later
    // expectations show this same object being brought up to date.
    const auto& figures = *cleanResults();
    EXPECT_EQ(figures.numberOfSuccessfulyCleanedDuplicates(), 3);
    EXPECT_EQ(figures.totalSizeOfSuccessfulyCleanedDuplicates(),
              figures.cleanedDuplicates()[0]->size() + figures.cleanedDuplicates()[1]->size() + figures.cleanedDuplicates()[2]->size());
    EXPECT_EQ(scannedNamesOf(figures.cleanedDuplicates()), (std::vector<std::string>{"0.jpg", "2.jpg", "4.jpg"}));
    EXPECT_EQ(figures.numberOfFailedToCleanDuplicates(), 2);
    EXPECT_EQ(scannedNamesOf(figures.failedToCleanDuplicates()), (std::vector<std::string>{"1.jpg", "3.jpg"}));
    EXPECT_EQ(figures.numberOfFailedToRevertDuplicates(), 0);

    // The trashed b/2.jpg is deleted behind our back: putting it back fails, and it stays removed.
    std::shared_ptr<QNDuplicate> lost;
    for (const auto& viewModel : figures.cleanedDuplicates()) {
        if (scannedPathOf(viewModel->model()) == scanned / "b" / "2.jpg") lost = viewModel->model();
    }
    ASSERT_TRUE(lost);
    // The current URL points into the Trash, while scannedPathOf still answers with the path below
    // b.
    const auto trashed = CleaningSession::currentURL(*lost);
    ASSERT_TRUE(trashed);
    ASSERT_TRUE(std::filesystem::remove(trashed->path()));
    auto putBack = makePhase()->putBackDuplicates({lost});
    // Both ends are awaited, the caller's future and the session's reverter, so the rebinding
    // below does not happen in the middle of a put back.
    ASSERT_TRUE(runUntilAdvancing([&] { return putBack.isCompleted() && !session->duplicatesReverter(); }));
    ASSERT_TRUE(wait(model->bindSession([] {})).ok());

    EXPECT_FALSE(std::filesystem::exists(scanned / "b" / "2.jpg"));
    EXPECT_EQ(figures.numberOfSuccessfulyCleanedDuplicates(), 3);
    EXPECT_EQ(figures.numberOfFailedToRevertDuplicates(), 1);
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(scannedNamesOf(figures.failedToRevertDuplicates()), std::vector<std::string>{"2.jpg"});
    EXPECT_EQ(figures.totalSizeOfFailedToRevertDuplicates(), figures.failedToRevertDuplicates()[0]->size());
    EXPECT_EQ(figures.numberOfFailedToCleanDuplicates(), 2);
}

// Goes from 3 files in the Trash to 2 to none. Putting back all stays enabled while at least one
// copy can return and is disabled when none can. The phase learns of a deletion only through a new
// check, so availableNames runs before each look at the screen.
TEST_F(CleanResultsTrashTests, ATrashedFileDeletedBehindOurBackCannotBePutBack) {
    scanPairs(3);
    cleanAndShow();
    ASSERT_EQ(cleanResults()->numberOfSuccessfulyCleanedDuplicates(), 3);
    auto phase = makePhase();
    const auto screen = phase->resultsScreen();
    EXPECT_EQ(availableNames(*phase), (std::vector<std::string>{"0.jpg", "1.jpg", "2.jpg"}));
    EXPECT_EQ(screen->validationOfPutBackAll(), RouterValidationResult::enabled);

    std::vector<std::filesystem::path> inTrash;
    for (const auto& viewModel : cleanResults()->cleanedDuplicates()) {
        const auto trashed = viewModel->cleanedDuplicateURL();
        ASSERT_TRUE(trashed);
        inTrash.push_back(trashed->path());
    }
    // With the paths sorted, the file deleted first does not depend on the order of the view
    // models.
    std::sort(inTrash.begin(), inTrash.end());
    ASSERT_TRUE(std::filesystem::remove(inTrash[0]));
    const auto left = availableNames(*phase);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(screen->validationOfPutBackAll(), RouterValidationResult::enabled);

    // Starts at 1 because file 0 is already deleted; removing it again would return false and fail
    // the assertion.
    for (std::size_t i = 1; i < inTrash.size(); ++i) ASSERT_TRUE(std::filesystem::remove(inTrash[i]));
    bool heardPutBackAll = false;
    // Subscribed after the first two checks, so only the last one can set the flag. The flag is
    // declared before the subscription and therefore outlives the callback that refers to it.
    auto subscription = screen->observe("validationOfPutBackAll", kv::kObserveNew, [&](const kv::Change&) { heardPutBackAll = true; });
    EXPECT_TRUE(availableNames(*phase).empty());
    EXPECT_TRUE(heardPutBackAll) << "the window hears when the check completes";
    EXPECT_EQ(screen->validationOfPutBackAll(), RouterValidationResult::disabled);
}

// With both selected copies gone beforehand, the clean ends with 0 removed and 2 failed, the case
// in which the phase passes over its own screen to the detailed scan results.
TEST_F(CleanResultsTrashTests, NothingRemovedShowsTheDetailedResultsWithBothFlagsCleared) {
    scanPairs(2);
    std::filesystem::remove(scanned / "b" / "0.jpg");
    std::filesystem::remove(scanned / "b" / "1.jpg");
    cleanAndShow();
    ASSERT_EQ(cleanResults()->numberOfSuccessfulyCleanedDuplicates(), 0);
    ASSERT_EQ(cleanResults()->numberOfFailedToCleanDuplicates(), 2);
    auto shownResults = std::make_shared<ShownResultsListener>();
    router->addListner(shownResults);
    auto phase = makePhase();
    phase->setState(session->presentersState());
    // Both flags are raised first, so finding them false afterwards proves that the switch cleared
    // them.
    session->presentersState()->setReviewingCleanResults(true);
    session->presentersState()->setReachedCleanResults(true);
    bool ran = false;
    phase->switchToDetailedScanResultsIfNeeded([&] { ran = true; });
    // Checked with no waiting in between: the callback has run by the time the switch returns.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(session->presentersState()->reviewingCleanResults());
    EXPECT_FALSE(session->presentersState()->reachedCleanResults());
    ASSERT_EQ(shownResults->shown.size(), 1u);
    // Comparing with an optional tells an explicit true from a value left unset.
    EXPECT_EQ(shownResults->shown[0].isDetailed, std::optional<bool>(true));
    // The copies kept are all still there.
    EXPECT_TRUE(std::filesystem::exists(scanned / "a" / "0.jpg"));
    EXPECT_TRUE(std::filesystem::exists(scanned / "a" / "1.jpg"));
}

}  // namespace
