/*
 * Drives whole workflows through loading, starting over, reviewing, cleaning and release. A
 * workflow loads its session asynchronously, so tests wait on loadingFuture before they read the
 * session, and those that need a load to fail or hang put their own restoreSession or
 * makeFreshSession into the options. A saved session passes from one workflow to the next through
 * files in the fixture's container, which is why many checks read or compare those files instead
 * of the session in memory. Errors meant for the user end up in the recording delegate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/ResultsStoreFiles.h"
#include "DuplicatesDetectionWorkflow/Sources/Workflow/QNDuplicatesDetectionWorkflow.h"
#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/WorkflowTestSupport.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "Statistician/tests/StatisticianTestSupport.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"

namespace {

using namespace sessiontest;
using namespace workflowtest;
using Workflow = QNDuplicatesDetectionWorkflow;

// Counts finished cleans as the router announces them. The fixture holds it, so the count runs on
// when a test replaces one workflow by another.
class CleanCountingStatistician final : public DuplicatesDetectionRouterListner {
public:
    void didFinishClean(const CleaningResult&, const DuplicatesDetectionStat&, Router&) override { ++cleansFinished; }
    int cleansFinished = 0;
};

// The locator, delegate and statistician belong to the fixture and are shared by the workflows of
// a test, which is how a second workflow sees the same preferences and container as the first.
struct DetectionWorkflow : SessionFixture {
    std::shared_ptr<WorkflowLocator> locator;
    std::shared_ptr<RecordingWorkflowDelegate> appDelegate = std::make_shared<RecordingWorkflowDelegate>();
    std::shared_ptr<CleanCountingStatistician> statistician = std::make_shared<CleanCountingStatistician>();

    DetectionWorkflow() { locator = std::make_shared<WorkflowLocator>(container); }

    // With restore off, loading goes straight to a fresh session. The test's own timers let
    // advance() run delays without waiting, and the held task starts keep scans and cleans from
    // running unless a test clears that executor.
    Workflow::Options options(bool restore, Workflow::Role role = Workflow::Role::main) {
        Workflow::Options made;
        made.shouldTryToRestore = restore;
        made.role = role;
        made.statistician = statistician;
        made.timers = &timers;
        made.taskStartExecutor = taskStarts;
        return made;
    }
    std::shared_ptr<Workflow> loaded(Workflow::Options made) { return loadedWorkflow(locator, appDelegate, std::move(made)); }
    void addScannedFolder(Workflow& workflow) {
        workflow.duplicatesDetectionSession()->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    }
    // A stored session over the scanned folder, as a quit would leave it.
    void storeSessionWithLocation(bool toRestore) {
        // Starts without restoring, so the file ends up with exactly one location. Passing false
        // for toRestore leaves a readable file that the next launch must not restore.
        auto workflow = loaded(options(false));
        addScannedFolder(*workflow);
        workflow->storeSessionStateToRestoreOnNextLaunch(toRestore);
    }
    std::size_t storedLocationCount() {
        // Reads the file afresh, so it shows what was really written. An unreadable file fails the
        // test and counts as 0.
        auto file = DuplicatesDetectionSessionStateFile::read(stateFile());
        EXPECT_TRUE(file.ok());
        return file.ok() ? file->state()->scanLocations().size() : 0;
    }
    // The monitor's store of one group, and a review of it.
    DuplicatesMonitorReviewSpec monitorReview() {
        // The writer's spec carries an empty review spec, which is enough to direct the store to
        // the monitor's file. If writing fails, the returned review has no context.
        auto writerSpec = makeSpec(DuplicatesMonitorReviewSpec{});
        const auto request = requestWith(locator->extendedPreferences());
        auto written = writeNow(*writerSpec, request, scanResultOf({{"a.jpg", "b.jpg"}}, request));
        EXPECT_TRUE(written.ok());
        DuplicatesMonitorReviewSpec review;
        if (written.ok()) review.context = DuplicatesDetectionResults::makeMainContext(written->coordinator);
        // Has to be the location that namedCopy builds its files in, since the stored copies refer
        // to it.
        review.scanLocations = {testScanLocation()};
        return review;
    }
    static PresentationFrontend::ScreenPtr loadingScreenOf(const Workflow& workflow) {
        return workflow.presentationFrontend()->loadingStatePhase()->loadingScreen();
    }
};

// Restoring is asked for, but there is no state file yet. That counts as an ordinary first launch:
// a fresh session, nothing shown to the user. The session must be the same object wherever it is
// reached, through the models and, by its state, the frontend.
TEST_F(DetectionWorkflow, TheFirstLaunchInstallsAFreshSessionAndWritesItsStateFile) {
    auto workflow = loaded(options(true));
    auto session = workflow->duplicatesDetectionSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->scanLocations().empty());
    EXPECT_EQ(session->delegate().get(), workflow.get());
    EXPECT_EQ(workflow->presentationFrontend()->state(), session->presentersState());
    EXPECT_FALSE(workflow->presentationModel()->isRestoring());
    EXPECT_EQ(workflow->presentationModel()->delegate().get(), workflow.get());
    EXPECT_FALSE(workflow->presentationModel()->loading());
    for (const auto& model : workflow->presentationModel()->models()) EXPECT_EQ(model->duplicatesDetectionSession(), session);
    EXPECT_TRUE(appDelegate->presented.empty());
    EXPECT_TRUE(std::filesystem::exists(stateFile()));
    // Both services have to ask the one coordinator that the workflow owns.
    EXPECT_EQ(workflow->scanningService()->appAgentsProvider(), workflow->appAgentsCoordinator());
    EXPECT_EQ(workflow->cleaningService()->appAgentsProvider(), workflow->appAgentsCoordinator());
}

// The first workflow is already gone when the second loads, so the location can only have come
// from the state file.
TEST_F(DetectionWorkflow, ASecondWorkflowOverTheSameFolderRestoresTheSavedSession) {
    storeSessionWithLocation(true);
    auto workflow = loaded(options(true));
    auto session = workflow->duplicatesDetectionSession();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->scanLocations().size(), 1u);
    ASSERT_TRUE(session->scanLocations().front()->url());
    EXPECT_EQ(session->scanLocations().front()->url()->path(), scanned);
    EXPECT_TRUE(appDelegate->presented.empty());
}

// Workflow::make returns while the restore is still under way, and the location is added before
// the wait. It must neither be lost nor replace the saved one: the restored location comes first,
// the added one after it.
TEST_F(DetectionWorkflow, LocationsAddedWhileTheSavedSessionIsRestoredJoinTheRestoredSession) {
    storeSessionWithLocation(true);
    const auto addedEarly = root.path() / "Added early";
    std::filesystem::create_directories(addedEarly);
    auto workflow = Workflow::make(locator, appDelegate, options(true));
    workflow->presentationModel()->inputModel()->addScanLocationURLs({FileUrl(addedEarly, true)});
    ASSERT_TRUE(wait(workflow->loadingFuture()).ok());
    // Lets work queued by the finished load run before the locations are read.
    dispatch::MainLoop::shared().runUntilIdle();
    auto session = workflow->duplicatesDetectionSession();
    ASSERT_TRUE(session);
    std::vector<std::filesystem::path> paths;
    for (const auto& location : session->scanLocations()) paths.push_back(location->scanLocation()->path());
    const std::vector<std::filesystem::path> expected{scanned, addedEarly};
    EXPECT_EQ(paths, expected);
}

// An unreadable file, a file not meant for the next launch and a refused restore all end the same
// way. The user hears nothing, since no results were set aside.
TEST_F(DetectionWorkflow, ASessionThatCannotBeRestoredIsReplacedByAFreshOneWithoutTellingTheUser) {
    const struct {
        const char* name;
        std::function<void(DetectionWorkflow&)> prepare;
    } cases[] = {
        {"garbage", [](DetectionWorkflow& f) { writeBytes(f.stateFile(), "not an archive"); }},
        {"not stored for the next launch", [](DetectionWorkflow& f) { f.storeSessionWithLocation(false); }},
        {"restoring refused", [](DetectionWorkflow&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before has written a fresh session's file; without the removal the last case
        // would not start from an empty folder.
        std::filesystem::remove(stateFile());
        c.prepare(*this);
        auto made = options(true);
        // Only this case replaces the restore function; the other two go through the real restore
        // and its reading of the file.
        if (std::string(c.name) == "restoring refused") {
            made.restoreSession = [](DuplicatesDetectionSpecPtr) {
                return dispatch::makeFailedFuture<Workflow::SessionPtr>(
                    DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore));
            };
        }
        auto workflow = loaded(std::move(made));
        auto session = workflow->duplicatesDetectionSession();
        ASSERT_TRUE(session);
        EXPECT_TRUE(session->scanLocations().empty());
        EXPECT_FALSE(workflow->presentationModel()->isRestoring());
        EXPECT_TRUE(appDelegate->presented.empty());
        // The fresh session has replaced the file on disk as well. In the second case that file
        // held one location before.
        EXPECT_EQ(storedLocationCount(), 0u);
    }
}

// The error code is the one of the silent refusal above. The path under kSetAsideStoreKey makes
// the difference: once a store has been moved aside the user must be told.
TEST_F(DetectionWorkflow, ARestoreWhoseResultsWereSetAsideTellsTheUserAndStartsAFreshSession) {
    auto made = options(true);
    made.restoreSession = [this](DuplicatesDetectionSpecPtr) {
        auto error = DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore);
        error.setInfo(kSetAsideStoreKey, container / "duplicates.db.damaged-20270101-000000");
        return dispatch::makeFailedFuture<Workflow::SessionPtr>(error);
    };
    auto workflow = loaded(std::move(made));
    ASSERT_TRUE(workflow->duplicatesDetectionSession());
    EXPECT_EQ(appDelegate->presented, std::vector<std::int64_t>{DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore});
}

// The promise keeps the restore open, so the state in between can be examined: restoring is on and
// the loading screen shows. Failing it then leads to a fresh session and still to a successful
// load.
TEST_F(DetectionWorkflow, ARestoreStillRunningShowsRestoringUntilItFails) {
    dispatch::Promise<Workflow::SessionPtr> restoring;
    auto made = options(true);
    made.restoreSession = [&restoring](DuplicatesDetectionSpecPtr) { return restoring.future(); };
    auto workflow = Workflow::make(locator, appDelegate, std::move(made));
    EXPECT_TRUE(workflow->presentationModel()->isRestoring());
    EXPECT_EQ(workflow->presentationFrontend()->presentedScreen(), loadingScreenOf(*workflow));
    restoring.fail(DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore));
    ASSERT_TRUE(wait(workflow->loadingFuture()).ok());
    EXPECT_FALSE(workflow->presentationModel()->isRestoring());
    EXPECT_TRUE(workflow->duplicatesDetectionSession());
}

// Allows one retry: two attempts, one message, and no session at the end. After a failed restore
// the reported code is that of the fresh session, not sessionStorageMissing from the restore.
TEST_F(DetectionWorkflow, AFreshSessionThatFailsTwiceIsReportedOnceAndNotTriedAgain) {
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "after a failed restore" : "first launch without restore");
        // The delegate is shared by both rounds, so the first round's message has to go.
        appDelegate->presented.clear();
        int freshAttempts = 0;
        auto made = options(restore);
        made.restoreSession = [](DuplicatesDetectionSpecPtr) {
            return dispatch::makeFailedFuture<Workflow::SessionPtr>(
                DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::sessionStorageMissing));
        };
        made.makeFreshSession = [&freshAttempts](DuplicatesDetectionSpecPtr) {
            ++freshAttempts;
            return dispatch::makeFailedFuture<Workflow::SessionPtr>(
                DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidDuplicatesDetectionSessionState));
        };
        auto workflow = Workflow::make(locator, appDelegate, std::move(made));
        auto load = wait(workflow->loadingFuture());
        // Ten seconds on the test's clock would bring out a further attempt or message that was
        // put on a timer.
        advance(std::chrono::seconds(10));
        EXPECT_FALSE(load.ok());
        EXPECT_EQ(freshAttempts, 2);
        EXPECT_EQ(appDelegate->presented, std::vector<std::int64_t>{DuplicatesDetectionWorkflowError::invalidDuplicatesDetectionSessionState});
        EXPECT_FALSE(workflow->duplicatesDetectionSession());
        EXPECT_FALSE(workflow->presentationFrontend()->state());
    }
}

// The stored count going from 1 to 0 shows that the new session's file took the old one's place,
// so a later launch cannot bring the old locations back.
TEST_F(DetectionWorkflow, StartOverInstallsANewEmptySessionAndWritesItsStateFile) {
    auto workflow = loaded(options(false));
    addScannedFolder(*workflow);
    workflow->storeSessionStateToRestoreOnNextLaunch(true);
    ASSERT_EQ(storedLocationCount(), 1u);
    // Holding the old session keeps its address from being reused, so the comparison below is
    // sound, and lets the test see that its delegate was cleared.
    auto before = workflow->duplicatesDetectionSession();

    int callbacks = 0;
    workflow->startOver([&callbacks] { ++callbacks; });
    ASSERT_TRUE(wait(workflow->loadingFuture()).ok());
    auto after = workflow->duplicatesDetectionSession();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(after->scanLocations().empty());
    EXPECT_FALSE(before->delegate());
    EXPECT_EQ(after->delegate().get(), workflow.get());
    EXPECT_EQ(storedLocationCount(), 0u);
}

// No clean outlives its session: start over, and a review's start, are refused while the
// session's clean runs, and the session with its clean stays; once the clean is over, start over
// works.
TEST_F(DetectionWorkflow, StartOverIsRefusedWhileTheSessionsCleanRuns) {
    // One pair of identical files, so the clean has one copy to remove.
    const std::string photo(40000, 'p');
    writeFile(scanned / "a" / "photo.jpg", photo);
    writeFile(scanned / "b" / "photo.jpg", photo);
    auto made = options(false);
    made.taskStartExecutor = nullptr;  // the services' own pool: tasks really run
    auto workflow = loaded(made);
    addScannedFolder(*workflow);
    auto session = workflow->duplicatesDetectionSession();
    ASSERT_TRUE(session->startDetection().ok());
    // The end of the scan is not enough: the results reach the models through a rebinding, during
    // which loading is still true.
    ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesDetection() && !workflow->presentationModel()->loading(); }));
    ASSERT_TRUE(session->results());
    selectAllButTheFirst(*session);
    ASSERT_TRUE(session->startCleaning().ok());
    ASSERT_TRUE(session->duplicatesCleaner());

    int callbacks = 0;
    workflow->startOver([&callbacks] { ++callbacks; });
    // A refusal shows up as a failed loading future.
    EXPECT_FALSE(wait(workflow->loadingFuture()).ok());
    workflow->startReview(DuplicatesMonitorReviewSpec{});
    // One message for the refused start over and one for the refused review.
    EXPECT_EQ(appDelegate->presented.size(), 2u);
    EXPECT_EQ(workflow->duplicatesDetectionSession(), session);
    // A refused start over does not call back; the single call counted at the end belongs to the
    // accepted one.
    EXPECT_EQ(callbacks, 0);

    ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesCleaner(); }));
    workflow->startOver([&callbacks] { ++callbacks; });
    ASSERT_TRUE(wait(workflow->loadingFuture()).ok());
    EXPECT_NE(workflow->duplicatesDetectionSession(), session);
    EXPECT_EQ(callbacks, 1);
}

// The review workflow's ordinary sessions keep their results in a store of their own.
TEST_F(DetectionWorkflow, AReviewWorkflowsOrdinarySessionsNeverUseTheMainStore) {
    auto reviewWorkflow = loaded(options(false, Workflow::Role::review));
    // The role alone brings this about, as no review has been started. The store must bear neither
    // the main window's name nor the monitor's, or a scan in the review window could overwrite
    // their results.
    const auto spec = reviewWorkflow->duplicatesDetectionSession()->spec();
    EXPECT_NE(spec->urlOfStateDB(), container / DuplicatesDetectionSpec::kStateDBName);
    EXPECT_NE(spec->urlOfStateDB(), container / DuplicatesDetectionSpec::kReviewStateDBName);
    auto mainWorkflow = loaded(options(false));
    EXPECT_EQ(mainWorkflow->duplicatesDetectionSession()->spec()->urlOfStateDB(), container / DuplicatesDetectionSpec::kStateDBName);
}

// Adding a location schedules a delayed write. The write at termination has to take its place, so
// that the file is not written again afterwards.
TEST_F(DetectionWorkflow, AStoreAtTerminationWritesOnceAndNoDelayedWriteFollows) {
    auto workflow = loaded(options(false));
    addScannedFolder(*workflow);
    auto session = workflow->duplicatesDetectionSession();
    ASSERT_TRUE(session->isStoreStateScheduled());
    // A write puts a new file in place of the old one, so a changed inode shows that a write took
    // place and an equal one that none did.
    const auto beforeQuit = inodeOf(stateFile());

    ApplicationTermination::shared().post();
    // Read straight after the post: the write must be complete when post returns, as a quitting
    // program cannot wait for it.
    const auto atQuit = inodeOf(stateFile());
    EXPECT_NE(atQuit, beforeQuit);
    EXPECT_FALSE(session->isStoreStateScheduled());
    auto file = DuplicatesDetectionSessionStateFile::read(stateFile());
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file->presentersState()->shouldRestoreState());
    EXPECT_EQ(file->state()->scanLocations().size(), 1u);

    // Twice the delay, so a write still scheduled would have come due.
    advance(DuplicatesDetectionSession::kStoreStateDelay * 2);
    EXPECT_EQ(inodeOf(stateFile()), atQuit);
}

// The promise is never fulfilled, so the workflow stays without a session. Storing then must not
// create a file, which a later launch would take for a saved session.
TEST_F(DetectionWorkflow, StoringWithNoSessionInstalledYetDoesNothing) {
    dispatch::Promise<Workflow::SessionPtr> never;
    auto made = options(true);
    made.restoreSession = [&never](DuplicatesDetectionSpecPtr) { return never.future(); };
    auto workflow = Workflow::make(locator, appDelegate, std::move(made));
    workflow->storeSessionStateToRestoreOnNextLaunch(true);
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
}

// The main window's file is compared byte by byte at each stage: after the review workflow loads,
// and at the end, after its ordinary session has changed, its delay has passed and a store has
// been asked for outright.
TEST_F(DetectionWorkflow, AReviewStartsAndEndsWithoutTouchingTheMainWindowsSavedSession) {
    storeSessionWithLocation(true);
    const auto saved = fileBytes(stateFile());
    auto workflow = loaded(options(false, Workflow::Role::review));
    EXPECT_EQ(fileBytes(stateFile()), saved);

    workflow->startReview(monitorReview());
    // The loading screen appears at once, before the review's session is ready.
    EXPECT_EQ(workflow->presentationFrontend()->presentedScreen(), loadingScreenOf(*workflow));
    ASSERT_TRUE(wait(workflow->loadingFuture()).ok());
    auto review = workflow->duplicatesDetectionSession();
    ASSERT_TRUE(review);
    EXPECT_TRUE(review->spec()->duplicatesMonitorReviewSpec());
    EXPECT_TRUE(std::filesystem::exists(container / DuplicatesDetectionSpec::kReviewStateFileName));
    // This reference is used again after finishReview: the workflow keeps one presentation model
    // and rebinds it to the session of the moment.
    const auto& presentation = *workflow->presentationModel();
    EXPECT_EQ(presentation.scanResultsModel()->duplicatesDetectionSession(), review);
    EXPECT_FALSE(presentation.activityTrackingModel()->duplicatesDetectionSession()) << "a review logs no activity";

    int callbacks = 0;
    workflow->finishReview([&callbacks] { ++callbacks; });
    ASSERT_TRUE(wait(workflow->loadingFuture()).ok());
    EXPECT_EQ(callbacks, 1);
    auto ordinary = workflow->duplicatesDetectionSession();
    ASSERT_TRUE(ordinary);
    EXPECT_FALSE(ordinary->spec()->duplicatesMonitorReviewSpec());
    EXPECT_EQ(presentation.activityTrackingModel()->duplicatesDetectionSession(), ordinary);
    // Changes the session so that there is something to store; an untouched one would prove
    // little.
    ordinary->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    advance(DuplicatesDetectionSession::kStoreStateDelay * 2);
    workflow->storeSessionStateToRestoreOnNextLaunch(true);
    EXPECT_EQ(fileBytes(stateFile()), saved);
}

// The empty review spec has no context, so the review cannot start. The session already installed
// stays, the screen returns from loading to choosing locations, and the ten seconds that follow
// bring no second message.
TEST_F(DetectionWorkflow, AReviewWithoutTheMonitorsStoreKeepsTheCurrentSessionAndIsReportedOnce) {
    auto workflow = loaded(options(false, Workflow::Role::review));
    auto before = workflow->duplicatesDetectionSession();
    workflow->startReview(DuplicatesMonitorReviewSpec{});
    EXPECT_EQ(workflow->presentationFrontend()->presentedScreen(), loadingScreenOf(*workflow));
    EXPECT_FALSE(wait(workflow->loadingFuture()).ok());
    advance(std::chrono::seconds(10));
    EXPECT_EQ(workflow->duplicatesDetectionSession(), before);
    const auto& frontend = *workflow->presentationFrontend();
    EXPECT_EQ(frontend.presentedScreen(), frontend.locationsSelectionPhase()->currentScreen()) << "the loading screen gave way";
    EXPECT_EQ(appDelegate->presented, std::vector<std::int64_t>{DuplicatesDetectionWorkflowError::invalidDuplicatesDetectionSessionState});
}

// 1000 + 4096 gives 5096 for duplicates and 0 + 512 gives 512 for similars, while the 7 that
// failed go nowhere. Starting from 1000 tells adding from overwriting.
TEST_F(DetectionWorkflow, AFinishedCleanAddsItsSizesToTheTotalsOnceAndReachesTheListeners) {
    auto workflow = loaded(options(false));
    auto mixed = locator->mixedPreferences();
    ASSERT_TRUE(mixed->setValueForKey("totalSizeOfCleanedDuplicates", 1000.0).ok());
    CleaningResult result;
    result.statistics.sizeOfSucceededDuplicates = 4096;
    result.statistics.sizeOfSucceededSimilars = 512;
    result.statistics.sizeOfFailedDuplicates = 7;

    workflow->didFinishCleaning(result);
    EXPECT_DOUBLE_EQ(mixed->totalSizeOfCleanedDuplicates(), 5096.0);
    EXPECT_DOUBLE_EQ(mixed->totalSizeOfCleanedSimilars(), 512.0);
    EXPECT_EQ(statistician->cleansFinished, 1);
}

TEST_F(DetectionWorkflow, EveryWorkflowListensWithTheLocatorsStatisticianThirdAndLetsGoWhenItGoes) {
    statisticiantest::StatisticianRig statistics;
    locator->statistics = statistics.start();
    statistics.active->active = true;
    auto made = options(false);
    // Without a statistician in the options the workflow takes the locator's.
    made.statistician = nullptr;
    auto workflow = loaded(std::move(made));
    auto router = workflow->router();
    // The frontend and the statistician; this locator has no analytics tracker, so no sender.
    ASSERT_EQ(router->listnerCount(), 2u);
    EXPECT_TRUE(router->hasListner(workflow->presentationFrontend()));

    CleaningResult result;
    // The statistician's store counts the size from the progress figures; the preferences test
    // above fills the statistics instead.
    result.progress.sizeOfSuccededItems = 4096;
    workflow->didFinishCleaning(result);
    EXPECT_EQ(locator->statistics->store()->numberOfFinishedCleans(), 1);
    EXPECT_EQ(locator->statistics->store()->cleanedSize(), 4096);

    // The test holds the router itself, so it can still be asked, and can still announce a clean,
    // after the workflow is gone.
    workflow.reset();
    EXPECT_EQ(router->listnerCount(), 0u);
    router->didFinishClean(result, DuplicatesDetectionStat{});
    EXPECT_EQ(locator->statistics->store()->numberOfFinishedCleans(), 1) << "a workflow that is gone leaves no listener";
    // The locator lives as long as the fixture and so longer than the local rig; it gives up the
    // statistics before the rig is destroyed.
    locator->statistics.reset();
}

TEST_F(DetectionWorkflow, TheFallbackPolicyFollowsThePreferenceOnEachQuestion) {
    auto workflow = loaded(options(false));
    // The same function is called before and after the change, so it has to read the preference on
    // each call and not keep the first answer.
    const auto& ask = workflow->cleaningService()->fallbackCleaningPolicyHolder()->shouldFallbackToPhotosAppPolicy();
    EXPECT_FALSE(ask());
    locator->mixedPreferences()->set_fallbackToPhotosAppCleaningPolicy(true);
    EXPECT_TRUE(ask());
}

// The fixture keeps the statistician alive, so it does not drop out of the router by itself:
// releasing the workflow has to remove it. The session, held here too, must lose its delegate.
TEST_F(DetectionWorkflow, AReleasedWorkflowLeavesTheRouterAndItsSession) {
    auto workflow = loaded(options(false));
    auto router = workflow->router();
    auto session = workflow->duplicatesDetectionSession();
    ASSERT_TRUE(router->hasListner(statistician));
    ASSERT_TRUE(router->hasListner(workflow->presentationFrontend()));
    workflow.reset();
    EXPECT_EQ(router->listnerCount(), 0u);
    router->didFinishClean(CleaningResult{}, DuplicatesDetectionStat{});
    EXPECT_EQ(statistician->cleansFinished, 0);
    EXPECT_FALSE(session->delegate());
}

// Follows one session through scan, clean, put back, quit and relaunch, with real files and no
// window. Two pairs give two groups of 2 copies, 4 entries in all, while unique.txt has no partner
// and must not appear.
TEST_F(DetectionWorkflow, HeadlessScanCleanToTheTrashPutBackAndANewWorkflowRestoresTheSameGroupsAndNotes) {
    const std::string photo(40000, 'p');
    writeFile(scanned / "a" / "photo.jpg", photo);
    writeFile(scanned / "b" / "photo.jpg", photo);
    writeFile(scanned / "a" / "song.mp3", std::string(30000, 's'));
    writeFile(scanned / "b" / "song.mp3", std::string(30000, 's'));
    writeFile(scanned / "unique.txt", std::string(20000, 'u'));

    auto made = options(true);
    made.taskStartExecutor = nullptr;  // the services' own pool: tasks really run
    auto workflow = loaded(made);
    addScannedFolder(*workflow);
    auto session = workflow->duplicatesDetectionSession();
    // The scan's results reach the window's models through one rebinding.
    std::vector<bool> loading;
    std::vector<kv::AnyValue> shownResults;
    auto loadingObservation = workflow->presentationModel()->observe(PresentationModel::kLoadingKey, kv::kObserveNew, [&loading](const kv::Change& change) {
        if (auto value = change.newValue.as<bool>()) loading.push_back(*value);
    });
    auto resultsObservation = workflow->presentationModel()->scanResultsModel()->observe(
        ProcessModel::kResultsKey, kv::kObserveNew, [&shownResults](const kv::Change& change) { shownResults.push_back(change.newValue); });
    ASSERT_TRUE(session->startDetection().ok());
    ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesDetection() && !workflow->presentationModel()->loading(); }));
    ASSERT_TRUE(session->results());
    ASSERT_FALSE(loading.empty());
    // The first change heard must turn loading on and the last must turn it off.
    EXPECT_EQ(loading.front(), true);
    EXPECT_EQ(loading.back(), false);
    ASSERT_FALSE(shownResults.empty());
    EXPECT_EQ(shownResults.back(), kv::AnyValue(session->results()));
    // Both observations end here, so what the clean changes later is not recorded.
    loadingObservation.cancel();
    resultsObservation.cancel();
    ASSERT_EQ(copiesAndNotes(*session).size(), 4u);
    selectAllButTheFirst(*session);

    ASSERT_TRUE(session->startCleaning().ok());
    ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesCleaner(); }));
    std::size_t cleaned = 0;
    for (const auto& [path, note] : copiesAndNotes(*session)) {
        if (note == "cleaned") ++cleaned;
        // Ties notes to the disk: a copy is marked "cleaned" exactly when its file is gone from
        // where it was scanned.
        EXPECT_EQ(std::filesystem::exists(path), note != "cleaned") << path;
    }
    EXPECT_EQ(cleaned, 2u);
    EXPECT_EQ(statistician->cleansFinished, 1);
    // Both removed copies' bytes, at least (sizes may count whole blocks).
    EXPECT_GE(locator->mixedPreferences()->totalSizeOfCleanedDuplicates(), 70000.0);
    const auto trash = xdg::Directories::current()->dataHome() / "Trash";
    for (const auto& entry : std::filesystem::directory_iterator(trash / "files")) {
        // The freedesktop Trash keeps a record for each file: files/photo.jpg belongs with
        // info/photo.jpg.trashinfo. Without it the original place would be lost.
        EXPECT_TRUE(std::filesystem::exists(trash / "info" / (entry.path().filename().string() + ".trashinfo")));
    }

    auto putBack = session->putBackDuplicates({firstCleanedDuplicate(*session)});
    ASSERT_TRUE(runUntilAdvancing([&] { return putBack.isCompleted(); }));
    ASSERT_TRUE(putBack.result()->ok());
    // Copies put back make the results phase rebuild its contexts, and with them its statistics.
    const auto& resultsPhase = workflow->presentationFrontend()->scanResultsPhase();
    int statisticsRebuilt = 0;
    auto statisticsObservation = resultsPhase->observe(ScanResultsPhase::kDiagramStatisticianKey, kv::kObserveNew,
                                                       [&statisticsRebuilt](const kv::Change&) { ++statisticsRebuilt; });
    // Calls the delegate method directly. The observation began after the real put back, so only
    // this call can be counted, and it must cause exactly one rebuild.
    workflow->didPutBackDuplicates({}, *session);
    EXPECT_EQ(statisticsRebuilt, 1);
    statisticsObservation.cancel();
    const auto afterPutBack = copiesAndNotes(*session);
    // Two copies were cleaned and one is back, which leaves one.
    EXPECT_EQ(std::count_if(afterPutBack.begin(), afterPutBack.end(), [](const auto& entry) { return entry.second == "cleaned"; }), 1);

    // Termination stores the session for restoring. The test then drops its own hold on the
    // session as well as the workflow, and lets the main loop run dry, before another workflow
    // opens the same files.
    ApplicationTermination::shared().post();
    session.reset();
    workflow.reset();
    dispatch::MainLoop::shared().runUntilIdle();

    auto next = loaded(made);
    auto restored = next->duplicatesDetectionSession();
    ASSERT_TRUE(restored && restored->results());
    EXPECT_EQ(restored->scanLocations().size(), 1u);
    // Paths and notes must match those from before the quit, including the one copy still marked
    // as cleaned.
    EXPECT_EQ(copiesAndNotes(*restored), afterPutBack);
    // Restoring a cleaned session must not announce its clean a second time.
    EXPECT_EQ(statistician->cleansFinished, 1);
}

}  // namespace
