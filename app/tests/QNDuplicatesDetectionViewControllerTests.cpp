// The detection window's content controller: what the main circle shows with and without a screen,
// the nine phase controllers and the layout configuration they get, the two-step hand-over with its
// sounds and its one launch report (read on a virtual clock), the embedding of the phase
// controllers, the logo block, the achievements button, the keyboard loop, undo, the frontend's
// delegate and the panels that answer as cancelled.

#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewController.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleaningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LoadingStatePhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistician.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistics.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/RouterTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "SpecificTools/Sources/Sounds/SoundEngine.h"
#include "SpecificTools/UI/TestKit/FocusAudit.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "Tools/UI/AccessibilityIdentifier.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNAchievementsButtonStandIn.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNLogoButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNCircleBackgroundView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNCancellingDuplicatesDetectionPanels.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewControllerDelegate.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPlaceholderPhaseViewController.h"
#include "app/tests/DetectionWindowTestDoubles.h"
#include "app/tests/MainCircleTestKit.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"
#include "platform/undo/UndoManager.h"

namespace quorin {
namespace detection_view_test {

using Controller = QNDuplicatesDetectionViewController;
using Slot = QNEmbeddedPhaseViewController;
using ScreenPtr = Controller::ScreenPtr;
// As a running window would go: it paints (which runs the phase views' queued transitions), then
// the clock moves; animations end by the clock, so one step reaches any time without drawing each
// frame on the way.
void advanceInFrames(layers::fixtures::LayerTestClock& t, double seconds) {
    // Events and layers are drained before the clock moves, so that a transition queued for the
    // next paint begins at the current time. If the clock moved first, the transition would begin
    // only after the step and appear not to have run at all.
    QCoreApplication::processEvents();
    t.settle();
    QCoreApplication::processEvents();
    // The step may end animations whose completions queue further work, such as taking a dismissed
    // view out. The events and the settling after it let that work finish before the caller checks
    // anything.
    t.advance(seconds);
    QCoreApplication::processEvents();
    t.settle();
}

using detectiontest::FrontendStandIn;

// The clean-results phase as the achievements button reads it.
class PromoPhaseStandIn final : public kv::Object {
public:
    // Built on the first call and then shared by every instance. The two names are the keys the
    // test writes through setValueForKey, so they have to match the strings used there.
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<PromoPhaseStandIn>()
                                  .stored("hasQuorinPhotosPromo", &PromoPhaseStandIn::hasPromo)
                                  .stored("quorinPhotosPromoActive", &PromoPhaseStandIn::promoActive)
                                  .build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }
    // The test changes these two by key and then expects the button to have followed, with no
    // other call in between.
    bool hasPromo = false;
    bool promoActive = false;
};

// A phase controller whose readiness the test decides; it also hears the circle and the diagram.
class TestPhaseController final : public QNPlaceholderPhaseViewController,
                                  public QNMainCircleClosingAnimationsReceiver,
                                  public QNDiagramSegmentSelectionReceiver {
public:
    using QNPlaceholderPhaseViewController::QNPlaceholderPhaseViewController;

    // Counts every request, then either answers within the call or keeps the block for the test to
    // call later. A kept block stays in the list after use, which lets a test call the same one
    // several times.
    void prepareToPresentScreen(const ScreenPtr&, QWidget*, std::function<void()> ready) override {
        ++asked;
        if (holdsReady) {
            held.push_back(std::move(ready));
        } else {
            ready();
        }
    }
    // The circle's two closing turns are written down by name, so a test can check both their
    // order and which controller heard them.
    void didFinishEstimationAnimation() override { closings.push_back("estimation"); }
    void didFinishScanningAnimation() override { closings.push_back("scanning"); }
    void diagramDidSelectSegment(const QNDiagramSegmentPtr& segment) override { selected.push_back(segment); }

    // Has to be set before a screen is suggested, because the question is asked during that call.
    // Setting it later does not take back an answer already given.
    bool holdsReady = false;
    int asked = 0;
    std::vector<std::function<void()>> held;
    std::vector<std::string> closings;
    std::vector<QNDiagramSegmentPtr> selected;
};

using detectiontest::RecordingSoundEngine;

// Stands for the application's side: it decides whether the start sound may play and counts the
// launch reports. Questions and reports are counted apart, so a test can tell a sound that was
// refused from one that was never asked about.
class ApplicationControllerFake final : public QNDuplicatesDetectionViewControllerDelegate {
public:
    bool duplicatesDetectionViewControllerShouldPlayStartSound(Controller&) override {
        // Counted whatever the answer is, so a count of 0 means the controller never considered
        // the start sound.
        ++startSoundQuestions;
        return allowsStartSound;
    }
    void duplicatesDetectionViewControllerDidFinishLaunchAnimations(Controller&) override { ++launchReports; }

    bool allowsStartSound = true;
    int startSoundQuestions = 0;
    int launchReports = 0;
};

// Records what reaches it and answers nothing itself.
class RecordingPanels final : public QNDuplicatesDetectionPanels {
public:
    // The callbacks are dropped without being called. That is why the forwarding test can pass
    // empty ones, and why a test that needs answers uses the cancelling panels instead.
    void launchAddScanLocationsPanel(RouterActionSender, ScanLocationsPanelCallback, PresentationFrontend&) override { calls.push_back("add"); }
    void launchSuggestedSpacesPanel(RouterActionSender, ScanLocationsPanelCallback, PresentationFrontend&) override { calls.push_back("suggested"); }
    void launchExportSelectedDuplicatesPanel(RouterActionSender, SavePanelCallback, PresentationFrontend&) override { calls.push_back("export selected"); }
    void launchExportEquivalencesJSONPanel(RouterActionSender, SavePanelCallback, PresentationFrontend&) override { calls.push_back("export groups"); }
    void askForChangingCleaningOptionForVolumeURL(const FileUrl&, PresentationFrontend&, std::function<void(bool)>) override { calls.push_back("ask"); }
    void showSimilarsTip(PresentationFrontend&, std::function<void()>) override { calls.push_back("tip"); }
    void reviewTrashed(PresentationFrontend&) override { calls.push_back("review"); }
    void putBackAll(PresentationFrontend&) override { calls.push_back("put back"); }
    // The flag becomes part of the recorded text, so a lost or inverted value shows up in the
    // comparison of the calls.
    void didFinishClean(PresentationFrontend&, bool photos) override { calls.push_back(photos ? "finished with photos" : "finished"); }
    std::vector<std::string> calls;
};

// Holds one controller together with everything it talks to: clock, sounds, panels, application
// and frontend. A test calls make() for the bare controller, or makeInWindow() when visibility,
// geometry, focus or painting matters. It then changes screens either by setting presentedScreen,
// which only tells observers, or through handOver(), which runs the whole exchange.
struct DetectionViewTest : frontendtest::FrontendFixture {
    // Done once for the suite and not for each test, since the identity belongs to the process.
    static void SetUpTestSuite() { app::setProcessIdentity(); }

    // May be called again within a test, which replaces the controller. The phase controllers
    // belong to the old one and go with it, so tests that do this clear phases first.
    void make(std::optional<QNDuplicatesDetectionViewLayoutConfiguration> configuration = QNDuplicatesDetectionViewLayoutConfiguration::normal()) {
        Controller::Environment environment;
        // The controller runs on the test clock's animator, so its animations move only when a
        // test advances the clock.
        environment.animator = t.animator;
        environment.circleImages = mainCircleImages(app::applicationNamedImages(), 1);
        environment.sounds = sounds;
        environment.panels = panels;
        environment.layoutConfiguration = configuration;
        // Creates a test controller for the requested slot and notes it in phases. The map only
        // looks on: the window's controller becomes the parent and owner, which another test
        // checks.
        environment.makePhaseViewController = [this](Slot slot, const std::shared_ptr<layers::Animator>& animator) -> QNBasePhaseViewController* {
            auto* made = new TestPhaseController(slot, animator);
            phases[slot] = made;
            return made;
        };
        vc = std::make_unique<Controller>(std::move(environment));
        vc->setDelegate(application);
    }
    // make(), the view in a window under a top bar, the stand-in frontend set.
    void makeInWindow() {
        make();
        // Without margins or spacing the view is exactly as wide as the window, so the container's
        // fixed width can be compared with no allowance for a frame.
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("topBar"));
        auto* row = new QHBoxLayout(bar);
        back = new QPushButton(QStringLiteral("Start Over"));
        back->setObjectName(QStringLiteral("backButton"));
        middle = new QPushButton(QStringLiteral("Rescan"));
        middle->setObjectName(QStringLiteral("rescanButton"));
        search = new QLineEdit;
        search->setObjectName(QStringLiteral("searchField"));
        search->setAccessibleName(QStringLiteral("Search"));
        for (QWidget* w : std::initializer_list<QWidget*>{back, middle, search}) {
            // Set explicitly so that the Tab loop does not depend on the focus policy a platform
            // gives its buttons.
            w->setFocusPolicy(Qt::StrongFocus);
            row->addWidget(w);
        }
        column->addWidget(bar);
        // The stretch of 1 gives the view all the height that the bar does not need.
        column->addWidget(vc->view(), 1);
        window.setObjectName(QStringLiteral("detectionWindow"));
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(0xE9, 0xEA, 0xEE));
        window.setPalette(palette);
        window.resize(Controller::kCurrentPhaseWidth, 700 + 44);
        // Only the two ends of the bar are handed over. The button between them has to be reached
        // by the bar's own Tab order, which the keyboard test verifies.
        vc->setTopBarKeyViews(back, search);
        vc->setPresentationFrontend(presenter);
        window.show();
        t.settle();
    }

    template <typename S, typename P>
    ScreenPtr screen() {
        // The screen gets an empty weak pointer as its phase. The attributes of its kind still
        // work, while a placeholder, finding no phase, shows the name of its slot and not the
        // screen's name.
        return std::make_shared<S>(phaseSpec(), std::weak_ptr<P>());
    }
    // The frontend's hand-shake: suggest, the ready call, then the change; `ready` counts the
    // ready calls that came.
    void handOver(const ScreenPtr& next) {
        // The counter lives on this stack frame and the block refers to it, so the answer has to
        // arrive before the function returns. The settle below sees to that, as readiness is
        // reported in a later turn.
        int ready = 0;
        vc->suggestPresentedScreen(next, [&ready] { ++ready; });
        t.settle();
        // A failed ASSERT leaves only this helper, not the calling test. The change below is then
        // skipped and the caller's own checks fail as well.
        ASSERT_EQ(ready, 1) << "every placeholder is ready at once";
        // Read before anything changes, because the controller needs the true previous screen to
        // choose the sound, the launch report and the dismissal.
        const ScreenPtr old = presenter->presented;
        // The controller is told first and the observers afterwards, through the property. The
        // test about rereading the presented screen relies on the same order.
        vc->didChangePresentedScreen(old, next);
        presenter->set("presentedScreen", next);
        t.settle();
    }
    // The hand-over, and the window left to draw its transitions to their end.
    void show(const ScreenPtr& next) {
        handOver(next);
        advanceInFrames(t, 1.0);
    }
    // Uses at(), so asking for a slot whose controller has not been made throws an exception and
    // does not quietly insert a null pointer. Load the view first.
    TestPhaseController& phase(Slot slot) { return *phases.at(slot); }
    QWidget* viewOf(Slot slot) { return phase(slot).view(); }

    layers::fixtures::LayerTestClock t;
    std::shared_ptr<RecordingSoundEngine> sounds = std::make_shared<RecordingSoundEngine>();
    std::shared_ptr<RecordingPanels> panels = std::make_shared<RecordingPanels>();
    std::shared_ptr<ApplicationControllerFake> application = std::make_shared<ApplicationControllerFake>();
    std::shared_ptr<FrontendStandIn> presenter = std::make_shared<FrontendStandIn>();
    // Plain pointers to controllers that vc owns; they dangle as soon as vc is replaced or reset.
    std::map<Slot, TestPhaseController*> phases;
    QWidget window;
    QPushButton* back = nullptr;
    QPushButton* middle = nullptr;
    QLineEdit* search = nullptr;
    // Declared last and therefore destroyed first: the controller goes while the window, the clock
    // and the recording objects it uses still exist.
    std::unique_ptr<Controller> vc;
};

// --- the main circle

struct CircleShows {
    // Filled in by position in the tables below, so changing the order of these fields changes the
    // meaning of every row, often without an error from the compiler.
    bool animates;
    double progress;
    std::int64_t background, position, progressType;
    double scale;
    bool diagramHidden, contentsHidden;
};

// Uses EXPECT throughout, so a failing case lists all of its wrong attributes at once; the
// caller's trace names the case.
void expectCircle(QNCircleBackgroundView& circle, const CircleShows& w) {
    EXPECT_EQ(circle.animates(), w.animates);
    EXPECT_DOUBLE_EQ(circle.progressValue(), w.progress);
    EXPECT_EQ(circle.mainCircleBackgroundType(), w.background);
    EXPECT_EQ(circle.mainCirclePosition(), w.position);
    EXPECT_EQ(circle.mainCircleProgressType(), w.progressType);
    EXPECT_DOUBLE_EQ(circle.mainCircleScale(), w.scale);
    EXPECT_EQ(circle.diagramHidden(), w.diagramHidden);
    EXPECT_EQ(circle.contentsHidden(), w.contentsHidden);
}

// The circle must never depend on a frontend being there. The same placeholder values are expected
// before one is set, while it has no screen, and after it has been taken away.
TEST_F(DetectionViewTest, TheCircleShowsThePlaceholdersWithoutAFrontendAndTheScreensAttributesWithOne) {
    make();
    auto& circle = *vc->circleBackgroundView();
    {
        SCOPED_TRACE("no frontend");
        expectCircle(circle, {true, 0.0, 0, 0, 1, 1.0, true, true});
    }
    vc->setPresentationFrontend(presenter);
    {
        SCOPED_TRACE("a frontend, no screen yet");
        expectCircle(circle, {true, 0.0, 0, 0, 1, 1.0, true, true});
    }
    struct Case {
        const char* name;
        ScreenPtr screen;
        bool preparing;
        CircleShows shows;
    };
    const std::vector<Case> cases{
        {"detailed results", screen<DetailedManualScanResultsScreen, ScanResultsPhase>(), false, {true, 0.0, 3, 3, 1, double(6.3f), true, false}},
        {"brief results", screen<BriefScanResultsScreen, ScanResultsPhase>(), false, {true, 0.0, 0, 1, 1, 1.0, false, false}},
        {"estimation, content still loading", screen<IndeterminateScanningProgressScreen, ScanningProgressPhase>(), true,
         {false, 0.0, 1, 1, 2, 0.82, true, false}},
        {"cleaning", screen<CleaningProgressScreen, CleaningProgressPhase>(), false, {true, 0.0, 1, 1, 6, double(0.9f), true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the screen, so that both are in place when the circle is checked. In the
        // estimation row the content is still loading, and that is the one row where the circle
        // does not animate.
        presenter->set("preparingContent", c.preparing);
        presenter->set("presentedScreen", c.screen);
        // Nothing but the property was set, without a hand-over, so the controller must be
        // observing the frontend's presentedScreen.
        EXPECT_EQ(vc->currentScreen(), c.screen);
        expectCircle(circle, c.shows);
    }
    // The frontend still has its cleaning screen at this point. Returning to the placeholders
    // shows that the circle lets go of the old values and does not keep the last ones.
    vc->setPresentationFrontend(nullptr);
    SCOPED_TRACE("the frontend taken away");
    expectCircle(circle, {true, 0.0, 0, 0, 1, 1.0, true, true});
}

TEST_F(DetectionViewTest, TheClosingTurnsOfEstimationAndScanningReachTheScanProgressControllerOnly) {
    make();
    auto& circle = *vc->circleBackgroundView();
    // There is no window or layout in this test, so the circle is given a size by hand.
    circle.resize(1000, 700);
    // Walks through the types in the order of a real scan. Only the two finishing types have a
    // closing turn to report; cleanup complete is included to show that it adds nothing.
    for (const std::int64_t type : {QNMainCircleProgressTypeEstimation, QNMainCircleProgressTypeEstimationFinishing, QNMainCircleProgressTypeScanning,
                                    QNMainCircleProgressTypeScanningFinishing, QNMainCircleProgressTypeCleanupComplete}) {
        vc->setMainCircleProgressType(type);
        // Three seconds per type, so that each closing turn ends before the next type replaces it.
        advanceInFrames(t, 3.0);
    }
    EXPECT_EQ(phase(Slot::scanProgress).closings, (std::vector<std::string>{"estimation", "scanning"}));
    for (const auto& [slot, controller] : phases) {
        if (slot != Slot::scanProgress) EXPECT_TRUE(controller->closings.empty()) << QNPlaceholderPhaseViewController::slotName(slot).toStdString();
    }
}

TEST_F(DetectionViewTest, TheDiagramShowsTheFrontendsStatisticsAndItsClicksReachTheBriefResults) {
    make();
    auto statistician = std::make_shared<DuplicatesStatistician>();
    for (auto [criterion, size] : {std::pair{FilteringCriterion::images, 3000}, std::pair{FilteringCriterion::audio, 2000}}) {
        statistician->addStatistics(std::make_shared<DuplicatesStatistics>(std::make_shared<FilteringCriterionBox>(criterion), size, 1, 0, 0));
    }
    // Set before the frontend is attached, so the diagram has to pick up the statistics that are
    // already there and not only later changes.
    presenter->set("diagramStatistician", DuplicatesStatisticianPtr(statistician));
    vc->setPresentationFrontend(presenter);
    presenter->set("presentedScreen", screen<BriefScanResultsScreen, ScanResultsPhase>());
    auto& circle = *vc->circleBackgroundView();
    ASSERT_EQ(circle.diagramAccessibilityItems().size(), 2u) << "the frontend's statistics reach the diagram";
    // Clicks by item index, without mouse coordinates. The item with index 1 must lead to the
    // segment with index 1.
    circle.accessibilitySimulateClickForDiagramItemWithIndex(1);
    const auto& selected = phase(Slot::briefScanResults).selected;
    ASSERT_EQ(selected.size(), 1u);
    // Both sides are shared pointers, so this asks for the very same segment object, not merely
    // one with equal values.
    EXPECT_EQ(selected.front(), circle.diagramLayer()->dataDescriptor().segments()[1]);
    for (const auto& [slot, controller] : phases) {
        if (slot != Slot::briefScanResults) EXPECT_TRUE(controller->selected.empty());
    }
}

// --- phase controllers and the layout configuration

TEST_F(DetectionViewTest, NinePhaseControllersAreMadeOnceWithTheConfigurationAndEightTakePartInTheHandOver) {
    make();
    EXPECT_TRUE(phases.empty()) << "nothing is made before it is needed";
    // Asking for one controller makes that one and no other, and asking again returns it without
    // calling the factory a second time.
    QNBasePhaseViewController* brief = vc->briefScanResultsViewController();
    EXPECT_EQ(phases.size(), 1u);
    EXPECT_EQ(vc->briefScanResultsViewController(), brief) << "made once";
    vc->view();
    EXPECT_EQ(phases.size(), 9u) << "loading the view makes them all";
    // The ninth, addMoreScanLocations, is left out on purpose: it is made and configured like the
    // rest but is not asked whether it is ready. The comparison below also fixes the order of the
    // eight.
    const std::vector<Slot> order{Slot::loadingState,  Slot::addScanLocations,    Slot::scanProgress,  Slot::briefScanResults,
                                  Slot::noScanResults, Slot::detailedScanResults, Slot::cleanProgress, Slot::cleanResults};
    std::vector<QNBasePhaseViewController*> expected;
    for (const Slot slot : order) expected.push_back(phases.at(slot));
    EXPECT_EQ(vc->allPhaseViewController(), expected);
    for (const auto& [slot, controller] : phases) {
        EXPECT_EQ(controller->layoutConfiguration(), QNDuplicatesDetectionViewLayoutConfiguration::normal());
        // As a QObject parent, the window's controller deletes these together with itself, which
        // is why the tests never delete them.
        EXPECT_EQ(controller->parent(), vc.get()) << "owned by the window's controller";
    }
}

TEST_F(DetectionViewTest, TheLanguagesConfigurationPlacesTheCircleAndReachesEveryPhaseController) {
    struct Case {
        const char* language;
        double multiplier;
    };
    // German and Brazilian Portuguese place the circle at 0.5, Russian at 0.6. The made-up code xx
    // shows that an unknown language gets 0.6 as well and not an error.
    for (const Case& c : {Case{"de", 0.5}, Case{"pt-BR", 0.5}, Case{"ru", 0.6}, Case{"xx", 0.6}}) {
        SCOPED_TRACE(c.language);
        // The old pointers would belong to the controller of the previous language, which the next
        // make() destroys.
        phases.clear();
        const auto configuration = QNDuplicatesDetectionViewLayoutConfiguration::forLocalization(QString::fromLatin1(c.language));
        make(configuration);
        EXPECT_DOUBLE_EQ(vc->circleBackgroundView()->mainCircleXCenterMultiplier(), c.multiplier);
        EXPECT_EQ(vc->layoutConfiguration(), configuration);
        // Nine exist without a call to view() in this test, so reading from the controller above
        // has already loaded the view.
        ASSERT_EQ(phases.size(), 9u);
        for (const auto& [slot, controller] : phases) EXPECT_EQ(controller->layoutConfiguration(), configuration);
    }
}

// --- the hand-over

TEST_F(DetectionViewTest, TheFrontendIsReadyOnlyWhenAllEightAnsweredEachCountedOnce) {
    make();
    vc->view();
    // Loading the view made all nine controllers, so every one can be told to hold its answer
    // before the suggestion goes out.
    for (auto& [slot, controller] : phases) controller->holdsReady = true;
    int ready = 0;
    vc->suggestPresentedScreen(screen<BriefScanResultsScreen, ScanResultsPhase>(), [&ready] { ++ready; });
    EXPECT_EQ(phase(Slot::addMoreScanLocations).asked, 0) << "the add-more controller is not part of it";
    const auto all = vc->allPhaseViewController();
    // The cast holds because the fixture's factory makes nothing but TestPhaseController.
    auto& first = *static_cast<TestPhaseController*>(all.front());
    ASSERT_EQ(first.held.size(), 1u);
    // Eight is exactly the number of answers needed. Code that merely counted calls would report
    // ready here; it has to count controllers.
    for (int i = 0; i < 8; ++i) first.held.front()();  // one controller answering eight times
    t.settle();
    EXPECT_EQ(ready, 0) << "a second call of the same ready block does not count";
    // Covers indexes 1 to 6. With the first already answered that makes seven of eight, and the
    // last is kept back for the steps below.
    for (std::size_t i = 1; i + 1 < all.size(); ++i) {
        auto& controller = *static_cast<TestPhaseController*>(all[i]);
        ASSERT_EQ(controller.held.size(), 1u);
        controller.held.front()();
    }
    t.settle();
    EXPECT_EQ(ready, 0) << "the last one has not answered";
    static_cast<TestPhaseController*>(all.back())->held.front()();
    // Checked before settling: the last answer must not call the frontend from inside the phase
    // controller's own call, only in a turn of its own.
    EXPECT_EQ(ready, 0) << "the frontend hears it in a later turn";
    t.settle();
    EXPECT_EQ(ready, 1);
    // A repeat after the report must not report again, so the count stays at 1.
    static_cast<TestPhaseController*>(all.back())->held.front()();
    t.settle();
    EXPECT_EQ(ready, 1);
}

TEST_F(DetectionViewTest, AReadyBlockOfAControllerThatHasGoneLetsNothingIn) {
    make();
    vc->view();
    for (auto& [slot, controller] : phases) controller->holdsReady = true;
    int ready = 0;
    vc->suggestPresentedScreen(screen<BriefScanResultsScreen, ScanResultsPhase>(), [&ready] { ++ready; });
    // The blocks are copied out first, because the lists that hold them are destroyed together
    // with the phase controllers.
    std::vector<std::function<void()>> blocks;
    for (auto* controller : vc->allPhaseViewController()) blocks.push_back(static_cast<TestPhaseController*>(controller)->held.front());
    // From here on each block refers to a controller that no longer exists. Calling it must
    // neither touch that object nor let the frontend continue, and the settle afterwards catches
    // anything queued.
    vc.reset();
    phases.clear();
    for (auto& block : blocks) block();
    t.settle();
    EXPECT_EQ(ready, 0);
}

TEST_F(DetectionViewTest, SuggestingTheNextScreenShowsTheCurrentScreensClosingTurn) {
    make();
    vc->setPresentationFrontend(presenter);
    presenter->set("presentedScreen", screen<IndeterminateScanningProgressScreen, ScanningProgressPhase>());
    EXPECT_EQ(vc->circleBackgroundView()->mainCircleProgressType(), QNMainCircleProgressTypeEstimation);
    // The circle changes during the suggestion, before any hand-over. This gives the closing turn
    // of the estimation its time while the phase controllers prepare for the next screen.
    vc->suggestPresentedScreen(screen<DeterminateScanningProgressScreen, ScanningProgressPhase>(), [] {});
    EXPECT_EQ(vc->mainCircleProgressType(), QNMainCircleProgressTypeEstimationFinishing);
    EXPECT_EQ(vc->circleBackgroundView()->mainCircleProgressType(), QNMainCircleProgressTypeEstimationFinishing);
}

TEST_F(DetectionViewTest, AfterTheChangeEveryPhaseControllerReadsThePresentedScreenAgain) {
    auto loading = std::make_shared<LoadingStatePhase>(phaseSpec(), *frontend);
    // Assigned before the controller and its view exist, so the phase is already there when the
    // loading controller first looks for it.
    presenter->loadingStatePhase = loading;
    makeInWindow();
    auto& controller = phase(Slot::loadingState);
    ASSERT_EQ(controller.currentPhase(), loading);
    const ScreenPtr next = loading->loadingScreen();
    vc->suggestPresentedScreen(next, [] {});
    t.settle();
    presenter->presented = next;  // the frontend has taken it, and tells its observers after the call below
    // The assignment above is to a plain field and tells no observers. The old value is still read
    // here, so the correct one below can only come from the call in between.
    EXPECT_EQ(controller.currentScreen(), nullptr);
    vc->didChangePresentedScreen(nullptr, next);
    EXPECT_EQ(controller.currentScreen(), next);
    auto* title = window.findChild<QLabel*>(QStringLiteral("loadingState.title"));
    ASSERT_NE(title, nullptr);
    // This screen comes from a real phase, so the title shows the screen's name; screens with an
    // empty phase show the name of the slot.
    EXPECT_EQ(title->text().toStdString(), next->name()) << "the placeholder names its screen";
}

TEST_F(DetectionViewTest, EachTransitionPlaysItsOwnSoundAndTheStartSoundOnlyWhenAllowed) {
    using Make = std::function<ScreenPtr(DetectionViewTest&)>;
    // The screens are written as functions because each case builds new ones from the fixture it
    // is given. An empty pointer stands for having had no screen before.
    auto none = [](DetectionViewTest&) { return ScreenPtr(); };
    auto loading = [](DetectionViewTest& f) { return f.screen<LoadingStateScreen, LoadingStatePhase>(); };
    auto noLocations = [](DetectionViewTest& f) { return f.screen<NoneLocationsSelectionScreen, LocationsSelectionPhase>(); };
    auto someLocations = [](DetectionViewTest& f) { return f.screen<SomeLocationsSelectionScreen, LocationsSelectionPhase>(); };
    auto estimation = [](DetectionViewTest& f) { return f.screen<IndeterminateScanningProgressScreen, ScanningProgressPhase>(); };
    auto scanning = [](DetectionViewTest& f) { return f.screen<DeterminateScanningProgressScreen, ScanningProgressPhase>(); };
    auto brief = [](DetectionViewTest& f) { return f.screen<BriefScanResultsScreen, ScanResultsPhase>(); };
    auto nothing = [](DetectionViewTest& f) { return f.screen<NoDuplicatesFoundScreen, ScanResultsPhase>(); };
    auto detailed = [](DetectionViewTest& f) { return f.screen<DetailedManualScanResultsScreen, ScanResultsPhase>(); };
    auto cleaning = [](DetectionViewTest& f) { return f.screen<CleaningProgressScreen, CleaningProgressPhase>(); };
    auto cleaned = [](DetectionViewTest& f) { return f.screen<DetailedManualCleanResultsScreen, CleanResultsPhase>(); };
    struct Case {
        const char* name;
        Make from, to;
        bool allowsStart;
        std::vector<Sound> played;
    };
    // Leaving a scan plays its sound for brief results and for nothing found, but not for detailed
    // results. The start sound needs three things together: no previous screen, the no-locations
    // screen and permission from the application.
    const std::vector<Case> cases{
        {"scanning to brief results", scanning, brief, true, {Sound::scanComplete}},
        {"estimation to nothing found", estimation, nothing, true, {Sound::scanComplete}},
        {"scanning to detailed results", scanning, detailed, true, {}},
        {"cleaning to clean results", cleaning, cleaned, true, {Sound::cleanComplete}},
        {"detailed results to clean results", detailed, cleaned, true, {Sound::cleanComplete}},
        {"brief to detailed results", brief, detailed, true, {}},
        {"first screen, no locations, start allowed", none, noLocations, true, {Sound::start}},
        {"first screen, no locations, start not allowed", none, noLocations, false, {}},
        {"first screen, some locations", none, someLocations, true, {}},
        {"loading to no locations", loading, noLocations, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phases.clear();
        // The recorder is shared by all the cases, so it is emptied before each one; otherwise
        // earlier sounds would count again.
        sounds->played.clear();
        application->allowsStartSound = c.allowsStart;
        make();
        // Called directly, with no frontend set and no suggestion before it: the two screens
        // passed in are enough to decide on the sound.
        vc->didChangePresentedScreen(c.from(*this), c.to(*this));
        EXPECT_EQ(sounds->played, c.played);
    }
}

TEST_F(DetectionViewTest, LeavingTheLoadingScreenReportsTheLaunchOnceAfterTheCirclesAnimationLength) {
    makeInWindow();
    const double length = QNCircleBackgroundView::defaultAnimationsLength();
    // Makes sure the 0.02 second margins below are small beside the length itself. With a very
    // short animation the check before the end would prove little.
    ASSERT_GT(length, 0.1);
    handOver(screen<LoadingStateScreen, LoadingStatePhase>());
    // Taken after the loading screen and before the locations screen, because the launch is timed
    // from the moment loading is left.
    const double start = t.animator->now();
    handOver(screen<SomeLocationsSelectionScreen, LocationsSelectionPhase>());
    // The margins bracket the moment: 0.02 seconds before the end there is no report, 0.02 after
    // it there is exactly one.
    t.advanceTo(start, length - 0.02);
    EXPECT_EQ(application->launchReports, 0);
    t.advanceTo(start, length + 0.02);
    EXPECT_EQ(application->launchReports, 1);
    // A later restore: loading again, then the locations again.
    handOver(screen<LoadingStateScreen, LoadingStatePhase>());
    handOver(screen<NoneLocationsSelectionScreen, LocationsSelectionPhase>());
    // Three lengths are ample for a second report to arrive if leaving the loading screen again
    // had started one.
    t.advance(3 * length);
    EXPECT_EQ(application->launchReports, 1) << "no second report in the same window";
    EXPECT_EQ(application->startSoundQuestions, 0) << "only a first screen plays the start sound";
}

TEST_F(DetectionViewTest, AFirstNoLocationsScreenReportsTheLaunchWhenTheCirclesAppearanceEnds) {
    makeInWindow();
    const ScreenPtr first = screen<NoneLocationsSelectionScreen, LocationsSelectionPhase>();
    // Same order as handOver(), the controller before the observers, but without the suggestion,
    // because nothing was shown before that could close.
    vc->didChangePresentedScreen(nullptr, first);
    presenter->set("presentedScreen", first);
    const auto* appearance = vc->circleBackgroundView()->mainCircleLayer()->animation("transformAnimation");
    ASSERT_NE(appearance, nullptr) << "the circle shrinks into place";
    // Read straight away, since the pointer belongs to an animation that the layer may drop once
    // it has ended. Using the animation's own duration keeps the test right if that length
    // changes.
    const double length = appearance->activeDuration();
    advanceInFrames(t, length * 0.5);
    EXPECT_EQ(application->launchReports, 0) << "still appearing";
    // The two steps together come to the full length plus 0.05, so the report must fall in the
    // second half.
    advanceInFrames(t, length * 0.5 + 0.05);
    EXPECT_EQ(application->launchReports, 1);
    // The same screen kind once more, as a later start over would show it.
    vc->didChangePresentedScreen(nullptr, screen<NoneLocationsSelectionScreen, LocationsSelectionPhase>());
    advanceInFrames(t, length + 0.05);
    EXPECT_EQ(application->launchReports, 1);
}

// --- embedding

TEST_F(DetectionViewTest, TheOldPhaseViewStaysUntilItsDismissalEndsAndTheNewOneLiesAbove) {
    makeInWindow();
    QWidget* container = vc->currentPhaseContainerView();
    handOver(screen<LoadingStateScreen, LoadingStatePhase>());
    // Gives the first view time to finish appearing, so that the transition seen below is its
    // dismissal alone.
    advanceInFrames(t, 0.5);
    QWidget* loading = viewOf(Slot::loadingState);
    ASSERT_EQ(loading->parentWidget(), container);
    EXPECT_EQ(vc->childViewControllers(), (std::vector<QNViewController*>{phases.at(Slot::loadingState)}));

    // Uses handOver() and not show(), which would run the clock past the dismissal and hide the
    // state in between.
    handOver(screen<NoneLocationsSelectionScreen, LocationsSelectionPhase>());
    QWidget* locations = viewOf(Slot::addScanLocations);
    EXPECT_EQ(locations->parentWidget(), container);
    EXPECT_EQ(loading->parentWidget(), container) << "the old view stays while it is dismissed";
    const auto stack = container->children();
    // Among sibling widgets a later child is drawn above an earlier one, so the index in
    // children() gives the stacking order.
    EXPECT_GT(stack.indexOf(locations), stack.indexOf(loading)) << "the new view lies above";
    EXPECT_EQ(vc->shownViewController(), phases.at(Slot::addScanLocations));
    EXPECT_EQ(vc->embeddedViewController(), phases.at(Slot::addScanLocations));
    advanceInFrames(t, QNBasePhaseViewController::kTransitionDuration * 0.5);
    EXPECT_EQ(loading->parentWidget(), container);

    // Together with the half before it, this makes one and a half transition lengths, which is
    // safely past the end of the dismissal.
    advanceInFrames(t, QNBasePhaseViewController::kTransitionDuration);
    EXPECT_NE(loading->parentWidget(), container) << "gone once its dismissal completed";
    EXPECT_EQ(vc->childViewControllers(), (std::vector<QNViewController*>{phases.at(Slot::addScanLocations)}));
    // Only the view leaves the container. The controller object stays with its parent and is used
    // again, so a phase controller must be able to be shown more than once.
    EXPECT_EQ(phases.at(Slot::loadingState)->parent(), vc.get()) << "kept for the next time";
    EXPECT_EQ(locations->geometry(), container->rect()) << "pinned to the container's edges";
}

TEST_F(DetectionViewTest, AScreenWhoseControllerIsAlreadyShownChangesNothingInTheContainer) {
    makeInWindow();
    show(screen<DetailedManualScanResultsScreen, ScanResultsPhase>());
    QWidget* container = vc->currentPhaseContainerView();
    QWidget* shown = viewOf(Slot::detailedScanResults);
    const auto before = container->children();
    // Created after the first show, so it counts only signals from the second one.
    QSignalSpy embedded(vc.get(), &Controller::embeddedViewControllerChanged);
    // A different kind of screen served by the same controller. The decision must rest on the
    // controller, not on the screen, or the view would be dismissed in favour of itself.
    show(screen<DetailedDMReviewScanResultsScreen, ScanResultsPhase>());
    EXPECT_EQ(embedded.count(), 0);
    EXPECT_EQ(container->children(), before);
    EXPECT_EQ(shown->parentWidget(), container);
    EXPECT_FALSE(phase(Slot::detailedScanResults).hasPendingDismissal());
    EXPECT_EQ(vc->childViewControllers(), (std::vector<QNViewController*>{phases.at(Slot::detailedScanResults)}));
}

TEST_F(DetectionViewTest, ComingBackBeforeTheDismissalEndedKeepsTheViewEmbedded) {
    makeInWindow();
    show(screen<LoadingStateScreen, LoadingStatePhase>());
    // Only the hand-over, so the loading view is still being dismissed when its screen returns on
    // the next line.
    handOver(screen<NoneLocationsSelectionScreen, LocationsSelectionPhase>());
    show(screen<LoadingStateScreen, LoadingStatePhase>());
    QWidget* container = vc->currentPhaseContainerView();
    // A full second has passed, so the first dismissal's end time is long over. Its completion
    // must not remove a view that has been embedded again in the meantime.
    EXPECT_EQ(viewOf(Slot::loadingState)->parentWidget(), container);
    EXPECT_NE(viewOf(Slot::addScanLocations)->parentWidget(), container);
    EXPECT_EQ(vc->childViewControllers(), (std::vector<QNViewController*>{phases.at(Slot::loadingState)}));
}

TEST_F(DetectionViewTest, AControllerShownAgainAfterItsDismissalEndedIsDrawnAgain) {
    makeInWindow();
    show(screen<BriefScanResultsScreen, ScanResultsPhase>());
    show(screen<DetailedManualCleanResultsScreen, CleanResultsPhase>());
    // The precondition of this test: had the view never left, showing it again would not try the
    // path from a finished dismissal.
    ASSERT_NE(viewOf(Slot::briefScanResults)->parentWidget(), vc->currentPhaseContainerView()) << "its dismissal ended";
    show(screen<BriefScanResultsScreen, ScanResultsPhase>());
    QWidget* brief = viewOf(Slot::briefScanResults);
    EXPECT_EQ(brief->parentWidget(), vc->currentPhaseContainerView());
    EXPECT_TRUE(brief->isVisible());
    ASSERT_NE(phase(Slot::briefScanResults).transitionEffect(), nullptr);
    // Reads the value actually drawn. A dismissal ends with the view faded out, and if that state
    // stayed in the effect, the widget would count as visible and still not be seen.
    EXPECT_DOUBLE_EQ(phase(Slot::briefScanResults).transitionEffect()->motion().presentedView().number(layers::LayerProperty::Opacity), 1.0)
        << "faded in again, not left as the dismissal ended it";
}

TEST_F(DetectionViewTest, TheContainersSizeConstraintsGoOffAndOnTogether) {
    makeInWindow();
    QWidget* container = vc->currentPhaseContainerView();
    EXPECT_EQ(container->size(), QSize(Controller::kCurrentPhaseWidth, Controller::kCurrentPhaseHeight));
    vc->deactivateCurrentPhaseConstraints();
    // Without its size constraints the container fills the whole view; with them it returns to the
    // fixed size, centred.
    EXPECT_EQ(container->geometry(), vc->view()->rect());
    vc->activateCurrentPhaseConstraints();
    EXPECT_EQ(container->size(), QSize(Controller::kCurrentPhaseWidth, Controller::kCurrentPhaseHeight));
    EXPECT_EQ(container->geometry().center(), vc->view()->rect().center());
}

TEST_F(DetectionViewTest, TheCircleHidesAtOnceOrFadingOut) {
    makeInWindow();
    auto* circle = vc->circleBackgroundView();
    vc->setCircleBackgroundViewHidden(true, false);
    EXPECT_FALSE(circle->isVisible());
    vc->setCircleBackgroundViewHidden(false, false);
    EXPECT_TRUE(circle->isVisible());
    vc->setCircleBackgroundViewHidden(true, true);
    // The steps add up to 0.4 seconds: at 0.1 the circle is still visible, and by the end it is
    // hidden. The widget may only be hidden when the fade has finished, or there would be nothing
    // left to fade.
    advanceInFrames(t, 0.1);
    EXPECT_TRUE(circle->isVisible()) << "still fading";
    advanceInFrames(t, 0.3);
    EXPECT_FALSE(circle->isVisible());
    // The other way round, the widget has to be shown first, because a hidden one could not be
    // seen fading in.
    vc->setCircleBackgroundViewHidden(false, true);
    EXPECT_TRUE(circle->isVisible()) << "shown at once, fading in";
}

// --- the keyboard

TEST_F(DetectionViewTest, TabRunsThroughTheTopBarThenTheEmbeddedControllerAndBack) {
    makeInWindow();
    for (const ScreenPtr& next : {screen<NoneLocationsSelectionScreen, LocationsSelectionPhase>(), screen<BriefScanResultsScreen, ScanResultsPhase>(),
                                  screen<LoadingStateScreen, LoadingStatePhase>()}) {
        SCOPED_TRACE(next->name());
        show(next);
        auto& shown = *static_cast<TestPhaseController*>(vc->shownViewController());
        const std::vector<QWidget*> chain = testkit::tabChain(window);
        // The expected loop: the three controls of the bar, then the first and last key views of
        // the shown controller. Views of controllers that are not embedded must not turn up in it.
        const std::vector<QWidget*> loop{back, middle, search, shown.firstKeyView(), shown.lastKeyView()};
        ASSERT_GE(chain.size(), loop.size());
        const auto start = std::find(chain.begin(), chain.end(), back);
        ASSERT_NE(start, chain.end());
        // The chain is a ring and may be listed from any widget, so it is turned to begin at the
        // back button. For example, search, a, b, back, middle becomes back, middle, search, a, b.
        std::vector<QWidget*> fromBack(start, chain.end());
        fromBack.insert(fromBack.end(), chain.begin(), start);
        EXPECT_EQ(fromBack, loop) << testkit::describe(testkit::auditKeyboardAccess(window)).toStdString();
        EXPECT_EQ(vc->initialView(), shown.initialView());
        // The focus must follow the embedded view, as it would otherwise stay on a control of a
        // view that is being dismissed.
        EXPECT_EQ(window.focusWidget(), shown.initialView()) << "the focus moves to the embedded controller";
        EXPECT_TRUE(testkit::auditKeyboardAccess(window).empty()) << testkit::describe(testkit::auditKeyboardAccess(window)).toStdString();
    }
}

// --- the logo

TEST_F(DetectionViewTest, EachLogoVisibilityShowsItsImageOpacityPlaceAndTitle) {
    makeInWindow();
    struct Case {
        std::int64_t visibility;
        bool shown;
        bool title;
        const char* image;
        double opacity;
        double top;
    };
    // The rows run on one controller and depend on their order. Rows 0 and 7 repeat the image,
    // opacity and place that visibility 3 left behind, and the last row returns from there to 2.
    const std::vector<Case> cases{
        {1, true, false, "QuorinDarkLogo", 1.0, 5.0},
        {2, true, false, "QuorinDarkLogo", double(0.7f), 5.0},
        {3, true, true, "QuorinLogo", 1.0, 22.0},
        {0, false, false, "QuorinLogo", 1.0, 22.0},  // hidden: the rest as it was
        {7, false, false, "QuorinLogo", 1.0, 22.0},  // not a visibility: nothing changes
        {2, true, false, "QuorinDarkLogo", double(0.7f), 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visibility);
        vc->applyLogoViewVisibility(c.visibility);
        advanceInFrames(t, Controller::kLogoAnimationDuration + 0.05);
        EXPECT_EQ(vc->logoContainerView()->isVisible(), c.shown);
        // isVisible() is also false for a child of a hidden parent. In the two hidden rows this
        // therefore says nothing about the title's own setting.
        EXPECT_EQ(vc->logoTextField()->isVisible(), c.title);
        EXPECT_EQ(vc->logoView()->imageName().toStdString(), c.image);
        EXPECT_FALSE(vc->logoView()->image().isNull());
        EXPECT_TRUE(vc->logoView()->alternateImage() == vc->logoView()->image()) << "pressing shows no other image";
        // Fetched anew in each round, and it must be there in every state, because the opacity is
        // drawn through this effect and not by the logo itself.
        auto* fade = dynamic_cast<layers::WidgetAnimationEffect*>(vc->logoContainerView()->graphicsEffect());
        ASSERT_NE(fade, nullptr);
        EXPECT_DOUBLE_EQ(std::get<double>(*fade->motion().presentedValue("opacity")), c.opacity);
        EXPECT_EQ(vc->logoContainerView()->y(), int(c.top));
    }
    QTest::mousePress(vc->logoView(), Qt::LeftButton);
    EXPECT_TRUE(vc->logoView()->isDown());
    // The state while held down has to be checked before the release. The alternate image equals
    // the normal one, so the press leaves the picture as it is.
    EXPECT_TRUE(vc->logoView()->shownImage() == vc->logoView()->image());
    QTest::mouseRelease(vc->logoView(), Qt::LeftButton);
}

TEST(QNLogoButtonTests, ShowsItsAlternateImageOnlyWhileHeldDown) {
    QNLogoButton button;
    button.resize(120, 32);
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied), alternate(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    alternate.fill(Qt::blue);
    button.setImage(QStringLiteral("red"), image);
    EXPECT_TRUE(button.shownImage() == image);
    QTest::mousePress(&button, Qt::LeftButton);
    // With no alternate set, a press falls back to the normal image and does not draw an empty
    // button.
    EXPECT_TRUE(button.shownImage() == image) << "no alternate: the image";
    QTest::mouseRelease(&button, Qt::LeftButton);
    button.setAlternateImage(alternate);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(button.shownImage() == alternate);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_TRUE(button.shownImage() == image);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    // The hint follows the 8 × 8 image, not the 120 × 32 the button was resized to. Having no
    // focus policy also keeps the button out of the Tab loop.
    EXPECT_EQ(button.sizeHint(), QSize(8, 8));
}

TEST_F(DetectionViewTest, TheLogoMovesToItsPlaceOverAQuarterSecond) {
    makeInWindow();
    vc->applyLogoViewVisibility(QNLogoViewVisibilityVisible);
    // Lets the first appearance end, so the opacity starts from a full 1.0 when the dimming
    // begins.
    advanceInFrames(t, 0.5);
    vc->applyLogoViewVisibility(QNLogoViewVisibilityDimmed);
    advanceInFrames(t, Controller::kLogoAnimationDuration / 2);
    auto* fade = dynamic_cast<layers::WidgetAnimationEffect*>(vc->logoContainerView()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    // Halfway from 1.0 to 0.7, so only a value strictly between them proves that the change is
    // animated.
    const double halfway = std::get<double>(*fade->motion().presentedValue("opacity"));
    EXPECT_LT(halfway, 1.0);
    EXPECT_GT(halfway, double(0.7f));
    // Starts while the dimming is only half done, so a second change has to take over from a
    // running one.
    vc->applyLogoViewVisibility(QNLogoViewVisibilityWithTitle);
    advanceInFrames(t, Controller::kLogoAnimationDuration / 2);
    auto* move = dynamic_cast<layers::WidgetAnimationEffect*>(vc->logoContainerView()->graphicsEffect());
    ASSERT_NE(move, nullptr);
    const double offset = std::get<double>(*move->motion().presentedValue("position.y"));
    // The widget is already at its new top, and the effect draws it shifted back by what remains
    // of the way. That shift runs from 5 - 22 = -17 up to 0, so it must lie between the two here.
    EXPECT_LT(offset, 0.0) << "drawn above its new place, on its way down";
    EXPECT_GT(offset, 5.0 - 22.0);
    advanceInFrames(t, Controller::kLogoAnimationDuration);
    EXPECT_DOUBLE_EQ(std::get<double>(*move->motion().presentedValue("position.y")), 0.0);
}

TEST_F(DetectionViewTest, ThePresentedScreenDecidesTheLogo) {
    makeInWindow();
    // A plain hand-over is enough, as the visibility and the widget's state change with the
    // screen; only opacity and place take time.
    handOver(screen<DetailedManualScanResultsScreen, ScanResultsPhase>());
    EXPECT_EQ(vc->logoViewVisibility(), QNLogoViewVisibilityDimmed);
    EXPECT_TRUE(vc->logoContainerView()->isVisible());
    handOver(screen<LoadingStateScreen, LoadingStatePhase>());
    EXPECT_EQ(vc->logoViewVisibility(), QNLogoViewVisibilityHidden);
    EXPECT_FALSE(vc->logoContainerView()->isVisible());
}

// --- the achievements button

TEST_F(DetectionViewTest, TheAchievementsButtonFollowsTheUserFeaturesAndTheCleanResultsPromotion) {
    makeInWindow();
    auto* button = vc->achievementNotificationButton();
    EXPECT_TRUE(vc->achievementsButtonHidden()) << "no preferences";
    EXPECT_EQ(tzAccessibilityIdentifier(*button), QString::fromStdString(DuplicatesDetectionWorkflowModule::accessibility().achievementsButton()));
    auto mixed = MixedPreferences::make();
    presenter->set("preferencesProvider", std::shared_ptr<PreferencesProvider>(std::make_shared<scanresultstest::IgnoreListPreferences>(nullptr, mixed)));
    // The provider was set after the frontend had been attached. Taking the frontend away and
    // setting it again makes the controller read the preferences anew.
    vc->setPresentationFrontend(nullptr);
    vc->setPresentationFrontend(presenter);
    EXPECT_FALSE(vc->achievementsButtonHidden()) << "this edition shows achievements";
    EXPECT_TRUE(button->isVisible());

    auto promo = std::make_shared<PromoPhaseStandIn>();
    // The same object is set as the clean-results phase and as the current phase, which is how the
    // controller can tell that the clean results are on view.
    presenter->set("cleanResultsPhase", std::shared_ptr<kv::Object>(promo));
    presenter->set("currentPhase", std::shared_ptr<kv::Object>(promo));
    EXPECT_FALSE(vc->achievementsButtonHidden()) << "clean results without a promotion";
    // Each of the two promotion flags is tried alone: first this one, then, after it is cleared,
    // the other. Either is enough to hide the button, and both must be observed while the phase
    // stays the same.
    ASSERT_TRUE(promo->setValueForKey("hasQuorinPhotosPromo", kv::AnyValue(true)).ok());
    EXPECT_TRUE(vc->achievementsButtonHidden());
    EXPECT_FALSE(button->isVisible());
    ASSERT_TRUE(promo->setValueForKey("hasQuorinPhotosPromo", kv::AnyValue(false)).ok());
    ASSERT_TRUE(promo->setValueForKey("quorinPhotosPromoActive", kv::AnyValue(true)).ok());
    EXPECT_TRUE(vc->achievementsButtonHidden());
    // The promotion flag is still set on the phase object. The button comes back only because that
    // phase is no longer the current one.
    presenter->set("currentPhase", std::shared_ptr<kv::Object>());
    EXPECT_FALSE(vc->achievementsButtonHidden()) << "the promotion counts only on the clean results";
    EXPECT_TRUE(button->isVisible());
}

TEST_F(DetectionViewTest, TheAchievementsButtonTakesTheScreensAppearanceRegularWithoutOne) {
    makeInWindow();
    auto* button = vc->achievementNotificationButton();
    EXPECT_EQ(button->buttonAppearance(), QNAchievementButtonAppearanceRegular);
    handOver(screen<DetailedManualScanResultsScreen, ScanResultsPhase>());
    EXPECT_EQ(button->buttonAppearance(), QNAchievementButtonAppearanceLight);
    // Hands over to no screen at all, so the light appearance has to be given up and not kept from
    // the last screen.
    handOver(nullptr);
    EXPECT_EQ(button->buttonAppearance(), QNAchievementButtonAppearanceRegular);
}

// --- the window's two big buttons

// The router's actions with the kind of control that sent them.
class SenderListener final : public routertest::RecordingListener {
public:
    // The base class writes the remaining actions to the same log, so the overrides below differ
    // only in adding the sender. The log is not owned and has to outlive the listener.
    explicit SenderListener(std::vector<std::string>* log) : RecordingListener("window", log), log_(log) {}
    void startScan(Sender sender, Router&) override { log_->push_back("startScan from " + std::to_string(int(sender))); }
    void launchAddScanLocationsPanel(Sender sender, Router&) override { log_->push_back("addLocations from " + std::to_string(int(sender))); }

private:
    std::vector<std::string>* log_;
};

TEST_F(DetectionViewTest, TheBigButtonsPerformTheScreensActionsWithTheSendersKind) {
    make();
    std::vector<std::string> log;
    auto listener = std::make_shared<SenderListener>(&log);
    router->addListner(listener);
    router->setValidator(std::make_shared<routertest::SettableValidator>());
    // No frontend is set yet, so there is no screen to ask for an action, and the call has to end
    // without reaching the router.
    vc->performMainAction(RouterSenderInfo{RouterSenderInfo::Kind::menuItem});
    EXPECT_TRUE(log.empty()) << "no screen, nothing to perform";
    vc->setPresentationFrontend(presenter);
    presenter->set("presentedScreen", screen<NoneLocationsSelectionScreen, LocationsSelectionPhase>());
    vc->performMainAction(RouterSenderInfo{RouterSenderInfo::Kind::menuItem});
    vc->performSecondaryAction(RouterSenderInfo{RouterSenderInfo::Kind::control});
    vc->performMainAction(std::nullopt);
    // The number is the router's own sender kind: a menu item arrives as 2, a control as 1, and no
    // sender information as 0. On this screen the main action is to scan and the secondary one is
    // to add locations.
    EXPECT_EQ(log, (std::vector<std::string>{"startScan from 2", "addLocations from 1", "startScan from 0"}));
}

// --- undo, the frontend's delegate and the panels

TEST_F(DetectionViewTest, UndoGoesThroughTheFrontendsUndoManager) {
    make();
    EXPECT_FALSE(vc->canUndo());
    vc->undo();  // nothing to undo, no frontend: nothing happens
    undo::UndoManager manager;
    // Groups are opened and closed by hand here, because the test does not rely on event loop
    // turns to close one. The registration below has to stand between the begin and the end.
    manager.setGroupsByEvent(false);
    presenter->set("undoManager", &manager);
    vc->setPresentationFrontend(presenter);
    // The frontend's manager is used as it is, the same object, so whatever is registered there
    // can be undone from the window.
    EXPECT_EQ(vc->undoManager(), &manager);
    int undone = 0;
    manager.beginUndoGrouping();
    manager.registerUndo([&undone] { ++undone; });
    manager.endUndoGrouping();
    EXPECT_TRUE(vc->canUndo());
    vc->undo();
    EXPECT_EQ(undone, 1);
    // The single group has been used up; a controller that remembered its earlier answer would
    // still say yes.
    EXPECT_FALSE(vc->canUndo());
}

TEST_F(DetectionViewTest, TheFrontendHoldsTheControllerAsItsDelegateUntilEitherGoes) {
    makeFrontend(false);
    make();
    vc->setPresentationFrontend(presentation);
    EXPECT_EQ(presentation->delegate(), vc->frontendDelegate());
    vc->setPresentationFrontend(nullptr);
    // Detaching has to clear the frontend's delegate as well, since the frontend lives on and
    // would go on calling a controller that no longer serves it.
    EXPECT_EQ(presentation->delegate(), nullptr) << "the old frontend lets go";
    vc->setPresentationFrontend(presentation);
    EXPECT_EQ(presentation->delegate(), vc->frontendDelegate());
    // There are two queues to drain, the frontend fixture's and the clock's, so that no work is
    // waiting when the controller is destroyed.
    settle();
    t.settle();
    // Here the controller goes first while the frontend stays. The delegate must read as null
    // afterwards, without anyone having detached it.
    vc.reset();
    EXPECT_EQ(presentation->delegate(), nullptr);
}

TEST_F(DetectionViewTest, TheFrontendsPanelsAndPromptsReachThePanels) {
    makeFrontend(false);
    make();
    auto delegate = vc->frontendDelegate();
    auto& f = *presentation;
    // The callbacks are empty, which works because the recording panels never call them.
    delegate->launchAddScanLocationsPanel(RouterActionSender::button, {}, f);
    delegate->launchSuggestedSpacesPanel(RouterActionSender::menuItem, {}, f);
    delegate->launchExportSelectedDuplicatesPanel(RouterActionSender::button, {}, f);
    delegate->launchExportEquivalencesJSONPanel(RouterActionSender::button, {}, f);
    delegate->askForChangingCleaningOptionForVolumeURL(FileUrl(std::filesystem::path("/Volumes/NoTrash"), true), f, {});
    delegate->showSimilarsTip(f, {});
    delegate->reviewTrashed(f);
    delegate->putBackAll(f);
    delegate->didFinishClean(f, true);
    // One comparison covers all nine requests: each arrives once, in order and at its own method,
    // and the flag of the last one is passed on.
    EXPECT_EQ(panels->calls, (std::vector<std::string>{"add", "suggested", "export selected", "export groups", "ask", "tip", "review", "put back",
                                                       "finished with photos"}));
}

TEST_F(DetectionViewTest, UntilThePanelsAreBuiltEveryRequestIsAnsweredOnceAsCancelled) {
    makeFrontend(false);
    QNCancellingDuplicatesDetectionPanels cancelling;
    auto& f = *presentation;
    std::vector<std::string> answers;
    // Returns a callback that knows its own name, so one list can show which request was answered,
    // how, and with which source. The list is captured by reference and has to outlive the panels'
    // answers.
    auto locations = [&answers](const char* name) {
        return [&answers, name](std::optional<std::vector<FileUrl>> urls, const ScanLocationsSource& source) {
            // An empty optional means cancelled, and a list with no entries would count as
            // locations. The label comes from the source, which differs with the sender: the
            // button gives Click Plus, the menu item Scan Menu Item.
            answers.push_back(std::string(name) + (urls ? " with locations" : " cancelled") + " from " +
                              source.analyticsLabel());
        };
    };
    auto file = [&answers](const char* name) {
        return [&answers, name](std::optional<FileUrl> url) { answers.push_back(std::string(name) + (url ? " with a file" : " cancelled")); };
    };
    cancelling.launchAddScanLocationsPanel(RouterActionSender::button, locations("add"), f);
    cancelling.launchSuggestedSpacesPanel(RouterActionSender::menuItem, locations("suggested"), f);
    cancelling.launchExportSelectedDuplicatesPanel(RouterActionSender::button, file("export selected"), f);
    cancelling.launchExportEquivalencesJSONPanel(RouterActionSender::button, file("export groups"), f);
    // The answer has to be false when nobody was asked, because true would stand for removing the
    // files permanently.
    cancelling.askForChangingCleaningOptionForVolumeURL(FileUrl(std::filesystem::path("/Volumes/NoTrash"), true), f, [&answers](bool permanently) {
        answers.push_back(permanently ? "remove permanently" : "keep the files");
    });
    cancelling.showSimilarsTip(f, [&answers] { answers.push_back("tip closed"); });
    // These three take no callback and add nothing to the list, so nine requests lead to six
    // answers.
    cancelling.reviewTrashed(f);
    cancelling.putBackAll(f);
    cancelling.didFinishClean(f, true);
    EXPECT_EQ(answers, (std::vector<std::string>{"add cancelled from Click Plus", "suggested cancelled from Scan Menu Item", "export selected cancelled",
                                                 "export groups cancelled", "keep the files", "tip closed"}));
}

// --- pictures

// QWidget::render draws a widget whose graphics effect passes its source through unchanged at twice
// the widget's offset (the window itself paints it in place): such effects are switched off for
// the picture, the ones that fade, move or scale stay on.
QImage picture(QWidget& window, double pixelRatio) {
    std::vector<QGraphicsEffect*> idle;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        auto* effect = dynamic_cast<layers::WidgetAnimationEffect*>(w->graphicsEffect());
        // Effects that are already off are skipped. Otherwise the second loop below would switch
        // on something that had been off before the picture.
        if (!effect || !effect->isEnabled()) continue;
        const auto shown = effect->motion().presentedView();
        // An effect counts as unchanged only if all three hold: full opacity, no offset and the
        // identity transform. A view that is still fading or moving keeps its effect and is drawn
        // as it looks at that moment.
        const bool passesThrough = shown.number(layers::LayerProperty::Opacity) >= 1 && shown.get<QPointF>(layers::LayerProperty::Position).isNull() &&
                                   shown.get<layers::Transform3D>(layers::LayerProperty::Transform) == layers::Transform3D();
        if (passesThrough) idle.push_back(effect);
    }
    for (auto* effect : idle) effect->setEnabled(false);
    QImage shot = testkit::renderWidget(window, pixelRatio);
    // Restores the effects, since the test goes on using the same window for further transitions
    // and pictures.
    for (auto* effect : idle) effect->setEnabled(true);
    return shot;
}

void saveGallery(QWidget& window, const QString& name) {
    // The picture is drawn again for each pixel ratio and not scaled up, so the larger one shows
    // real detail.
    testkit::saveScreenshot(picture(window, 1), name + QStringLiteral("@1x"));
    testkit::saveScreenshot(picture(window, 2), name + QStringLiteral("@2x"));
}

TEST_F(DetectionViewTest, EveryScreenKindWithItsPlaceholderAndTheLogoStates) {
    makeInWindow();
    struct Shot {
        const char* name;
        ScreenPtr screen;
        Slot slot;
    };
    // The shots run in this order in one window, so each is taken after a true transition from the
    // one before. Estimation and scanning share a slot, which also covers a change of screen
    // without a change of view.
    const std::vector<Shot> shots{
        {"loading", screen<LoadingStateScreen, LoadingStatePhase>(), Slot::loadingState},
        {"no-locations", screen<NoneLocationsSelectionScreen, LocationsSelectionPhase>(), Slot::addScanLocations},
        {"some-locations", screen<SomeLocationsSelectionScreen, LocationsSelectionPhase>(), Slot::addMoreScanLocations},
        {"estimation", screen<IndeterminateScanningProgressScreen, ScanningProgressPhase>(), Slot::scanProgress},
        {"scanning", screen<DeterminateScanningProgressScreen, ScanningProgressPhase>(), Slot::scanProgress},
        {"nothing-found", screen<NoDuplicatesFoundScreen, ScanResultsPhase>(), Slot::noScanResults},
        {"brief-results", screen<BriefScanResultsScreen, ScanResultsPhase>(), Slot::briefScanResults},
        {"detailed-results", screen<DetailedManualScanResultsScreen, ScanResultsPhase>(), Slot::detailedScanResults},
        {"cleaning", screen<CleaningProgressScreen, CleaningProgressPhase>(), Slot::cleanProgress},
        {"clean-results", screen<DetailedManualCleanResultsScreen, CleanResultsPhase>(), Slot::cleanResults},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        handOver(s.screen);
        // Longer than the transitions, so that the old view is gone and the new one fully drawn
        // before the picture is taken.
        advanceInFrames(t, 1.5);
        EXPECT_EQ(vc->shownViewController(), phases.at(s.slot));
        const QImage shot = picture(window, 1);
        // The placeholder of the screen's slot is the one on view (a screen without a phase of its
        // own shows the slot's name).
        const QString slot = QNPlaceholderPhaseViewController::slotName(s.slot);
        auto* title = window.findChild<QLabel*>(slot + QStringLiteral(".title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), slot);
        EXPECT_TRUE(title->isVisible());
        // Its title is drawn where it lies.
        const QRect titleBox(title->mapTo(&window, QPoint(0, 0)), title->size());
        int inked = 0;
        // Counts dark pixels along the middle row of the title. Text crosses that row many times,
        // so more than 10 dark ones mean that it was really drawn and not only laid out.
        for (int x = titleBox.left(); x <= titleBox.right(); ++x) inked += shot.pixelColor(x, titleBox.center().y()).lightness() < 100;
        EXPECT_GT(inked, 10);
        saveGallery(window, QStringLiteral("detection-%1").arg(QLatin1String(s.name)));
    }
    // The brief results stay on view while the logo is set by hand below, so the pictures differ
    // only in the logo.
    handOver(screen<BriefScanResultsScreen, ScanResultsPhase>());
    for (const std::int64_t visibility : {QNLogoViewVisibilityVisible, QNLogoViewVisibilityDimmed, QNLogoViewVisibilityWithTitle}) {
        vc->applyLogoViewVisibility(visibility);
        advanceInFrames(t, 0.5);
        const QImage shot = picture(window, 1);
        // The logo's geometry is relative to its container and the container's position to the
        // view, so both positions are added to get window coordinates.
        const QRect logo = vc->logoView()->geometry().translated(vc->logoContainerView()->pos() + vc->view()->pos());
        // Some of the logo's pixels differ from the backdrop around it.
        int inked = 0;
        for (int x = logo.left(); x <= logo.right(); x += 2) {
            // The pixel 20 to the left of the logo, on the same row, stands for the backdrop. The
            // comparison needs no fixed colour and so works for the dark, the dimmed and the
            // titled logo alike.
            if (shot.pixelColor(x, logo.center().y()) != shot.pixelColor(logo.left() - 20, logo.center().y())) ++inked;
        }
        EXPECT_GT(inked, 0) << visibility;
        saveGallery(window, QStringLiteral("detection-logo-%1").arg(visibility));
    }
}

}  // namespace detection_view_test
}  // namespace quorin
