// The detection view controller as the frontend's window: the two-step hand-over of screens, the
// sounds and the launch report that follow a change, and the panels it passes on.

#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewController.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleaningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LoadingStatePhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "SpecificTools/Sources/Sounds/SoundEngine.h"
#include "base/Sources/TZErrorPresentationController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNCircleBackgroundView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNBasePhaseViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionPanels.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewControllerDelegate.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributes.h"
#include "platform/layers/Animator.h"

namespace quorin {

namespace {

// Tells whether the screen is a T or a class derived from it. A null screen gives false, because
// dynamic_cast of a null pointer yields null, so callers may pass an absent screen without testing
// it first.
template <typename T>
bool is(const QNDuplicatesDetectionViewController::ScreenPtr& screen) {
    return dynamic_cast<const T*>(screen.get()) != nullptr;
}

}  // namespace

// What the frontend holds (weakly): it dies with the controller, so the frontend stops calling.
class QNDuplicatesDetectionViewController::FrontendDelegate final : public PresentationFrontendDelegate {
public:
    explicit FrontendDelegate(QNDuplicatesDetectionViewController* controller) : controller_(controller) {}

    void suggestPresentedScreen(const ScreenPtr& screen, PresentationFrontend&, ReadyToPresent readyToPresent) override {
        controller_->suggestPresentedScreen(screen, std::move(readyToPresent));
    }
    void didChangePresentedScreen(const ScreenPtr& from, const ScreenPtr& to, PresentationFrontend&) override {
        controller_->didChangePresentedScreen(from, to);
    }
    void presentError(const Error& error, PresentationFrontend&) override { controller_->presentFrontendError(error); }
    void launchAddScanLocationsPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend& frontend) override {
        panels().launchAddScanLocationsPanel(sender, std::move(callback), frontend);
    }
    void launchSuggestedSpacesPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend& frontend) override {
        panels().launchSuggestedSpacesPanel(sender, std::move(callback), frontend);
    }
    void launchExportSelectedDuplicatesPanel(RouterActionSender sender, SavePanelCallback callback, PresentationFrontend& frontend) override {
        panels().launchExportSelectedDuplicatesPanel(sender, std::move(callback), frontend);
    }
    void launchExportEquivalencesJSONPanel(RouterActionSender sender, SavePanelCallback callback, PresentationFrontend& frontend) override {
        panels().launchExportEquivalencesJSONPanel(sender, std::move(callback), frontend);
    }
    void showSimilarsTip(PresentationFrontend& frontend, std::function<void()> closed) override { panels().showSimilarsTip(frontend, std::move(closed)); }
    // The tip and the expansion live in the detailed results, which are not built yet.
    void hideSimilarsTip(PresentationFrontend&) override {}
    void askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, PresentationFrontend& frontend,
                                                  std::function<void(bool)> callback) override {
        panels().askForChangingCleaningOptionForVolumeURL(volumeURL, frontend, std::move(callback));
    }
    void reviewTrashed(PresentationFrontend& frontend) override { panels().reviewTrashed(frontend); }
    void putBackAll(PresentationFrontend& frontend) override { panels().putBackAll(frontend); }
    void didFinishClean(PresentationFrontend& frontend, bool didCleanPhotos) override { panels().didFinishClean(frontend, didCleanPhotos); }
    void makeAllEquivalencesExpanded(PresentationFrontend&) override {}
    void makeAllEquivalencesCollapsed(PresentationFrontend&) override {}

private:
    // Dereferences panels_ without a test, so the controller must have its panels in place before
    // the frontend can ask for one.
    QNDuplicatesDetectionPanels& panels() const { return *controller_->panels_; }
    QNDuplicatesDetectionViewController* const controller_;
};

// Brings the end of a progress type's animation back to the controller. It holds a plain pointer,
// so it must not be called after the controller is gone.
class QNDuplicatesDetectionViewController::CircleDelegate final : public QNCircleBackgroundViewDelegate {
public:
    explicit CircleDelegate(QNDuplicatesDetectionViewController* controller) : controller_(controller) {}
    void circleBackgroundViewDidFinishAnimatingProgressType(QNCircleBackgroundView&, std::int64_t type) override {
        controller_->circleDidFinishAnimatingProgressType(type);
    }

private:
    QNDuplicatesDetectionViewController* const controller_;
};

// FrontendDelegate is defined only in this source file, so it leaves through its interface. The
// caller has to keep the returned pointer: the frontend's weak hold would not keep the object
// alive.
std::shared_ptr<PresentationFrontendDelegate> QNDuplicatesDetectionViewController::makeFrontendDelegate(
    QNDuplicatesDetectionViewController* controller) {
    return std::make_shared<FrontendDelegate>(controller);
}

std::shared_ptr<QNCircleBackgroundViewDelegate> QNDuplicatesDetectionViewController::makeCircleDelegate(
    QNDuplicatesDetectionViewController* controller) {
    return std::make_shared<CircleDelegate>(controller);
}

// First step of the hand-over, taken while the old screen is still current. It asks each phase
// controller to prepare for the new screen and runs readyToPresent once all of them have answered.
void QNDuplicatesDetectionViewController::suggestPresentedScreen(const ScreenPtr& screen, std::function<void()> readyToPresent) {
    if (currentScreen_) {
        // The outgoing screen may name a progress type for the circle to take before it goes; if
        // it names none, the circle's present type is passed again.
        setMainCircleProgressType(currentScreen_->valueForKey(presentation::kMainCircleProgressTypeBeforeDismissKey)
                                      .as<std::int64_t>()
                                      .value_or(mainCircleProgressType_));
    }
    // Every controller answers once; the one count held here keeps a controller that answers at
    // once from letting the screen in before the others were asked.
    struct Group {
        std::size_t waiting = 0;
        std::function<void()> ready;
    };
    // Shared by every copy of leave, so the count and the callback last until the last controller
    // lets go of its answer, long after this method may have returned.
    auto group = std::make_shared<Group>();
    group->ready = std::move(readyToPresent);
    const auto controllers = allPhaseViewController();
    // With three controllers the count starts at 4. If all three answer inside the loop it stands
    // at 1, and the closing leave() brings it to 0. With no controllers it starts at 1 and that
    // same call lets the screen in.
    group->waiting = controllers.size() + 1;
    auto leave = [self = QPointer<QNDuplicatesDetectionViewController>(this), group] {
        // The test for zero comes before the decrement, because the count is unsigned and would
        // wrap round on a surplus call.
        if (!self || group->waiting == 0 || --group->waiting > 0) return;
        // The callback goes through the animator instead of running inside the last controller's
        // answer. The controller may be destroyed in between, so self is tested again there.
        self->animator_->post([self, ready = std::move(group->ready)] {
            if (self && ready) ready();
        });
    };
    // Before the view is loaded the controllers are given a null window.
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    for (QNBasePhaseViewController* controller : controllers) {
        // The flag belongs to one controller and is shared by all copies of its callback. Without
        // it, a second answer from the same controller would use up another's place in the count
        // and let the screen in too early.
        controller->prepareToPresentScreen(screen, window, [leave, answered = std::make_shared<bool>(false)] {
            if (std::exchange(*answered, true)) return;
            leave();
        });
    }
    leave();
}

// Second step, once the screen has changed. The pair of old and new screen selects at most one
// branch below, for a sound or the launch report, and then the phase controllers are updated.
void QNDuplicatesDetectionViewController::didChangePresentedScreen(const ScreenPtr& from, const ScreenPtr& to) {
    // The frontend tells its observers of the new screen only after this call. Taking it now lets
    // the circle settle on the screen's values first: a write of them after the appearance animation
    // below would replace it and end its transaction early.
    setCurrentScreen(to);
    // May run after the controller is gone, from the transaction or the timer, hence the guarded
    // pointer.
    auto finished = [self = QPointer<QNDuplicatesDetectionViewController>(this)] {
        if (self) self->reportLaunchAnimationsFinished();
    };
    auto play = [this](Sound sound) {
        if (sounds_) sounds_->play(sound);
    };
    // A scan that ends on any other screen, such as a return to choosing locations, plays nothing
    // here.
    if (is<BaseScanningProgressScreen>(from) && (is<BriefScanResultsScreen>(to) || is<NoDuplicatesFoundScreen>(to))) {
        play(Sound::scanComplete);
    } else if ((is<CleaningProgressScreen>(from) || is<DetailedScanResultsScreen>(from)) && is<CleanResultsScreen>(to)) {
        play(Sound::cleanComplete);
    } else if (!from && is<NoneLocationsSelectionScreen>(to)) {
        // A null old screen marks the first one after launch. The start sound needs the delegate's
        // consent, so it stays silent when there is no delegate.
        if (auto d = delegate(); d && d->duplicatesDetectionViewControllerShouldPlayStartSound(*this)) play(Sound::start);
        // Opened before the animation starts, with its completion already set, so that the
        // completion covers the animation and reports the launch when it ends.
        layers::Transaction transaction(*animator_);
        transaction.setCompletion(finished);
        circleBackgroundView()->performInitialAppearanceAnimation();
    } else if (is<LoadingStateScreen>(from) || (!from && is<BaseLocationsSelectionScreen>(to))) {
        // No appearance animation runs on this route, so a timer of the circle's default animation
        // length stands in for its end. The two tests keep a later change from starting another
        // while one is pending or after the report was made.
        if (!launchAnimationsReported_ && !launchReportTimer_.isValid()) {
            launchReportTimer_ = animator_->after(QNCircleBackgroundView::defaultAnimationsLength(), finished);
        }
    }
    // Runs whichever branch was taken, and after setCurrentScreen, so the phase controllers update
    // when the new screen is already current.
    for (QNBasePhaseViewController* controller : allPhaseViewController()) controller->updateCurrentScreen();
}

// Reached from the appearance animation's completion or from the timer. The flag is set before the
// delegate is looked up, so a report made without a delegate counts as made and is not repeated.
void QNDuplicatesDetectionViewController::reportLaunchAnimationsFinished() {
    // Once per window: a later restore that leaves the loading screen again is no launch.
    if (std::exchange(launchAnimationsReported_, true)) return;
    if (auto d = delegate()) d->duplicatesDetectionViewControllerDidFinishLaunchAnimations(*this);
}

// Needs an error presenter to show anything; without one the error goes to the log only.
void QNDuplicatesDetectionViewController::presentFrontendError(const Error& error) {
    if (!errors_) {
        // A question nobody sees is never answered; the log keeps what it was.
        logError(error);
        return;
    }
    errors_->presentError(error, isViewLoaded() ? view()->window() : nullptr);
}

}  // namespace quorin
