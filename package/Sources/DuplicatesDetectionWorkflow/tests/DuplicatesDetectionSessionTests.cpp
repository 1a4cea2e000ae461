/*
 * Drives a detection session through cleans, put backs, rescans and changes of its locations, and
 * checks the session's state, its store file and what its delegate hears. A test takes a session
 * from the fixture, usually attaches a delegate, starts an operation, and then runs the fixture's
 * held task starts and the main loop until the operation ends. A change the session wants to make
 * reaches the delegate as a closure. One delegate runs it at once and the other holds it, so a
 * test can alter the session in between. Operations refused because of the session's state share
 * one error code.
 */
#include <gtest/gtest.h>

#include <functional>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"

using namespace sessiontest;
using namespace std::chrono_literals;

namespace {

// The workflow's part: takes every change at once and records what it is told.
class RecordingSessionDelegate final : public DuplicatesDetectionSessionDelegate {
public:
    // The change runs inside this call and its own future goes back to the session, so the session
    // sees both the end and the error of the change. The count goes up first, so a change that
    // fails is counted as well.
    dispatch::Future<void> applySessionChange(DuplicatesDetectionSession&, SessionChange change) override {
        ++changesApplied;
        return change();
    }
    void didPutBackDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates, DuplicatesDetectionSession&) override {
        // Keeps the number of copies and not the copies, so a put back of an empty list still
        // leaves an entry, a 0.
        putBacks.push_back(duplicates.size());
    }
    // The callback is dropped unanswered, so a clean that asked for a cleaning option would get no
    // answer from this delegate.
    void askForChangingCleaningOptionForVolumeURL(const FileUrl&, DuplicatesDetectionSession&,
                                                  DuplicatesCleanerDelegate::CleaningOptionCallback) override {}
    void didFinishCleaning(const CleaningResult&) override { ++cleansFinished; }
    void didFailCleaning(const Error& error) override { cleanFailures.push_back(error); }
    // Both scrolling calls write to one list, so a test can check their order as well as that they
    // came.
    void suppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession&) override { scrolling.push_back("suppress"); }
    void unsuppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession&) override {
        scrolling.push_back("unsuppress");
    }

    std::vector<Error> cleanFailures;
    int changesApplied = 0;
    std::vector<std::string> scrolling;
    int cleansFinished = 0;
    std::vector<std::size_t> putBacks;
};

// Holds every change until the test applies it, as a workflow busy with something else would.
class DeferringSessionDelegate final : public DuplicatesDetectionSessionDelegate {
public:
    // The returned future stays open until applyAll runs, so to the session the change is still
    // waiting to be applied.
    dispatch::Future<void> applySessionChange(DuplicatesDetectionSession&, SessionChange change) override {
        changes.emplace_back(std::move(change), dispatch::Promise<void>());
        return changes.back().second.future();
    }
    void didPutBackDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>&, DuplicatesDetectionSession&) override {}
    void askForChangingCleaningOptionForVolumeURL(const FileUrl&, DuplicatesDetectionSession&,
                                                  DuplicatesCleanerDelegate::CleaningOptionCallback) override {}
    void didFinishCleaning(const CleaningResult&) override {}
    void didFailCleaning(const Error&) override {}
    void suppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession&) override {}
    void unsuppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession&) override {}

    // The list is moved out before anything runs. A change that asks for another one while it runs
    // then adds to the fresh list, not to the one being walked, and the new one waits for the next
    // call.
    void applyAll() {
        auto pending = std::move(changes);
        changes.clear();
        for (auto& [change, applied] : pending) {
            // The promise succeeds whatever the change's result was, so a failure inside the
            // change has to show up in what the session itself reports. The lambda holds its own
            // copy of the promise because the pending list is gone once this method returns, and
            // the change may complete later.
            change().onComplete(dispatch::immediateExecutor(), [applied = applied](const Result<void>&) { applied.succeed(); });
        }
    }

    std::vector<std::pair<SessionChange, dispatch::Promise<void>>> changes;
};

// A test must attach the recorder itself with setDelegate; until then the session runs without it.
// googletest builds a new fixture for each test, so the recorder starts empty, but the passes of a
// loop inside one test share it.
class DetectionSession : public SessionFixture {
protected:
    std::shared_ptr<RecordingSessionDelegate> delegate = std::make_shared<RecordingSessionDelegate>();

    // Fetches the groups through the context of the session's own results, so what a test sets on
    // a returned copy is set in the context the session works with. The session must have results,
    // as they are dereferenced straight away.
    static std::vector<std::shared_ptr<QNDuplicate>> allDuplicates(DuplicatesDetectionSession& session) {
        auto groups = session.results()->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
        EXPECT_TRUE(groups.ok());
        std::vector<std::shared_ptr<QNDuplicate>> duplicates;
        // An ASSERT cannot be used in a function that returns a value, so a failed fetch is
        // recorded above and an empty list is returned here.
        if (!groups.ok()) return duplicates;
        for (const auto& group : *groups) {
            for (const auto& duplicate : group->duplicates()) duplicates.push_back(duplicate);
        }
        return duplicates;
    }
};

// Checks the code as well as the failure, so a call that failed for some other reason does not
// pass as a refusal.
bool isRefusal(const Result<void>& result) {
    return !result.ok() && result.error().code() == DuplicatesDetectionWorkflowError::invalidScanningSessionState;
}

TEST_F(DetectionSession, ACleanMarksTheSelectedCopiesWithItsIDAndSavesThem) {
    auto session = reviewingSession({{"a.jpg", "b.jpg", "c.jpg"}, {"d.mp3", "e.mp3"}});
    ASSERT_TRUE(session);
    selectAllButTheFirst(*session);
    auto duplicates = allDuplicates(*session);
    std::size_t expected = 0;
    for (const auto& duplicate : duplicates) {
        if (duplicate->selected() && !duplicate->ignored()) ++expected;
    }
    // Leaving out the first copy of each group selects 2 of 3 and 1 of 2, so 2 + 1 = 3. One of
    // them is ignored below, which leaves 2 for the clean to mark.
    ASSERT_EQ(expected, 3u);
    // An ignored copy is never part of a clean, even when selected.
    std::shared_ptr<QNDuplicate> ignoredOne;
    for (const auto& duplicate : duplicates) {
        if (duplicate->selected()) {
            duplicate->setIgnored(true);
            ignoredOne = duplicate;
            --expected;
            break;
        }
    }

    // The main loop is not run between this call and the checks below, so the cleaner, the
    // presenters' flags, the marks and the save must all be in place when startCleaning returns.
    ASSERT_TRUE(session->startCleaning().ok());
    ASSERT_TRUE(session->duplicatesCleaner());
    EXPECT_EQ(session->progressKind(), DuplicatesDetectionSession::ProgressKind::cleaning);
    EXPECT_TRUE(session->presentersState()->reachedCleanResults());
    EXPECT_TRUE(session->presentersState()->reviewingCleanResults());
    // The ID comes from the cleaner's own request. The copies must carry this same value, since it
    // is what ties a stored copy to the clean that took it.
    const auto cleanID = session->duplicatesCleaner()->cleaningRequest().cleanID;

    std::size_t marked = 0;
    for (const auto& duplicate : duplicates) {
        if (duplicate->cleanID() == cleanID) ++marked;
    }
    EXPECT_EQ(marked, expected);
    EXPECT_NE(ignoredOne->cleanID(), cleanID);
    // A context without pending changes shows that the marks were saved and are not just set on
    // the objects in memory.
    EXPECT_FALSE(session->results()->managedObjectContext()->hasChanges());
}

TEST_F(DetectionSession, ACleanThatRemovesNothingAndFailsGoesBackToTheResults) {
    // Runs with and without a delegate because the end of a clean must clear the cleaner and reset
    // the flags even when nobody is there to be told.
    for (const bool withDelegate : {true, false}) {
        SCOPED_TRACE(withDelegate ? "with a delegate" : "without a delegate");
        // The stored copies name files that are not on disk: every item of the clean fails.
        auto session = reviewingSession({{"a.jpg", "b.jpg"}, {"c.mp3", "d.mp3"}});
        ASSERT_TRUE(session);
        // A new recorder for each pass starts the count at 0. In the pass without a delegate it is
        // never attached, so it must stay at 0.
        auto recorder = std::make_shared<RecordingSessionDelegate>();
        if (withDelegate) session->setDelegate(recorder);
        selectAllButTheFirst(*session);
        ASSERT_TRUE(session->startCleaning().ok());
        ASSERT_TRUE(session->presentersState()->reachedCleanResults());
        // The condition does work as well as testing: each turn runs the task starts the fixture
        // holds, then looks whether the session has let go of its cleaner, which marks the end of
        // the clean.
        ASSERT_TRUE(runUntilAdvancing([&] {
            taskStarts->runAll();
            return !session->duplicatesCleaner();
        }));
        EXPECT_EQ(recorder->cleansFinished, withDelegate ? 1 : 0);
        // Only the reached flag is taken back. The reviewing flag keeps the true that
        // startCleaning gave it.
        EXPECT_FALSE(session->presentersState()->reachedCleanResults());
        EXPECT_TRUE(session->presentersState()->reviewingCleanResults());
        std::size_t tried = 0;
        for (const auto& duplicate : allDuplicates(*session)) {
            // Tried and cleaned are separate facts about a copy. Each of the two groups has one
            // selected copy, so 1 + 1 = 2 are tried, while none may count as cleaned.
            if (didTryToClean(*duplicate)) ++tried;
            EXPECT_FALSE(isCleaned(*duplicate));
        }
        EXPECT_EQ(tried, 2u);
        EXPECT_TRUE(session->canRescan());
    }
}

// A cleaning task that could not run ends the clean as failed, with its error: never as a clean
// that removed nothing.
TEST_F(DetectionSession, ACleanWhoseTaskFailsIsReportedAsFailedWithItsError) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}});
    ASSERT_TRUE(session);
    session->setDelegate(delegate);
    selectAllButTheFirst(*session);
    ASSERT_TRUE(session->startCleaning().ok());
    // Held here because the task is reached through the cleaner, and the session drops its own
    // reference when the clean ends.
    const auto cleaner = session->duplicatesCleaner();
    // The task may not exist yet when startCleaning returns, so wait for it. Unlike in the test
    // above, the held task starts are not run: the task's outcome is set by hand below.
    ASSERT_TRUE(runUntilAdvancing([&] { return cleaner->cleaningTask() != nullptr; }));
    const Error failure("Test.Store", 9, "The results store could not be read");
    cleaner->cleaningTask()->impl().resultContainer().fail(failure);
    // Waits for both signs of the end, so the test does not depend on whether the cleaner is
    // cleared before or after the delegate is told.
    ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesCleaner() && !delegate->cleanFailures.empty(); }));
    EXPECT_EQ(delegate->cleansFinished, 0);
    ASSERT_EQ(delegate->cleanFailures.size(), 1u);
    // Domain and code must arrive as the task gave them, not wrapped in an error of the workflow.
    EXPECT_EQ(delegate->cleanFailures[0].domain(), "Test.Store");
    EXPECT_EQ(delegate->cleanFailures[0].code(), 9);
    EXPECT_FALSE(session->presentersState()->reachedCleanResults());
}

TEST_F(DetectionSession, ACleanWhoseGroupsCannotBeReadIsRefused) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}});
    ASSERT_TRUE(session);
    session->setDelegate(delegate);
    selectAllButTheFirst(*session);
    // Without its store the coordinator cannot serve the fetch of the groups. The clean must then
    // fail in the call itself and leave no cleaner behind. Only the failure is checked, not its
    // code.
    session->results()->storeCoordinator()->removePersistentStore();

    EXPECT_FALSE(session->startCleaning().ok());
    EXPECT_FALSE(session->duplicatesCleaner());
}

TEST_F(DetectionSession, WhileACleanOrAPutBackRunsNoOtherCleanPutBackOrScanStarts) {
    // A running clean and a running put back must block the same four calls, so both passes share
    // the checks below.
    for (const bool cleaning : {true, false}) {
        SCOPED_TRACE(cleaning ? "a clean runs" : "a put back runs");
        auto session = reviewingSession({{"a.jpg", "b.jpg"}});
        ASSERT_TRUE(session);
        session->setDelegate(delegate);
        const auto store = session->spec()->urlOfStateDB();
        if (cleaning) {
            ASSERT_TRUE(session->startCleaning().ok());
        } else {
            (void)session->putBackDuplicates(allDuplicates(*session));
            ASSERT_TRUE(session->duplicatesReverter());
        }
        // Read only after the operation has started, because startCleaning itself saves marks to
        // the store. From here on, a refused call must not change a single byte.
        const auto storeBytes = fileBytes(store);
        // This is null in the put back pass, so the comparison below also shows that the refused
        // startCleaning left no cleaner behind.
        const auto cleaner = session->duplicatesCleaner();

        EXPECT_TRUE(isRefusal(session->startCleaning()));
        EXPECT_TRUE(isRefusal(wait(session->rescan())));
        EXPECT_TRUE(isRefusal(session->startDetection()));
        auto putBack = wait(session->putBackDuplicates(allDuplicates(*session)));
        // isRefusal takes a result without a value, while a put back yields an outcome, so its
        // failure and code are checked one by one.
        ASSERT_FALSE(putBack.ok());
        EXPECT_EQ(putBack.error().code(), DuplicatesDetectionWorkflowError::invalidScanningSessionState);

        EXPECT_EQ(session->duplicatesCleaner(), cleaner);
        EXPECT_TRUE(session->results());
        EXPECT_EQ(fileBytes(store), storeBytes);
        EXPECT_FALSE(session->canRescan());
        // Drops the task starts that are still held, so this pass's work does not run during the
        // next one, then lets the main loop finish what is already queued.
        taskStarts->dropAll();
        dispatch::MainLoop::shared().runUntilIdle();
    }
}

TEST_F(DetectionSession, APutBackEndsWithTheReverterClearedAndTheDelegateTold) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}});
    ASSERT_TRUE(session);
    session->setDelegate(delegate);
    auto future = session->putBackDuplicates(allDuplicates(*session));
    // The reverter and the progress kind are set before putBackDuplicates returns, as the main
    // loop has not run since the call.
    ASSERT_TRUE(session->duplicatesReverter());
    EXPECT_EQ(session->progressKind(), DuplicatesDetectionSession::ProgressKind::reverting);
    EXPECT_FALSE(session->canRescan());
    // Copies never cleaned: the task has nothing to put back.
    ASSERT_TRUE(runUntilAdvancing([&] {
        taskStarts->runAll();
        return future.isCompleted();
    }));
    // The loop above ended because the future completed, so there is a result to dereference.
    auto outcome = *future.result();
    ASSERT_TRUE(outcome.ok()) << outcome.error().description();
    EXPECT_TRUE(outcome->revertedDuplicateIDs.empty());
    EXPECT_FALSE(session->duplicatesReverter());
    EXPECT_EQ(session->progressKind(), DuplicatesDetectionSession::ProgressKind::none);
    // The delegate hears of the copies that were asked for, both of the group's two, although the
    // outcome lists none as reverted.
    EXPECT_EQ(delegate->putBacks, std::vector<std::size_t>{2});
    EXPECT_EQ(delegate->changesApplied, 1);
    EXPECT_TRUE(session->canRescan());
}

// Each results object gets its own view-model factory, whose requests for the session reach it.
TEST_F(DetectionSession, ResultsComeWithAViewModelFactoryThatAsksTheSession) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}});
    ASSERT_TRUE(session);
    session->setDelegate(delegate);
    auto factory = session->entityViewModelsFactory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->managedObjectContext(), session->results()->managedObjectContext());
    EXPECT_EQ(factory->router(), session->spec()->router());
    // The session is the factory's delegate. That is the route of a request: from a view model to
    // the factory, on to the session, and from there to the session's delegate.
    EXPECT_EQ(factory->delegate(), session);

    // Called on the session directly, as the factory would call its delegate, to show that the
    // session passes both requests on in order.
    session->suppressScrollingOfPresentationWithEntityViewModelsFactory(*factory);
    session->unsuppressScrollingOfPresentationWithEntityViewModelsFactory(*factory);
    EXPECT_EQ(delegate->scrolling, (std::vector<std::string>{"suppress", "unsuppress"}));

    // Its groups get the workflow's own view model, which hands out the factory's copy view models.
    const auto copy = allDuplicates(*session).front();
    // The factory hands out a base type, so the cast is what proves that the group got the
    // workflow's own view model.
    auto groupViewModel = std::dynamic_pointer_cast<EquivalenceViewModel>(factory->viewModelForEquivalence(copy->equivalence()));
    ASSERT_TRUE(groupViewModel);
    EXPECT_EQ(groupViewModel->duplicates().size(), 2u);
    // This compares pointers: the copy's view model must lead to the very group view model handed
    // out above, not to an equal second one.
    EXPECT_EQ(factory->viewModelForDuplicate(copy)->equivalence(), groupViewModel);

    // A copy's view model puts its copy back through the factory and the session.
    factory->viewModelForDuplicate(copy)->putBack();
    ASSERT_TRUE(session->duplicatesReverter());
    ASSERT_TRUE(runUntilAdvancing([&] {
        taskStarts->runAll();
        return !session->duplicatesReverter();
    }));
    // One view model puts back its own copy only, so the delegate hears of 1 although the group
    // has 2.
    EXPECT_EQ(delegate->putBacks, std::vector<std::size_t>{1});

    // Results that go away take their factory with them.
    std::weak_ptr<EntityViewModelsFactory> oldFactory = factory;
    // The test's own reference has to go first, or the factory could not expire whatever the
    // session did. groupViewModel is still held, so the check also shows that a view model does
    // not keep its factory alive.
    factory.reset();
    ASSERT_TRUE(wait(session->rescan()).ok());
    EXPECT_FALSE(session->entityViewModelsFactory());
    EXPECT_TRUE(oldFactory.expired());
}

TEST_F(DetectionSession, APutBackWithoutResultsFailsItsFutureAndIsStillReported) {
    // This session has a location but no results, so there is nothing a put back or a clean could
    // work on.
    auto session = sessionWithLocation();
    ASSERT_TRUE(session);
    session->setDelegate(delegate);
    auto outcome = wait(session->putBackDuplicates({}));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().code(), DuplicatesDetectionWorkflowError::invalidScanningSessionState);
    // One entry of 0: the delegate is told once, with the empty list it was asked for, even though
    // the future failed.
    EXPECT_EQ(delegate->putBacks, std::vector<std::size_t>{0});
    EXPECT_FALSE(session->duplicatesReverter());
    EXPECT_TRUE(isRefusal(session->startCleaning()));
}

TEST_F(DetectionSession, ARescanDestroysTheStoreAndResetsThePresentersToANewStatesValues) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}});
    ASSERT_TRUE(session);
    session->setDelegate(delegate);
    const auto store = session->spec()->urlOfStateDB();
    // The reference is taken before the rescan and read after it, so the session has to reset this
    // object in place and not swap it for another.
    auto& presenters = *session->presentersState();
    // All four flags are set to true so that a reset to false can be seen, and so that the one
    // flag which must survive stands out.
    presenters.setReachedCleanResults(true);
    presenters.setAscending(true);
    presenters.setShouldRestoreState(true);
    presenters.setIsBackgroundMode(true);

    ASSERT_TRUE(wait(session->rescan()).ok());
    // Destroying the store and starting the new scan reach the delegate as one change, not two.
    EXPECT_EQ(delegate->changesApplied, 1);
    EXPECT_FALSE(session->results());
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_FALSE(presenters.reachedCleanResults());
    EXPECT_FALSE(presenters.ascending());
    EXPECT_FALSE(presenters.shouldRestoreState());
    // The application's background flag is not the session's to reset; the scan follows it.
    EXPECT_TRUE(presenters.isBackgroundMode());
    ASSERT_TRUE(session->duplicatesDetection());
    EXPECT_TRUE(session->duplicatesDetection()->isBackgroundMode());
    // Changed while the scan is under way: the detection must follow the flag, not just copy it
    // when it starts.
    presenters.setIsBackgroundMode(false);
    EXPECT_FALSE(session->duplicatesDetection()->isBackgroundMode());
    EXPECT_EQ(session->progressKind(), DuplicatesDetectionSession::ProgressKind::detection);
    // The location is still there, so it is the running scan that makes canScan false.
    EXPECT_FALSE(session->canScan());
    EXPECT_TRUE(isRefusal(session->startDetection()));
}

TEST_F(DetectionSession, ARescanWhoseScanCannotStartOnceAppliedFailsWithWhy) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}});
    ASSERT_TRUE(session);
    auto deferring = std::make_shared<DeferringSessionDelegate>();
    session->setDelegate(deferring);

    auto rescan = session->rescan();
    // The rescan has asked for its change, but nothing has run yet, so the session can still be
    // altered before the change is applied.
    ASSERT_EQ(deferring->changes.size(), 1u);
    // Before the change is applied the last location goes: the scan can no longer start.
    session->removeScanLocations(session->scanLocations());
    deferring->applyAll();

    // The deferring delegate reports the change as applied whatever its result, so the refusal
    // must come from the session, which has to carry the failed start into the future of the
    // rescan.
    auto outcome = wait(rescan);
    EXPECT_TRUE(isRefusal(outcome));
    EXPECT_FALSE(session->duplicatesDetection());
}

TEST_F(DetectionSession, InAReviewOfTheMonitorsFindingsNoScanStartsAndTheMonitorsStoreStaysAsItWas) {
    // The monitor's store, written as a scan would write it and opened by "the monitor".
    auto writerSpec = makeSpec(DuplicatesMonitorReviewSpec{});
    const auto request = requestWith(locatorFolder.locator->extendedPreferences());
    auto written = writeNow(*writerSpec, request, scanResultOf({{"a.jpg", "b.jpg"}}, request));
    ASSERT_TRUE(written.ok());
    const auto monitorStore = container / DuplicatesDetectionSpec::kReviewStateDBName;
    // Makes sure the writer used the review store's path, as the byte comparisons below would
    // otherwise read some other file.
    ASSERT_EQ(writerSpec->urlOfStateDB(), monitorStore);
    DuplicatesMonitorReviewSpec review;
    // The context sits on the coordinator that wrote the store, so session and monitor share one
    // open store. The coordinator is compared again at the end to show that it was not replaced.
    review.context = DuplicatesDetectionResults::makeMainContext(written->coordinator);
    review.scanLocations = {testScanLocation()};

    auto session = freshSession(makeSpec(review));
    ASSERT_TRUE(session);
    session->setDelegate(delegate);
    ASSERT_TRUE(session->results());
    EXPECT_TRUE(session->presentersState()->detailedOfScanResults());
    ASSERT_EQ(session->scanLocations().size(), 1u);
    const auto before = fileBytes(monitorStore);
    // Two reads of a missing or empty file would be equal as well, so the comparison below needs
    // real content.
    ASSERT_FALSE(before.empty());

    EXPECT_TRUE(isRefusal(wait(session->rescan())));
    EXPECT_TRUE(isRefusal(session->startDetection()));
    // Lets queued work run before the store is read again, so that a write that came late would
    // show too.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(fileBytes(monitorStore), before);
    EXPECT_EQ(session->results()->storeCoordinator(), written->coordinator);
    // The refusal comes before the delegate is asked to apply anything.
    EXPECT_EQ(delegate->changesApplied, 0);
    // A review keeps its state in a file of its own, and the state file of an ordinary session
    // must not appear.
    EXPECT_TRUE(std::filesystem::exists(container / DuplicatesDetectionSpec::kReviewStateFileName));
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
}

TEST_F(DetectionSession, LocationsAreAddedOnceEachInOrderAndRemovedByIdentity) {
    auto session = freshSession(makeSpec());
    ASSERT_TRUE(session);
    const auto second = root.path() / "Music";
    // The folder has to exist, because the session skips locations that are missing from the disk.
    std::filesystem::create_directories(second);
    const auto input = [](const std::filesystem::path& path) { return ScanLocationInput{FileUrl(path, true), {}, std::nullopt, std::nullopt}; };
    auto named = input(scanned);
    named.customLocationName = "Holiday pictures";

    session->addScanLocations({named});
    // Already in the state: skipped. Missing: skipped. New twice in one call: added once.
    session->addScanLocations({input(scanned), input(root.path() / "missing"), input(second), input(second)});
    ASSERT_EQ(session->scanLocations().size(), 2u);
    // The second input for this folder had no name. It was skipped and not merged, so the name
    // given first stays.
    EXPECT_EQ(session->scanLocations()[0]->customLocationName(), std::optional<std::string>("Holiday pictures"));
    EXPECT_EQ(session->scanLocations()[1]->url()->path(), second);
    EXPECT_TRUE(session->scanLocations()[0]->scanLocation()->urlData().has_value());
    EXPECT_TRUE(session->canScan());

    const auto first = session->scanLocations()[0];
    session->removeScanLocations({session->scanLocations()[1]});
    ASSERT_EQ(session->scanLocations().size(), 1u);
    // The same object must remain, not a new one made for the same folder.
    EXPECT_EQ(session->scanLocations()[0], first);
    session->removeScanLocations({session->scanLocations()[0]});
    EXPECT_TRUE(session->scanLocations().empty());
    EXPECT_FALSE(session->canScan());
    EXPECT_TRUE(isRefusal(session->startDetection()));
}

TEST_F(DetectionSession, DerivedKeysAnnounceTheirChangesAndThePreferencesFollowTheLocator) {
    auto session = freshSession(makeSpec());
    ASSERT_TRUE(session);
    std::vector<std::pair<std::string, kv::AnyValue>> seen;
    // The callbacks hold seen by reference. Declared after it, the subscriptions are destroyed
    // before it.
    std::vector<kv::Subscription> observations;
    for (const char* key : {DuplicatesDetectionSession::kCanScanKey, DuplicatesDetectionSession::kProgressKindKey,
                            DuplicatesDetectionSession::kDuplicatesDetectionKey}) {
        observations.push_back(session->observe(key, kv::kObserveNew, [&seen, key](const kv::Change& change) {
            // Notices sent ahead of a change are left out, so the list holds new values only, in
            // the order they came.
            if (!change.isPrior) seen.emplace_back(key, change.newValue);
        }));
    }
    const auto valuesOf = [&seen](const std::string& key) {
        std::vector<kv::AnyValue> values;
        for (const auto& [k, v] : seen) {
            if (k == key) values.push_back(v);
        }
        return values;
    };

    session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    // The list must not be empty before back() is called on it, as that would be undefined.
    ASSERT_FALSE(valuesOf(DuplicatesDetectionSession::kCanScanKey).empty());
    EXPECT_EQ(valuesOf(DuplicatesDetectionSession::kCanScanKey).back(), kv::AnyValue(true));

    ASSERT_TRUE(session->startDetection().ok());
    EXPECT_EQ(valuesOf(DuplicatesDetectionSession::kCanScanKey).back(), kv::AnyValue(false));
    // The kind is announced as a 64-bit integer and not as the enum, so the expected value is cast
    // the same way.
    EXPECT_EQ(valuesOf(DuplicatesDetectionSession::kProgressKindKey).back(),
              kv::AnyValue(static_cast<std::int64_t>(DuplicatesDetectionSession::ProgressKind::detection)));
    EXPECT_FALSE(valuesOf(DuplicatesDetectionSession::kDuplicatesDetectionKey).back().isNone());

    // A new bundle of preferences reaches the session, and the next scan or clean, at once.
    auto replaced = preferencesWith(ExtendedAutoselectionRules::make());
    locatorFolder.locator->replacePreferences(replaced);
    // Checked with no turn of the main loop in between, so the session must take over the new
    // bundle within replacePreferences.
    EXPECT_EQ(session->extendedPreferences(), replaced);
    EXPECT_EQ(session->globalCleaningRules(), replaced->cleaningRules());
}

}  // namespace
