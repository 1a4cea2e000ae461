// The loading and location-selection phases: their screens and validations, and the suggested
// locations shown after loading and added 0.8 s later on a virtual clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/FileSystemScanLocationDisplayProvider.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LoadingStatePhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/tests/PhaseTestSupport.h"

namespace {

using namespace phasetest;
namespace fsys = std::filesystem;
using PhaseValidation = RouterValidationResult;

// Fixture for the suggestion tests. A typical test shows a session, makes the phase, ends loading
// and then moves the virtual clock with advanceTo. What the phase did is read from the suggestions
// group, the session's location list and the inputs recorded by the frontend.
class LocationsSelectionPhaseTest : public PhaseFixture {
protected:
    // Every phase gets the fixture's manual timers and the shared icon provider. The delay
    // therefore elapses only when a test advances the clock, and a test can still change the icons
    // after the phase exists.
    std::shared_ptr<LocationsSelectionPhase> makePhase(bool shouldSuggest) {
        return LocationsSelectionPhase::make(phaseSpec(), *frontend, shouldSuggest, {&timers, icons});
    }
    fsys::path home() const { return xdg::Directories::current()->home(); }
    // A missing group and an empty one both give an empty list here. Tests that expect no
    // suggestion therefore compare currentSuggestionsGroup() with nullptr, while a match with a
    // non-empty list also proves that the group exists.
    std::vector<fsys::path> suggestedPaths(const LocationsSelectionPhase& phase) const {
        std::vector<fsys::path> paths;
        if (const auto& group = phase.currentSuggestionsGroup()) {
            for (const auto& suggestion : group->suggestions()) paths.push_back(suggestion->url().path());
        }
        return paths;
    }
    // Takes a point in time rather than a step and advances by the difference from the last point.
    // Going to 799 ms and then to 800 ms moves the clock by 799 ms and then by 1 ms. Points must
    // not decrease within a test, or the step would be negative.
    void advanceTo(dispatch::Duration sinceLoading) {
        advance(sinceLoading - advanced_);
        advanced_ = sinceLoading;
    }

    std::shared_ptr<InstantDisplayProvider> icons = std::make_shared<InstantDisplayProvider>();

private:
    dispatch::Duration advanced_{0};
};

// The two points lie 1 ms apart, so a test using both pins the moment of adding to the exact
// millisecond.
constexpr auto kJustBeforeSuggestionDue = std::chrono::milliseconds(799);
constexpr auto kSuggestionDue = std::chrono::milliseconds(800);

TEST_F(LocationsSelectionPhaseTest, OnAFirstStartTheHomeFolderIsSuggestedWhenLoadingEndsAndAdded0_8sLater) {
    showSession(false);
    auto phase = makePhase(true);
    // Draining the loop first shows that the suggestion is held back by loading and not merely by
    // queued work.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(phase->currentSuggestionsGroup(), nullptr);

    finishLoading();
    EXPECT_EQ(suggestedPaths(*phase), std::vector<fsys::path>{home()});
    EXPECT_EQ(phase->currentSuggestionsGroup()->presentationItem(), phase->currentSuggestionsGroup()->suggestions().front());
    EXPECT_FALSE(phase->didSuggestScanLocations());
    // One millisecond early the group is already visible, but the session has no location and the
    // suggestion time is still running.
    advanceTo(kJustBeforeSuggestionDue);
    EXPECT_TRUE(locationPaths().empty());
    EXPECT_FALSE(phase->didSuggestScanLocations());

    advanceTo(kSuggestionDue);
    EXPECT_TRUE(phase->didSuggestScanLocations());
    EXPECT_EQ(locationPaths(), std::vector<fsys::path>{home()});
    // Stops the test here if the count is wrong, because the next lines read element 0.
    ASSERT_EQ(frontend->sources.size(), 1u);
    EXPECT_EQ(frontend->sources[0].sourceTypeCategory(), ScanLocationsSourceCategory::withinApplication);
    EXPECT_EQ(frontend->sources[0].constantValue(), static_cast<int>(ScanLocationsSourceWithinApplication::addScanLocation));
    // The automatic sender sets this addition apart from one a user asked for, although both would
    // carry the same addScanLocation action.
    EXPECT_EQ(frontend->sources[0].associatedConstantValue(), static_cast<int>(RouterActionSender::automatic));
    // The group stays until the window resets it; the screen follows the locations.
    EXPECT_NE(phase->currentSuggestionsGroup(), nullptr);
    EXPECT_EQ(phase->currentScreen(), phase->someScreen());
}

TEST_F(LocationsSelectionPhaseTest, WithoutAnyIconThemeTheHomeFolderStillGetsTheNamedFolderImage) {
    // An empty directory root, an empty name list and a path callback that finds nothing leave the
    // named-image callback as the one source of a picture.
    const auto emptyRoot = root.path() / "no-icons";
    fsys::create_directories(emptyRoot);
    QImage folderImage(16, 16, QImage::Format_ARGB32);
    // QImage leaves new pixels uninitialised, so the fill is needed for the later comparison to
    // have defined contents.
    folderImage.fill(Qt::darkCyan);
    LocationsSelectionPhase::Environment environment{
        &timers, std::make_shared<FileSystemScanLocationDisplayProvider>(
                     xdg::Directories::underRoot(emptyRoot), std::vector<std::string>{}, [](const fsys::path&) { return std::nullopt; },
                     [&](const std::string& name) -> std::optional<QImage> {
                         // Answers for this one name only. An equal image at the end thus proves
                         // that the provider asked for the folder image by that name. The callback
                         // captures folderImage by reference, so the image has to outlive the
                         // provider.
                         if (name == FileSystemScanLocationDisplayProvider::kFolderImageName) return folderImage;
                         return std::nullopt;
                     })};
    showSession(false);
    auto phase = LocationsSelectionPhase::make(phaseSpec(), *frontend, true, environment);
    finishLoading();
    // This test uses the real display provider instead of the instant one, so it waits for the
    // group rather than expecting it as soon as loading ends.
    ASSERT_TRUE(dispatch::MainLoop::shared().runUntil([&] { return phase->currentSuggestionsGroup() != nullptr; }));
    EXPECT_EQ(suggestedPaths(*phase), std::vector<fsys::path>{home()});
    const auto image = phase->currentSuggestionsGroup()->presentationItem()->image();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, folderImage);
    advanceTo(kSuggestionDue);
    EXPECT_EQ(locationPaths(), std::vector<fsys::path>{home()});
}

TEST_F(LocationsSelectionPhaseTest, AURLOfferedWhileTheSuggestionIsShownIsAddedAtOnceAndTheSuggestionStillFollows) {
    showSession(false);
    auto phase = makePhase(true);
    finishLoading();
    const auto offered = folder("Offered");
    // Loading is over and the list is still empty, yet this offer neither joins nor replaces the
    // visible group. It goes straight to the session without the clock moving.
    phase->suggestScanLocationURLs({FileUrl(offered, true)});
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(locationPaths(), std::vector<fsys::path>{offered});
    EXPECT_EQ(suggestedPaths(*phase), std::vector<fsys::path>{home()});

    advanceTo(kSuggestionDue);
    // The home folder comes second because its addition waited for the delay, which the offer
    // neither cancelled nor restarted.
    EXPECT_EQ(locationPaths(), (std::vector<fsys::path>{offered, home()}));
}

TEST_F(LocationsSelectionPhaseTest, URLsOfferedDuringLoadingBecomeTheGroupAndAreAddedTogetherInOrder) {
    showSession(false);
    auto phase = makePhase(true);
    const auto first = folder("First");
    const auto second = folder("Second");
    const auto withoutIcon = folder("Plain");
    // Has to be registered before the offer, since the icon lookup decides which URLs enter the
    // group.
    icons->withoutIcon.insert(withoutIcon);
    // Second is offered before First so that sorting by name would be noticed. Of Second, Plain
    // and First, the group keeps Second and First in that order.
    phase->suggestScanLocationURLs({FileUrl(second, true), FileUrl(withoutIcon, true), FileUrl(first, true)});
    dispatch::MainLoop::shared().runUntilIdle();
    // A URL without an icon is not suggested.
    EXPECT_EQ(suggestedPaths(*phase), (std::vector<fsys::path>{second, first}));
    EXPECT_TRUE(locationPaths().empty());

    finishLoading();
    // The phase was made with suggestions on, but the home folder does not appear: offered URLs
    // take the place of the default suggestion.
    EXPECT_EQ(suggestedPaths(*phase), (std::vector<fsys::path>{second, first}));
    advanceTo(kSuggestionDue);
    EXPECT_EQ(locationPaths(), (std::vector<fsys::path>{second, first}));
    // Both folders travel in a single broadcast of two inputs, not in one broadcast per folder.
    ASSERT_EQ(frontend->broadcastInputs.size(), 1u);
    EXPECT_EQ(frontend->broadcastInputs[0].size(), 2u);

    // After the suggestion time offers are added straight away.
    const auto later = folder("Later");
    // Only the main loop runs after this offer, not the clock, so no second delay applies.
    phase->suggestScanLocationURLs({FileUrl(later, true)});
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(locationPaths(), (std::vector<fsys::path>{second, first, later}));
}

TEST_F(LocationsSelectionPhaseTest, AnOfferMadeWhileAnEarlierOneIsStillBeingDecidedIsAddedAfterIt) {
    showSession(false);
    // Default suggestions are off, which leaves the two offers as the only candidates for a group.
    auto phase = makePhase(false);
    const auto first = folder("First");
    const auto second = folder("Second");
    // The first offer waits for its icons; meanwhile a location appears, so neither is suggested.
    phase->suggestScanLocationURLs({FileUrl(first, true)});
    // The loop is deliberately not run between the offers, so the first is still undecided when
    // the list stops being empty. Draining it here would let the first offer become a group and
    // test a different path.
    session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    phase->suggestScanLocationURLs({FileUrl(second, true)});
    finishLoading();
    EXPECT_EQ(phase->currentSuggestionsGroup(), nullptr);
    // The existing location stays in front and the offers keep their order, even though the second
    // arrived when the list already had an entry.
    EXPECT_EQ(locationPaths(), (std::vector<fsys::path>{scanned, first, second}));
}

TEST_F(LocationsSelectionPhaseTest, ARestoredSessionWithLocationsGetsNoSuggestionAndLaterURLsAreAddedAtOnce) {
    showSession(true);
    auto phase = makePhase(true);
    finishLoading();
    EXPECT_EQ(phase->currentSuggestionsGroup(), nullptr);
    // With locations present the suggestion time ends together with loading, without waiting for
    // the 0.8 s.
    EXPECT_TRUE(phase->didSuggestScanLocations());
    const auto offered = folder("Offered");
    phase->suggestScanLocationURLs({FileUrl(offered, true)});
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(locationPaths(), (std::vector<fsys::path>{scanned, offered}));
    advanceTo(kSuggestionDue);
    // The offered folder reached the session without a broadcast, and passing the due time does
    // not produce a late one.
    EXPECT_TRUE(frontend->broadcastInputs.empty());
}

TEST_F(LocationsSelectionPhaseTest, AFolderOfferedWhileASessionWithLocationsIsRestoredIsAddedToThem) {
    showSession(false);
    auto phase = makePhase(true);
    const auto offered = folder("Offered");
    phase->suggestScanLocationURLs({FileUrl(offered, true)});
    dispatch::MainLoop::shared().runUntilIdle();
    // The offer must have become a group first, otherwise the session change below would have
    // nothing to dissolve.
    ASSERT_EQ(suggestedPaths(*phase), std::vector<fsys::path>{offered});
    // The restored session arrives with its own location before loading ends.
    showSession(true);
    finishLoading();
    // The offer is not lost when its group is dropped: it is appended behind the restored location
    // as loading ends.
    EXPECT_EQ(locationPaths(), (std::vector<fsys::path>{scanned, offered}));
    EXPECT_EQ(phase->currentSuggestionsGroup(), nullptr);
    EXPECT_TRUE(phase->didSuggestScanLocations());
    advanceTo(kSuggestionDue);
    // Checked again after the due time to show that the timer does not add the same folder twice.
    EXPECT_EQ(locationPaths(), (std::vector<fsys::path>{scanned, offered}));
    EXPECT_TRUE(frontend->broadcastInputs.empty());
}

TEST_F(LocationsSelectionPhaseTest, WithSuggestionsOffAndNothingOfferedTheDelayedStepOnlyEndsTheSuggestionTime) {
    showSession(false);
    auto phase = makePhase(false);
    finishLoading();
    EXPECT_EQ(phase->currentSuggestionsGroup(), nullptr);
    EXPECT_FALSE(phase->didSuggestScanLocations());
    advanceTo(kSuggestionDue);
    // The flag says that the suggestion time is over, not that something was suggested: it turns
    // true here with no group and no location.
    EXPECT_TRUE(phase->didSuggestScanLocations());
    EXPECT_TRUE(locationPaths().empty());
    EXPECT_TRUE(frontend->broadcastInputs.empty());
}

TEST_F(LocationsSelectionPhaseTest, WithoutAWorkflowTheSuggestionStepStillRuns) {
    showSession(false);
    // The delegate is cleared before the phase is made. With no workflow there is no loading to
    // wait for, so running the loop is enough to produce the group, whereas with a workflow the
    // same step leaves it null.
    model->setDelegate({});
    auto phase = makePhase(true);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(suggestedPaths(*phase), std::vector<fsys::path>{home()});
}

TEST_F(LocationsSelectionPhaseTest, APhaseReleasedBeforeTheDelayAddsNothing) {
    showSession(false);
    auto phase = makePhase(true);
    finishLoading();
    // Makes sure a suggestion really is pending; without one the final checks would pass for the
    // wrong reason.
    ASSERT_NE(phase->currentSuggestionsGroup(), nullptr);
    // Drops the test's reference while the delay is still running. When the clock passes the due
    // time, the timer must not act for a phase that is gone.
    phase.reset();
    advanceTo(kSuggestionDue);
    EXPECT_TRUE(frontend->broadcastInputs.empty());
    EXPECT_TRUE(locationPaths().empty());
}

TEST_F(LocationsSelectionPhaseTest, SwitchingAwayOrResettingClearsTheGroup) {
    showSession(false);
    auto phase = makePhase(true);
    finishLoading();
    std::vector<bool> heard;
    // Records for each change whether the new value is none. The expected list with a single true
    // means exactly one notification, sent when the group was cleared.
    auto subscription = phase->observe(LocationsSelectionPhase::kCurrentSuggestionsGroupKey, kv::kObserveNew,
                                       [&](const kv::Change& c) { heard.push_back(c.newValue.isNone()); });
    phase->willResignActive();
    EXPECT_EQ(phase->currentSuggestionsGroup(), nullptr);
    EXPECT_EQ(heard, std::vector<bool>{true});
    // With the group gone nothing is added, but the suggestion time ends.
    advanceTo(kSuggestionDue);
    EXPECT_TRUE(locationPaths().empty());
    EXPECT_TRUE(phase->didSuggestScanLocations());
}

TEST_F(LocationsSelectionPhaseTest, TheScreensAreMadeOnceAndTheCurrentOneFollowsTheLocations) {
    showSession(false);
    auto phase = makePhase(false);
    const auto none = phase->noneScreen();
    const auto some = phase->someScreen();
    ASSERT_TRUE(none && some);
    // Screens are compared as pointers throughout this test, so a newly built screen with the same
    // name would fail.
    EXPECT_EQ(phase->screens(), (std::vector<BaseDuplicatesDetectionPhase::ScreenPtr>{none, some}));
    EXPECT_EQ(none->phase(), phase);
    EXPECT_EQ(none->name(), "Add Folders");
    EXPECT_EQ(some->name(), "Add Folders");
    EXPECT_EQ(&phase->baseAccessibility(), &DuplicatesDetectionWorkflowModule::accessibility().locationSelectionPhase());

    std::vector<BaseDuplicatesDetectionPhase::ScreenPtr> shown;
    auto subscription = phase->observe(BaseDuplicatesDetectionPhase::kCurrentScreenKey, kv::kObserveNew, [&](const kv::Change& c) {
        if (auto screen = c.newValue.as<BaseDuplicatesDetectionPhase::ScreenPtr>()) shown.push_back(*screen);
    });
    EXPECT_EQ(phase->currentScreen(), none);
    // One location is enough to switch the current screen, and the switch happens without running
    // the loop or the clock.
    session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    EXPECT_EQ(phase->currentScreen(), some);
    // Guards the back() call, which is undefined on an empty vector. Only the last screen heard is
    // compared, so repeated notifications on the way are allowed.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), some);
    EXPECT_EQ(phase->noneScreen(), none);
    EXPECT_EQ(phase->someScreen(), some);
}

TEST_F(LocationsSelectionPhaseTest, BothScreensAnswerTheirValidationTable) {
    auto phase = makePhase(false);
    // One row per validation, read by its key from both screens. Starting a scan, for example, is
    // disabled with no locations and enabled with some, while stopping one is hidden on both.
    struct Case {
        const char* validation;
        PhaseValidation none;
        PhaseValidation some;
    };
    const std::vector<Case> cases{
        {"validationOfAddScanLocations", PhaseValidation::enabled, PhaseValidation::enabled},
        {"validationOfStartScan", PhaseValidation::disabled, PhaseValidation::enabled},
        {"validationOfStartOverWorkflow", PhaseValidation::disabled, PhaseValidation::enabled},
        {"validationOfStopScan", PhaseValidation::hidden, PhaseValidation::hidden},
        {"validationOfGoToSelectedFiles", PhaseValidation::disabled, PhaseValidation::disabled},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phase->noneScreen()->value<PhaseValidation>(c.validation), c.none) << c.validation;
        EXPECT_EQ(phase->someScreen()->value<PhaseValidation>(c.validation), c.some) << c.validation;
    }
    // The casts give both screens one common type, which the braced list needs for its element
    // type to be deduced.
    for (const auto& screen : {std::static_pointer_cast<BaseLocationsSelectionScreen>(phase->noneScreen()),
                               std::static_pointer_cast<BaseLocationsSelectionScreen>(phase->someScreen())}) {
        // Here the answer depends on the locations passed in and not on the screen: an empty list
        // disables removal, and one location enables it even on the screen for no locations.
        EXPECT_EQ(screen->validateRemoveScanLocations({}, *router), PhaseValidation::disabled);
        EXPECT_EQ(screen->validateRemoveScanLocations({testScanLocation()}, *router), PhaseValidation::enabled);
    }
}

TEST_F(LocationsSelectionPhaseTest, OfferedURLsAreFilteredByTheInputModelOnlyWhileTheRouterOffersAdding) {
    auto phase = makePhase(false);
    auto loading = std::make_shared<LoadingStatePhase>(phaseSpec(), *frontend);
    const auto accepted = folder("Accepted");
    const auto file = root.path() / "notes.txt";
    // The file is really written, so its rejection cannot be put down to a missing path.
    writeFile(file, "text");
    const std::vector<FileUrl> offered{FileUrl(file), FileUrl(accepted, true)};
    const std::vector<FileUrl> expected{FileUrl(accepted, true)};
    const std::vector<std::shared_ptr<BaseDuplicatesDetectionScreen>> screens{phase->noneScreen(), phase->someScreen(), loading->loadingScreen()};
    for (const auto& screen : screens) {
        // Without a validator the router offers nothing to add.
        router->setValidator(nullptr);
        EXPECT_TRUE(screen->acceptableURLsFromScanLocationURLs(offered, false, *router).empty()) << screen->name();
        router->setValidator(screen);
        // Of the text file and the folder only the folder remains, and asking the screen or the
        // router gives the same list.
        EXPECT_EQ(screen->acceptableURLsFromScanLocationURLs(offered, false, *router), expected) << screen->name();
        EXPECT_EQ(router->acceptableURLsFromScanLocationURLs(offered, false), expected) << screen->name();
    }
}

TEST_F(LocationsSelectionPhaseTest, TheLoadingPhaseMakesItsScreenOnce) {
    auto loading = std::make_shared<LoadingStatePhase>(phaseSpec(), *frontend);
    // The current screen, the loading screen and the single entry of screens() must all be this
    // same object.
    const auto screen = loading->currentScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(loading->currentScreen(), screen);
    EXPECT_EQ(loading->loadingScreen(), screen);
    EXPECT_EQ(loading->screens(), std::vector<BaseDuplicatesDetectionPhase::ScreenPtr>{screen});
    EXPECT_EQ(screen->name(), "Loading State");
    EXPECT_EQ(screen->basePhase(), loading);
    // Adding stays enabled during loading, which fits the offers accepted in that phase. Starting
    // a scan is hidden here, not merely disabled as on the selection screen without locations.
    EXPECT_EQ(screen->value<PhaseValidation>("validationOfAddScanLocations"), PhaseValidation::enabled);
    EXPECT_EQ(screen->value<PhaseValidation>("validationOfStartScan"), PhaseValidation::hidden);
    EXPECT_EQ(&loading->baseAccessibility(), &DuplicatesDetectionWorkflowModule::accessibility().loadingStatePhase());
}

}  // namespace
