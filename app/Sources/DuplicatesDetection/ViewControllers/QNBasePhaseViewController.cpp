/*
 * Keeps a controller's phase, screen and preferences in step with its frontend, and moves its view
 * in and out. State flows one way: a new frontend yields the preferences and then the phase, and
 * the phase together with the frontend's presented screen yields the current screen. A transition
 * starts in presentFromViewController or dismissToViewController, which set the view's input state
 * and the dismissal number at once, and ends in the matching Safe method, run later from queued
 * work. That number, shared by both directions, lets a late animation end be recognised as
 * outdated.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNBasePhaseViewController.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <QLayout>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "platform/kv/Object.h"
#include "platform/layers/Animation.h"
#include "platform/layers/Animator.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin {

namespace {

constexpr layers::CubicBezier kTransitionTiming(0.25, 0.1, 0.25, 1.0);

// Both members take the group's duration and curve, so scale and opacity arrive together. With
// transition type 1 a presentation passes (2, 1, 0, 1): the view shrinks from double size to its
// own while fading in.
layers::AnimationGroup transitionGroup(double fromScale, double toScale, double fromOpacity, double toOpacity) {
    layers::AnimationGroup group;
    group.duration = QNBasePhaseViewController::kTransitionDuration;
    for (const auto& [keyPath, from, to] : {std::tuple{"transform.scale", fromScale, toScale}, std::tuple{"opacity", fromOpacity, toOpacity}}) {
        layers::BasicAnimation member(keyPath);
        member.from = from;
        member.to = to;
        member.duration = group.duration;
        member.timingFunction = kTransitionTiming;
        group.add(std::move(member));
    }
    return group;
}

}  // namespace

QNBasePhaseViewController::QNBasePhaseViewController(std::shared_ptr<layers::Animator> animator, QObject* parent)
    : QNViewController(parent), animator_(std::move(animator)) {}

QNBasePhaseViewController::~QNBasePhaseViewController() = default;

QNLayerUpdatingView* QNBasePhaseViewController::layerUpdatingView() { return static_cast<QNLayerUpdatingView*>(view()); }

QWidget* QNBasePhaseViewController::makeView() {
    // Read before viewDidLoad runs, because applyLayoutConfiguration only overwrites guides that
    // are present.
    layoutGuides_ = interfaceLayoutGuides();
    return new QNLayerUpdatingView(animator_);
}

void QNBasePhaseViewController::viewDidLoad() {
    // Has to come before applyLayoutConfiguration, which returns early while this is false; a
    // configuration set before the view existed would otherwise stay unapplied.
    screenLoaded_ = true;
    emit screenLoadedChanged();
    applyLayoutConfiguration();
}

void QNBasePhaseViewController::setPresentationFrontend(FrontendPtr frontend) {
    if (frontend == presentationFrontend_) return;
    // Done while the old frontend is still in place: with no phase the current screen becomes
    // none, so the change hooks see the old screen leave before anything of the new frontend
    // appears.
    setCurrentPhase(nullptr);
    presentationFrontend_ = std::move(frontend);
    // Comes before the new phase is set, so whoever reacts to the phase change already reads the
    // new frontend's preferences.
    followPreferences();
    setCurrentPhase(presentationFrontend_ ? phaseFromPresentationFrontend(presentationFrontend_) : nullptr);
}

void QNBasePhaseViewController::followPreferences() {
    userFeaturesObservation_ = {};
    preferences_ = nullptr;
    if (presentationFrontend_) {
        // A missing value or one of another type ends as null here, which leaves preferences_
        // empty.
        const auto provider = presentationFrontend_->valueForKey("preferencesProvider").as<std::shared_ptr<PreferencesProvider>>().value_or(nullptr);
        if (provider) preferences_ = provider->mixedPreferences();
    }
    if (preferences_) {
        userFeaturesObservation_ = preferences_->observe("userFeatures", kv::kObserveNew, [this](const kv::Change& change) {
            if (change.isChanged()) emit userFeaturesChanged();
        });
    }
    // Sent even when no preferences were found, since swapping the frontend may itself have
    // changed what is hidden.
    emit userFeaturesChanged();
}

bool QNBasePhaseViewController::isSharingHidden() const { return !preferences_ || preferences_->userFeatures().isSharingHidden(); }

bool QNBasePhaseViewController::isLearnMoreHidden() const { return !preferences_ || preferences_->userFeatures().isLearnMoreHidden(); }

std::shared_ptr<PresentationFrontend> QNBasePhaseViewController::castedPresentationFrontend() const {
    return std::dynamic_pointer_cast<PresentationFrontend>(presentationFrontend_);
}

void QNBasePhaseViewController::setCurrentPhase(PhasePtr phase) {
    if (phase == currentPhase_) return;
    currentPhase_ = std::move(phase);
    // The screen is settled before the phase is announced, so a listener of currentPhaseChanged
    // never reads a screen of the previous phase.
    updateCurrentScreen();
    emit currentPhaseChanged();
}

void QNBasePhaseViewController::updateCurrentScreen() {
    ScreenPtr presented;
    if (presentationFrontend_) {
        presented = presentationFrontend_->valueForKey(PresentationFrontend::kPresentedScreenKey).as<ScreenPtr>().value_or(nullptr);
    }
    bool belongs = false;
    if (presented && currentPhase_) {
        const auto screens = currentPhase_->screens();
        // Compares pointers, so an equal-looking but separate screen object does not count as the
        // phase's own.
        belongs = std::find(screens.begin(), screens.end(), presented) != screens.end();
    }
    setCurrentScreen(belongs ? presented : nullptr);
}

void QNBasePhaseViewController::setCurrentScreen(ScreenPtr screen) {
    if (screen == currentScreen_) return;
    // This copy keeps the old screen alive until didChangeCurrentScreen returns. The first hook
    // still sees it in currentScreen_; the signal and the second hook see the new one.
    const ScreenPtr old = currentScreen_;
    willChangeCurrentScreen(old, screen);
    currentScreen_ = screen;
    emit currentScreenChanged();
    didChangeCurrentScreen(old, screen);
}

void QNBasePhaseViewController::setLayoutConfiguration(std::optional<QNDuplicatesDetectionViewLayoutConfiguration> configuration) {
    layoutConfiguration_ = std::move(configuration);
    applyLayoutConfiguration();
}

void QNBasePhaseViewController::applyLayoutConfiguration() {
    // Before the view exists there are no lines: viewDidLoad applies it.
    if (!layoutConfiguration_ || !screenLoaded_) return;
    // The centre line keeps its constant and takes the multiplier, in place of the old one: applying
    // twice gives the same line.
    if (layoutGuides_.mainCircleXCenter) layoutGuides_.mainCircleXCenter->multiplier = layoutConfiguration_->mainCircleXCenterMultiplier;
    // Tests whether the guide exists, not its value: an inset of 0 is replaced, an absent one
    // stays absent.
    if (layoutGuides_.rightBlockXCenterInset) layoutGuides_.rightBlockXCenterInset = layoutConfiguration_->rightBlockXCenterInset;
    if (layoutGuides_.rightBlockTrailingSpace) layoutGuides_.rightBlockTrailingSpace = layoutConfiguration_->rightBlockTrailingSpace;
    emit layoutGuidesChanged();
    // The guides are plain numbers, so the layout has to be told that its last result is stale.
    if (QWidget* shown = view(); shown->layout()) shown->layout()->invalidate();
    view()->update();
}

void QNBasePhaseViewController::prepareToPresentScreen(const ScreenPtr&, QWidget*, std::function<void()> ready) {
    if (ready) ready();
}

std::int64_t QNBasePhaseViewController::transitionTypeForPresentation(bool, QNBasePhaseViewController*) { return 1; }

void QNBasePhaseViewController::presentFromViewController(QNBasePhaseViewController* from) {
    // Drops the completion that would remove the view now being shown, and raises the number so
    // that the old dismissal's end no longer matches.
    discardPendingDismissalActions();
    view()->setEnabled(true);
    // Installed now, not in the queued work: that may run inside the view's own paint.
    effect();
    animatePresentationFromViewController(from);
}

void QNBasePhaseViewController::dismissToViewController(QNBasePhaseViewController* to, std::function<void()> completion) {
    dismissalCompletion_ = std::move(completion);
    // If this makes the number 5, the queued work and its animation carry 5. A presentation before
    // the end makes it 6, and the stop carrying 5 is then ignored.
    ++dismissal_;
    // From now on the view is on its way out: no click lands in it and Tab passes it by (a disabled
    // widget also gives its focus up).
    view()->setEnabled(false);
    effect();
    animateDismissalToViewController(to);
}

void QNBasePhaseViewController::discardPendingDismissalActions() {
    dismissalCompletion_ = nullptr;
    ++dismissal_;
}

void QNBasePhaseViewController::enqueueLayerUpdate(QNLayerUpdatingView::Closure update) { layerUpdatingView()->enqueue(std::move(update)); }

void QNBasePhaseViewController::animatePresentationFromViewController(QNBasePhaseViewController* from) {
    // A view that a finished dismissal left transparent is never painted, so the paint that runs
    // queued layer work would never come: its presentation starts in the next turn instead.
    if (effect_ && effect_->motion().presentedView().number(layers::LayerProperty::Opacity) <= 0) {
        animator_->post([self = QPointer(this), other = QPointer(from)] {
            if (self) self->animatePresentationFromViewControllerSafe(other.data());
        });
        return;
    }
    // Either controller may be deleted before this runs: without this one nothing happens, without
    // the other one null is passed on.
    enqueueLayerUpdate([self = QPointer(this), other = QPointer(from)](QNLayerUpdatingView&, layers::Layer&) {
        if (self) self->animatePresentationFromViewControllerSafe(other.data());
    });
}

void QNBasePhaseViewController::animateDismissalToViewController(QNBasePhaseViewController* to) {
    // The number is copied when queued, not when run; read later, it could be that of a newer
    // transition, whose completion this animation's end would then trigger.
    enqueueLayerUpdate([self = QPointer(this), other = QPointer(to), dismissal = dismissal_](QNLayerUpdatingView&, layers::Layer&) {
        if (self) self->animateDismissalToViewControllerSafe(other.data(), dismissal);
    });
}

layers::WidgetAnimationEffect& QNBasePhaseViewController::effect() {
    if (!effect_) {
        // The view owns the effect and deletes it along with itself; the QPointer then reads null
        // instead of dangling.
        effect_ = new layers::WidgetAnimationEffect(animator_, layers::HostFlipping::Flipped, view());
        view()->setGraphicsEffect(effect_);
    }
    return *effect_;
}

void QNBasePhaseViewController::animatePresentationFromViewControllerSafe(QNBasePhaseViewController* from) {
    const double scale = transitionTypeForPresentation(true, from) != 0 ? kPresentationScaleOfTransition : kPresentationScaleWithoutTransition;
    auto& motion = effect().motion();
    layers::Transaction transaction(*animator_);
    // The dismissal still running would fight the presentation over the same values.
    motion.removeAnimation(kDismissalAnimationKey);
    // The resting values equal the group's end values, so the view does not jump once the
    // animation is gone.
    motion.setOpacity(1);
    motion.setTransform(layers::Transform3D());
    motion.add(transitionGroup(scale, 1, 0, 1), kPresentationAnimationKey);
}

void QNBasePhaseViewController::animateDismissalToViewControllerSafe(QNBasePhaseViewController* to, std::uint64_t dismissal) {
    const double scale = transitionTypeForPresentation(false, to) != 0 ? kDismissalScaleOfTransition : kDismissalScaleWithoutTransition;
    auto& motion = effect().motion();
    layers::Transaction transaction(*animator_);
    // The view stays transparent after the animation ends, until the completion runs. The opacity
    // test in animatePresentationFromViewController relies on this value.
    motion.setOpacity(0);
    motion.setTransform(layers::Transform3D::scale(scale, scale, scale));
    auto group = transitionGroup(1, scale, 1, 0);
    // The finished flag is ignored: a removed animation completes the dismissal too, provided its
    // number is still current.
    group.onStop = [self = QPointer(this), dismissal](bool) {
        if (self) self->dismissalDidStop(dismissal);
    };
    motion.add(group, kDismissalAnimationKey);
}

// The number is taken when this is called, so call it while starting the dismissal, not from work
// that runs later.
std::function<void(bool)> QNBasePhaseViewController::dismissalStopHandler() {
    return [self = QPointer(this), dismissal = dismissal_](bool) {
        if (self) self->dismissalDidStop(dismissal);
    };
}

void QNBasePhaseViewController::dismissalDidStop(std::uint64_t dismissal) {
    // The end of a dismissal that a later presentation or dismissal took over is not this one's.
    if (dismissal != dismissal_ || !dismissalCompletion_) return;
    // Emptied before the call, so a second stop, or one caused by the completion itself, finds
    // nothing to run. No member is touched after the call.
    auto completion = std::move(dismissalCompletion_);
    dismissalCompletion_ = nullptr;
    completion();
}

}  // namespace quorin
