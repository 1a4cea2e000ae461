// A whole run of a workflow without a window but with a recording one: locations, a real scan of
// a generated tree, the brief and the detailed results, a real clean to the freedesktop Trash of a
// home on a tmpfs, the clean results and a put back, with the screen the window is handed and the
// router's validator checked at each step. Scan, detail and clean are asked of the router, as the
// window's controls ask, once its validation enables them.

#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Workflow/QNDuplicatesDetectionWorkflow.h"
#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"
#include "FileServices/Sources/Service/BaseService.h"
#include "platform/fileio/tests/TempDir.h"

using namespace frontendtest;

namespace {

using Workflow = QNDuplicatesDetectionWorkflow;

// The run's own folder on /dev/shm (a tmpfs), or in the temporary folder where there is none.
std::filesystem::path tmpfsBase() {
    return std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
}

class PresentationFrontendEndToEnd : public SessionFixture {
protected:
    PresentationFrontendEndToEnd() {
        // Home, data folder and the scanned tree on the tmpfs: the Trash of the scanned files is the home's.
        xdg::Directories::setCurrent(xdg::Directories::underRoot(tmpfs.path() / "xdg"));
        std::filesystem::create_directories(xdg::Directories::current()->home());
        container = xdg::Directories::current()->dataHome() / "Quorin 2";
        scanned = tmpfs.path() / "Pictures";
        std::filesystem::create_directories(container);
        std::filesystem::create_directories(scanned);
    }

    Workflow::Options options() {
        Workflow::Options made;
        made.timers = &timers;
        made.taskStartExecutor = taskStarts;
        made.frontendEnvironment.timers = &timers;
        made.frontendEnvironment.locationDisplayProvider = std::make_shared<InstantDisplayProvider>();
        made.frontendEnvironment.cleanResults.reachability = [] { return std::shared_ptr<TZReachability>(); };
        made.frontendEnvironment.cleanResults.edition = TargetKind::Kind::site;
        return made;
    }
    // Runs the services' work on their own pool until `done`.
    bool runServicesUntil(const std::function<bool()>& done) {
        return runUntilAdvancing([&] {
            taskStarts->handAllTo(*serviceTaskExecutor());
            return done();
        });
    }
    // One step: the phase's own screen is on view, handed over by the window and made the router's validator.
    void expectShown(const PresentationFrontend& frontend, const PresentationFrontend::PhasePtr& phase, const char* step) {
        SCOPED_TRACE(step);
        dispatch::MainLoop::shared().runUntilIdle();
        ASSERT_EQ(frontend.currentPhase(), phase);
        EXPECT_EQ(frontend.presentedPhase(), phase);
        EXPECT_EQ(frontend.presentedScreen(), phase->currentScreen());
        EXPECT_EQ(frontend.router()->validator(), frontend.presentedScreen());
        const auto told = window->callsStartingWith("change");
        ASSERT_FALSE(told.empty());
        const auto shown = " -> " + RecordingFrontendDelegate::nameOf(frontend.presentedScreen());
        EXPECT_TRUE(told.back().ends_with(shown)) << told.back();
    }

    quorin::testing::TempDir tmpfs{tmpfsBase()};
    std::shared_ptr<RecordingFrontendDelegate> window = std::make_shared<RecordingFrontendDelegate>();
};

TEST_F(PresentationFrontendEndToEnd, LocationsScanBriefDetailedCleanToTheTrashCleanResultsAndPutBack) {
    for (int n = 0; n < 3; ++n) {
        const std::string content(20000 + 1000 * n, static_cast<char>('a' + n));
        writeFile(scanned / "a" / (std::to_string(n) + ".jpg"), content);
        writeFile(scanned / "b" / (std::to_string(n) + ".jpg"), content);
    }
    writeFile(scanned / "unique.txt", std::string(15000, 'u'));

    auto workflow = Workflow::make(locatorFolder.locator, {}, options());
    const auto& frontend = *workflow->presentationFrontend();
    std::vector<PresentationFrontend::PhasePtr> phasesShown;
    auto phaseObservation = kv::ObservationSession::start(
        *workflow->presentationFrontend(), PresentationFrontend::kPresentedPhaseKey, {.distinctValues = true, .skipsNone = true},
        [&phasesShown](const kv::AnyValue& value) { phasesShown.push_back(*value.as<PresentationFrontend::PhasePtr>()); });
    workflow->presentationFrontend()->setDelegate(window);
    ASSERT_TRUE(wait(workflow->loadingFuture()).ok());
    expectShown(frontend, frontend.locationsSelectionPhase(), "no location yet");
    EXPECT_EQ(frontend.presentedScreen(), frontend.locationsSelectionPhase()->noneScreen());

    auto session = workflow->duplicatesDetectionSession();
    session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    expectShown(frontend, frontend.locationsSelectionPhase(), "a location chosen");
    EXPECT_EQ(frontend.presentedScreen(), frontend.locationsSelectionPhase()->someScreen());

    auto& router = *frontend.router();
    ASSERT_EQ(router.validationOfStartScan(), RouterValidationResult::enabled);
    router.startScan(RouterActionSender::button);
    expectShown(frontend, frontend.scanningProgressPhase(), "scanning");
    EXPECT_NE(router.validationOfStartOverWorkflow(), RouterValidationResult::enabled);
    ASSERT_TRUE(runServicesUntil([&] { return !session->duplicatesDetection() && !workflow->presentationModel()->loading(); }));
    expectShown(frontend, frontend.scanResultsPhase(), "the brief results");
    EXPECT_EQ(frontend.presentedScreen(), frontend.scanResultsPhase()->briefScreen());
    EXPECT_EQ(copiesAndNotes(*session).size(), 6u);

    ASSERT_EQ(router.validationOfShowDetailedScanResults(), RouterValidationResult::enabled);
    router.showScanResults(RouterActionSender::button, true, nullptr);
    expectShown(frontend, frontend.scanResultsPhase(), "the detailed results");
    EXPECT_EQ(frontend.presentedScreen(), frontend.scanResultsPhase()->manualDetailedScreen());

    // With nothing selected the clean is not offered, and asking for it anyway cleans nothing.
    router.deselectAll(RouterActionSender::button);
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_EQ(router.validationOfStartClean(), RouterValidationResult::disabled);
    router.startClean(RouterActionSender::button);
    expectShown(frontend, frontend.scanResultsPhase(), "a clean of nothing refused");
    EXPECT_FALSE(session->duplicatesCleaner());

    selectAllButTheFirst(*session);
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_EQ(router.validationOfStartClean(), RouterValidationResult::enabled);
    router.startClean(RouterActionSender::button);
    expectShown(frontend, frontend.cleaningProgressPhase(), "cleaning");
    EXPECT_NE(router.validationOfStartOverWorkflow(), RouterValidationResult::enabled);
    ASSERT_TRUE(runServicesUntil([&] { return !session->duplicatesCleaner() && !workflow->presentationModel()->loading(); }));
    expectShown(frontend, frontend.cleanResultsPhase(), "the clean results");

    const auto trash = xdg::Directories::current()->dataHome() / "Trash";
    std::size_t trashed = 0;
    for (const auto& [path, note] : copiesAndNotes(*session)) {
        EXPECT_EQ(std::filesystem::exists(path), note != "cleaned") << path;
        trashed += note == "cleaned";
    }
    EXPECT_EQ(trashed, 3u);
    for (const auto& entry : std::filesystem::directory_iterator(trash / "files")) {
        EXPECT_TRUE(std::filesystem::exists(trash / "info" / (entry.path().filename().string() + ".trashinfo")));
    }
    const auto& cleanResults = *frontend.cleanResultsPhase();
    EXPECT_EQ(cleanResults.numberOfSuccessfulyCleanedDuplicates(), 3);

    ASSERT_TRUE(wait(frontend.cleanResultsPhase()->checkPutPackAvailabilityForDuplicates()).ok());
    CleanResultsPhase::Duplicates toPutBack;
    for (const auto& viewModel : cleanResults.availableToPutBackDuplicates()) toPutBack.push_back(viewModel->model());
    ASSERT_EQ(toPutBack.size(), 3u);
    auto putBack = frontend.cleanResultsPhase()->putBackDuplicates(toPutBack);
    ASSERT_TRUE(runServicesUntil([&] { return putBack.isCompleted() && !workflow->presentationModel()->loading(); }));
    ASSERT_TRUE(putBack.result()->ok()) << putBack.result()->error().description();
    for (const auto& [path, note] : copiesAndNotes(*session)) EXPECT_TRUE(std::filesystem::exists(path)) << path << " is back";
    expectShown(frontend, frontend.cleanResultsPhase(), "after the put back");

    const std::vector<PresentationFrontend::PhasePtr> expectedPhases{frontend.locationsSelectionPhase(), frontend.scanningProgressPhase(),
                                                                     frontend.scanResultsPhase(), frontend.cleaningProgressPhase(),
                                                                     frontend.cleanResultsPhase()};
    EXPECT_EQ(phasesShown, expectedPhases);
    EXPECT_EQ(window->callsStartingWith("suggest").size(), window->callsStartingWith("change").size())
        << "each screen was handed over once it was suggested";
}

}  // namespace
