// The base of the detection window's phase controllers: which screen it follows, the layout lines it
// places by the configuration, and its presentation and dismissal read on a virtual clock.

#include "app/Sources/DuplicatesDetection/ViewControllers/QNBasePhaseViewController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LoadingStatePhase.h"
#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "platform/kv/Object.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin {
namespace {

using Controller = QNBasePhaseViewController;

// The standard ease curve (0.25, 0.1, 0.25, 1.0) halfway through.
constexpr double kEaseAtHalf = 0.8024033877399112;

// Just what the controller reads of a frontend.
class FrontendStandIn final : public kv::Object {
public:
    // Built once and shared by the instances. The keys are the names under which the controller
    // finds the presented screen and the preferences, so they must match what it asks for.
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<FrontendStandIn>()
                                  .stored("presentedScreen", &FrontendStandIn::presented)
                                  .stored("preferencesProvider", &FrontendStandIn::preferencesProvider)
                                  .build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }
    // Sets the screen by its key and not by assignment, as a frontend would. A failing ASSERT
    // leaves this helper alone; the calling test goes on.
    void present(Controller::ScreenPtr screen) { ASSERT_TRUE(setValueForKey("presentedScreen", kv::AnyValue(std::move(screen))).ok()); }

    Controller::ScreenPtr presented;
    std::shared_ptr<PreferencesProvider> preferencesProvider;
};

// Fills in the hooks of the base with plain fields that a test sets, and writes both the hooks and
// the signals to one log, so their relative order can be checked. The log is borrowed and must
// outlive the controller.
class PhaseController final : public Controller {
public:
    PhaseController(std::shared_ptr<layers::Animator> animator, std::vector<std::string>* log) : Controller(std::move(animator)), log_(log) {
        connect(this, &Controller::currentPhaseChanged, this, [this] { log_->push_back("phase changed"); });
        connect(this, &Controller::currentScreenChanged, this, [this] { log_->push_back("screen changed"); });
    }

    // Handed to the base when it asks for the frontend's phase, whatever the frontend is, so tests
    // set it before they call setPresentationFrontend.
    PhasePtr phase;
    std::int64_t transitionType = 1;
    QNPhaseLayoutGuides guides;

protected:
    PhasePtr phaseFromPresentationFrontend(const FrontendPtr&) override { return phase; }
    std::int64_t transitionTypeForPresentation(bool, QNBasePhaseViewController*) override { return transitionType; }
    void willChangeCurrentScreen(const ScreenPtr& from, const ScreenPtr& to) override { log_->push_back("will " + describe(from, to)); }
    void didChangeCurrentScreen(const ScreenPtr& from, const ScreenPtr& to) override { log_->push_back("did " + describe(from, to)); }
    QNPhaseLayoutGuides interfaceLayoutGuides() const override { return guides; }

private:
    std::string describe(const ScreenPtr& from, const ScreenPtr& to) const {
        // Names a screen by its relation to the phase: none for null, own for the phase's first
        // screen, other for the rest. A foreign screen passed through by mistake would read as
        // other in the log instead of none.
        auto name = [this](const ScreenPtr& s) -> std::string {
            if (!s) return "none";
            return phase && s == phase->screens().front() ? "own" : "other";
        };
        return name(from) + " -> " + name(to);
    }
    std::vector<std::string>* log_;
};

struct PhaseControllerTest : phasetest::PhaseFixture {
    static void SetUpTestSuite() { app::setProcessIdentity(); }

    // A loaded controller of a 200 × 100 view; the layer work it queues runs when the test settles.
    std::unique_ptr<PhaseController> makeController() {
        auto controller = std::make_unique<PhaseController>(t.animator, &log);
        // The call to view() loads the view, so tests about loading or about the layout before it
        // construct the controller themselves.
        controller->view()->resize(200, 100);
        return controller;
    }
    // Reads the presentation values, that is what is drawn at the current time of the clock, and
    // not the model's, which already hold the end. The effect does not exist until a transition
    // has been asked for, so call it after one.
    double shown(Controller& controller, const char* keyPath) {
        return controller.transitionEffect()->motion().presentation()->number(keyPath);
    }

    layers::fixtures::LayerTestClock t;
    std::vector<std::string> log;
    std::shared_ptr<LoadingStatePhase> own = std::make_shared<LoadingStatePhase>(phaseSpec(), *frontend);
    // A second phase of the same kind, whose loading screen is a different object. It serves as a
    // screen the controller must not take for its own.
    std::shared_ptr<LoadingStatePhase> other = std::make_shared<LoadingStatePhase>(phaseSpec(), *frontend);
    std::shared_ptr<FrontendStandIn> presenter = std::make_shared<FrontendStandIn>();
};

TEST_F(PhaseControllerTest, FollowsThePresentedScreenOfItsPhaseAndTellsOnlyChanges) {
    auto controller = makeController();
    controller->phase = own;
    presenter->present(own->loadingScreen());
    // The phase and the presented screen are in place beforehand, so this one call sets off the
    // whole sequence: the hook before the change, the screen signal, the hook after it, and the
    // phase signal last.
    controller->setPresentationFrontend(presenter);
    EXPECT_EQ(controller->currentPhase(), own);
    EXPECT_EQ(controller->currentScreen(), own->loadingScreen());
    EXPECT_EQ(log, (std::vector<std::string>{"will none -> own", "screen changed", "did none -> own", "phase changed"}));

    log.clear();
    controller->setPresentationFrontend(presenter);
    controller->updateCurrentScreen();
    EXPECT_TRUE(log.empty()) << "the same frontend and screen again";

    presenter->present(other->loadingScreen());
    controller->updateCurrentScreen();
    // The phase stays the same while its screen goes, so the log holds the three screen entries
    // and no phase change.
    EXPECT_EQ(controller->currentScreen(), nullptr) << "another phase's screen";
    EXPECT_EQ(log, (std::vector<std::string>{"will own -> none", "screen changed", "did own -> none"}));

    log.clear();
    controller->setPresentationFrontend(nullptr);
    EXPECT_EQ(controller->currentPhase(), nullptr);
    // The screen was already null, so dropping the frontend reports the phase alone. The phase
    // field is still set, which shows that without a frontend the controller has no phase.
    EXPECT_EQ(log, (std::vector<std::string>{"phase changed"}));
}

TEST_F(PhaseControllerTest, IsReadyForTheNextScreenAtOnceAndLoadsItsViewOnFirstUse) {
    PhaseController controller(t.animator, &log);
    EXPECT_FALSE(controller.screenLoaded());
    int ready = 0;
    controller.prepareToPresentScreen(own->loadingScreen(), nullptr, [&] { ++ready; });
    // Counted right after the call, with no clock step in between: the completion runs before
    // prepareToPresentScreen returns.
    EXPECT_EQ(ready, 1);
    ASSERT_NE(controller.layerUpdatingView(), nullptr);
    EXPECT_TRUE(controller.screenLoaded());
    EXPECT_EQ(controller.view(), controller.layerUpdatingView());
}

TEST_F(PhaseControllerTest, TheConfigurationReplacesTheLinesOfTheLayoutAndApplyingItAgainChangesNothing) {
    const QNPhaseLayoutGuides fromInterface{QNPhaseLayoutGuides::CentreLine{1.0, 12.0}, 30.0, 70.0};
    struct Case {
        const char* name;
        QNPhaseLayoutGuides interface;
        std::optional<QNDuplicatesDetectionViewLayoutConfiguration> configuration;
        QNPhaseLayoutGuides applied;
    };
    // The normal configuration turns the centre multiplier 1.0 into 0.6, 30 into 22 and 70 into
    // 55, and leaves the centre offset at 12. The last case shows that a configuration adds no
    // lines where the interface has none.
    const Case cases[] = {
        {"normal", fromInterface, QNDuplicatesDetectionViewLayoutConfiguration::normal(),
         {QNPhaseLayoutGuides::CentreLine{0.6, 12.0}, 22.0, 55.0}},
        {"widen", fromInterface, QNDuplicatesDetectionViewLayoutConfiguration::widen(), {QNPhaseLayoutGuides::CentreLine{0.5, 12.0}, 0.0, 40.0}},
        {"no configuration", fromInterface, std::nullopt, fromInterface},
        {"no lines", {}, QNDuplicatesDetectionViewLayoutConfiguration::widen(), {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PhaseController controller(t.animator, &log);
        // Guides and configuration are set before view() loads the view, because loading is the
        // moment at which they are first combined.
        controller.guides = test.interface;
        controller.setLayoutConfiguration(test.configuration);
        controller.view();
        EXPECT_EQ(controller.layoutGuides(), test.applied) << "applied when the view loads";
        // If the lines were worked out from their current values and not from fixed ones, this
        // second pass would move them again.
        controller.setLayoutConfiguration(test.configuration);
        EXPECT_EQ(controller.layoutGuides(), test.applied) << "applied twice";
    }
    // The centre line of a 200-point view under the widen configuration: 100 × 0.5 + 12.
    EXPECT_EQ(cases[1].applied.mainCircleXCenter->x(200), 62.0);
}

TEST_F(PhaseControllerTest, TransitionsScaleAndFadeTheViewOnTheAnimatorsClock) {
    struct Case {
        bool presenting;
        std::int64_t type;
        double fromScale, toScale, fromOpacity, toOpacity;
    };
    // Type 1 shrinks the view both ways, from 2 to 1 when it comes and from 1 to 0.5 when it goes;
    // type 0 grows it, from 0.7 to 1 and from 1 to 2. The 0.7 is a float widened to double, a hair
    // under 0.7.
    const Case cases[] = {
        {true, 1, 2.0, 1.0, 0, 1},
        {true, 0, static_cast<double>(0.7f), 1.0, 0, 1},
        {false, 1, 1.0, 0.5, 1, 0},
        {false, 0, 1.0, 2.0, 1, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.presenting ? "presentation" : "dismissal") + " of type " + std::to_string(test.type));
        auto controller = makeController();
        controller->transitionType = test.type;
        if (test.presenting) {
            controller->presentFromViewController(nullptr);
        } else {
            controller->dismissToViewController(nullptr, [] {});
        }
        ASSERT_NE(controller->transitionEffect(), nullptr);
        const auto& motion = controller->transitionEffect()->motion();
        const char* key = test.presenting ? Controller::kPresentationAnimationKey : Controller::kDismissalAnimationKey;
        EXPECT_EQ(motion.animation(key), nullptr) << "queued, not run at once";
        // Runs the queued layer work, which is what adds the animation.
        t.settle();
        ASSERT_NE(motion.animation(key), nullptr);
        // The exact double value of the float 0.3, compared without tolerance.
        EXPECT_EQ(motion.animation(key)->duration, 0.30000001192092896);
        // Taken after settling, when the animation has been added, so the times below count from
        // its start.
        const double start = t.animator->now();
        const struct {
            double at, fraction;
        } times[] = {{0, 0}, {0.15, kEaseAtHalf}, {0.3, 1}};
        for (const auto& time : times) {
            t.advanceTo(start, time.at);
            // Halfway through a presentation of type 1 this expects 2 + (1 − 2) × 0.8024 = 1.1976,
            // and for a dismissal of type 1 it is 1 − 0.5 × 0.8024 = 0.5988. The duration lies a
            // hair over 0.3, so the last step is near the end and not quite on it, which the
            // tolerance covers.
            EXPECT_NEAR(shown(*controller, "transform.scale.x"), test.fromScale + (test.toScale - test.fromScale) * time.fraction, 1e-4)
                << time.at;
            EXPECT_NEAR(shown(*controller, "transform.scale.y"), test.fromScale + (test.toScale - test.fromScale) * time.fraction, 1e-4)
                << time.at;
            EXPECT_NEAR(shown(*controller, "opacity"), test.fromOpacity + (test.toOpacity - test.fromOpacity) * time.fraction, 1e-4) << time.at;
        }
        t.advanceTo(start, 0.5);
        EXPECT_EQ(motion.animation(key), nullptr) << "taken off once it ended";
        EXPECT_NEAR(shown(*controller, "opacity"), test.toOpacity, 1e-9) << "the model holds the end";
    }
}

TEST_F(PhaseControllerTest, ADismissalsCompletionRunsOnceWhetherItFinishesOrIsInterrupted) {
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "finished");
        auto controller = makeController();
        int completions = 0;
        controller->dismissToViewController(nullptr, [&] { ++completions; });
        t.settle();
        const double start = t.animator->now();
        t.advanceTo(start, 0.1);
        EXPECT_EQ(completions, 0);
        // Taking the animation off by its key from outside stands for an interruption. The
        // completion still has to run, since whoever waits for the dismissal would otherwise wait
        // forever.
        if (interrupted) controller->transitionEffect()->motion().removeAnimation(Controller::kDismissalAnimationKey);
        t.advanceTo(start, 0.5);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(controller->hasPendingDismissal());
        // Well past the end in both cases, to catch a completion that fires again.
        t.advanceTo(start, 1.0);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(PhaseControllerTest, PresentingDuringADismissalKeepsTheViewAndNeverRunsTheOldCompletion) {
    auto controller = makeController();
    int first = 0;
    controller->dismissToViewController(nullptr, [&] { ++first; });
    t.settle();
    const double start = t.animator->now();
    t.advanceTo(start, 0.1);
    // Here the controller itself cuts the dismissal short, and the outcome is the reverse of an
    // interruption from outside: the completion is dropped, not run.
    controller->presentFromViewController(nullptr);
    t.advanceTo(start, 1.0);
    EXPECT_EQ(first, 0) << "the view would have been taken out of the window";
    EXPECT_TRUE(controller->view()->isEnabled());
    EXPECT_EQ(controller->transitionEffect()->motion().animation(Controller::kDismissalAnimationKey), nullptr);
    EXPECT_NEAR(shown(*controller, "opacity"), 1, 1e-9);

    // Dismissed, presented and dismissed again before any of it ran: only the last completion runs,
    // after its own animation, not when the first one is cut short.
    int second = 0, third = 0;
    // Three calls with no clock step between them, so all three are still queued when the clock
    // settles.
    controller->dismissToViewController(nullptr, [&] { ++second; });
    controller->presentFromViewController(nullptr);
    controller->dismissToViewController(nullptr, [&] { ++third; });
    t.settle();
    const double again = t.animator->now();
    // Still inside the last dismissal, which takes 0.3 seconds. A completion released by the
    // removal of the first animation would show by now.
    t.advanceTo(again, 0.2);
    EXPECT_EQ(second + third, 0);
    t.advanceTo(again, 0.5);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 1);
}

TEST_F(PhaseControllerTest, AControllerThatWentAwaySkipsItsQueuedTransition) {
    auto leaving = makeController();
    auto coming = makeController();
    int completions = 0;
    coming->presentFromViewController(leaving.get());
    leaving->dismissToViewController(coming.get(), [&] { ++completions; });
    // Destroyed while its own transition is still queued and while the other controller was given
    // a pointer to it. Settling afterwards must not reach the deleted object through either.
    leaving.reset();
    t.settle();
    EXPECT_NE(coming->transitionEffect()->motion().animation(Controller::kPresentationAnimationKey), nullptr) << "the other one still animates";
    t.advance(1.0);
    // The waiting completion goes away with its controller and is not run late.
    EXPECT_EQ(completions, 0);
}

TEST_F(PhaseControllerTest, TabNeverLandsInADismissedView) {
    // Declared before the controller and so destroyed after it, as the controller's view is placed
    // inside this window.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* outside = new QLineEdit(&window);
    layout->addWidget(outside);
    auto controller = makeController();
    auto* content = new QVBoxLayout(controller->view());
    auto* inside = new QLineEdit;
    content->addWidget(inside);
    // A second field in the view, so that Tab has more than one place there to land by mistake.
    content->addWidget(new QLineEdit);
    layout->addWidget(controller->view());
    window.show();
    window.activateWindow();
    // Qt gives keyboard focus to a widget in an active window, so without this wait the checks on
    // focus could fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    inside->setFocus();
    ASSERT_TRUE(inside->hasFocus());

    controller->dismissToViewController(nullptr, [] {});
    // isAncestorOf is false for null too, so the check also passes when no widget has the focus.
    EXPECT_FALSE(controller->view()->isAncestorOf(QApplication::focusWidget())) << "the focus left the view";
    // Four presses for three fields, so the chain is walked round at least once even if the view's
    // fields were still in it.
    for (int tab = 0; tab < 4; ++tab) {
        // Keys need a receiver; when nothing has the focus they go to the window.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        EXPECT_FALSE(controller->view()->isAncestorOf(QApplication::focusWidget())) << "Tab " << tab;
    }
    controller->presentFromViewController(nullptr);
    // Sent without settling the clock first: the fields take part as soon as the presentation is
    // asked for, not when its animation has ended.
    QTest::keyClick(outside, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), inside) << "presented again, it takes part";
}

// Halfway through a presentation of type 1 the view is drawn larger than it lies and half faded in;
// QUORIN_TEST_SCREENSHOTS names a folder to keep the picture in (run at QT_SCALE_FACTOR 1 and 2).
TEST_F(PhaseControllerTest, MidTransitionTheViewIsDrawnScaledAndFadedFromItsOwnRendering) {
    QWidget window;
    window.resize(200, 100);
    window.setPalette(QPalette(Qt::white));
    window.setAutoFillBackground(true);
    auto controller = makeController();
    controller->view()->setParent(&window);
    // Centred in the 200 × 100 window with 50 points free on the left and right, which leaves room
    // to see the view drawn beyond its own edge.
    controller->view()->setGeometry(50, 25, 100, 50);
    // Black over the white window, so a pixel's red value tells the opacity directly: 255 when
    // nothing is drawn, 0 when fully opaque.
    controller->view()->setPalette(QPalette(Qt::black));
    controller->view()->setAutoFillBackground(true);
    // Something to read in the picture, away from the points checked.
    auto* field = new QLineEdit(QStringLiteral("Pictures"), controller->view());
    // Its lower edge lies at 45 in the window and is drawn at about 50 − 5 × 1.2 = 44, clear of
    // row 50, where the colours are read.
    field->setGeometry(4, 4, 60, 16);
    window.show();
    controller->presentFromViewController(nullptr);
    // A shown view runs its queued layer work when it paints next.
    window.grab();
    t.settle();
    t.advanceTo(t.animator->now(), 0.15);
    const QImage shot = window.grab().toImage();
    if (const QByteArray folder = qgetenv("QUORIN_TEST_SCREENSHOTS"); !folder.isEmpty()) {
        shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("phase-presentation-x%1.png").arg(shot.devicePixelRatio())));
    }
    const double r = shot.devicePixelRatio();
    // Takes window points and turns them into image pixels, so the same checks hold at scale
    // factor 1 and 2.
    const auto at = [&](int x, int y) { return shot.pixelColor(int(x * r), int(y * r)); };
    // Scale 2 − 0.80 ≈ 1.2 about the centre: the 100 × 50 view reaches about 10 points past its
    // left edge; opacity ≈ 0.8 over white.
    EXPECT_NEAR(at(100, 50).red(), 255 * (1 - kEaseAtHalf), 8) << "the centre, faded in";
    EXPECT_NEAR(at(45, 50).red(), 255 * (1 - kEaseAtHalf), 8) << "beyond the view's own edge, drawn larger";
    // The enlarged view starts near 100 − 50 × 1.2 = 40, so nothing of it reaches x = 10 and the
    // colour can be compared exactly.
    EXPECT_EQ(at(10, 50), QColor(Qt::white)) << "well outside";
}

TEST_F(PhaseControllerTest, SharingAndLearnMoreFollowTheUserFeaturesOfTheFrontendsPreferences) {
    auto controller = makeController();
    int told = 0;
    QObject::connect(controller.get(), &Controller::userFeaturesChanged, [&] { ++told; });
    controller->phase = own;
    controller->setPresentationFrontend(presenter);
    // This frontend has a null preferences provider, and both features then count as hidden.
    EXPECT_TRUE(controller->isSharingHidden()) << "no preferences";
    EXPECT_TRUE(controller->isLearnMoreHidden());

    const auto mixed = MixedPreferences::make();
    auto withPreferences = std::make_shared<FrontendStandIn>();
    withPreferences->preferencesProvider = std::make_shared<scanresultstest::IgnoreListPreferences>(nullptr, mixed);
    controller->setPresentationFrontend(withPreferences);
    EXPECT_EQ(controller->preferences(), mixed);
    // Starts the count afresh, so that what the change of frontend may have reported is left out
    // of the total.
    told = 0;
    struct Case {
        std::int64_t features;
        bool sharingHidden, learnMoreHidden;
    };
    // Sharing follows its own bit and learn more follows crossPromo. The achievements bit in the
    // second case changes neither, and the case with 0 hides both.
    for (const Case test : {Case{UserFeatures::sharing, false, true}, Case{UserFeatures::crossPromo | UserFeatures::achievements, true, false},
                            Case{UserFeatures::sharing | UserFeatures::crossPromo, false, false}, Case{0, true, true}}) {
        SCOPED_TRACE(test.features);
        ASSERT_TRUE(mixed->setValueForKey("userFeatures", kv::AnyValue(UserFeaturesBox(UserFeatures{test.features}))).ok());
        EXPECT_EQ(controller->isSharingHidden(), test.sharingHidden);
        EXPECT_EQ(controller->isLearnMoreHidden(), test.learnMoreHidden);
    }
    // Four writes, four signals: the value differs from the one before in each case, and a write
    // is reported once even when both features change.
    EXPECT_EQ(told, 4);
    controller->setPresentationFrontend(nullptr);
    told = 0;
    // The test still holds the preferences, so they can be written after the frontend is gone; a
    // subscription left behind would raise the count.
    ASSERT_TRUE(mixed->setValueForKey("userFeatures", kv::AnyValue(UserFeaturesBox(UserFeatures{UserFeatures::sharing}))).ok());
    EXPECT_EQ(told, 0) << "no longer followed";
}

}  // namespace
}  // namespace quorin
