#pragma once
// QNBasePhaseViewController: the base of every controller the detection window embeds for one phase
// of the workflow. It ties the controller to one phase of the presentation frontend, follows which
// of that phase's screens is presented (none while another phase's screen is), places its
// right-hand block and the main circle's centre line by the window's layout configuration, and
// animates its view in and out when the window switches from one phase controller to another.
//
// The view is a QNLayerUpdatingView in every subclass (makeView is final), made on first use; the
// subclasses fill it in viewDidLoad, calling this class's first.
//
// Transitions are queued as layer updates of the view, holding both controllers weakly, and run on
// the animator's clock: the view is drawn scaled and faded from its own rendering (a graphics
// effect), so its live widgets keep their state and focus while it moves. A view being dismissed
// takes no input and leaves the Tab chain at once. The dismissal's completion runs once, when its
// animation stops (finished or removed); presenting the controller again drops it unrun.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>

#include "SpecificTools/UI/Containment/QNViewController.h"
#include "platform/kv/Subscription.h"
#include "SpecificTools/UI/Views/QNLayerUpdatingView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewLayoutConfiguration.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin {

namespace kv {
class Object;
}
namespace layers {
class Animator;
}
class BaseDuplicatesDetectionPhase;
class BaseDuplicatesDetectionScreen;
class MixedPreferences;
class PresentationFrontend;

// Where a phase's layout puts the main circle's centre line and its right-hand block: the numbers
// its layout reads. Each is absent when the phase's layout has no such line.
struct QNPhaseLayoutGuides {
    // x = the view's mid-x × multiplier + constant.
    struct CentreLine {
        double multiplier = 1;
        double constant = 0;
        double x(double viewWidth) const { return viewWidth / 2 * multiplier + constant; }
        bool operator==(const CentreLine&) const = default;
    };
    std::optional<CentreLine> mainCircleXCenter;
    std::optional<double> rightBlockXCenterInset;
    std::optional<double> rightBlockTrailingSpace;
    bool operator==(const QNPhaseLayoutGuides&) const = default;
};

class QNBasePhaseViewController : public QNViewController {
    Q_OBJECT
public:
    using FrontendPtr = std::shared_ptr<kv::Object>;
    using PhasePtr = std::shared_ptr<BaseDuplicatesDetectionPhase>;
    using ScreenPtr = std::shared_ptr<BaseDuplicatesDetectionScreen>;

    // The animation keys, and the scales and timing of the two transitions.
    static constexpr const char* kPresentationAnimationKey = "presentationAnimation";
    static constexpr const char* kDismissalAnimationKey = "dismissalAnimation";
    static constexpr double kTransitionDuration = static_cast<double>(0.3f);
    static constexpr double kPresentationScaleOfTransition = 2.0;
    static constexpr double kPresentationScaleWithoutTransition = static_cast<double>(0.7f);
    static constexpr double kDismissalScaleOfTransition = 0.5;
    static constexpr double kDismissalScaleWithoutTransition = 2.0;

    explicit QNBasePhaseViewController(std::shared_ptr<layers::Animator> animator, QObject* parent = nullptr);
    ~QNBasePhaseViewController() override;

    QNLayerUpdatingView* layerUpdatingView();
    const std::shared_ptr<layers::Animator>& animator() const { return animator_; }

    // Any object answering "presentedScreen" (in the window, the workflow's frontend). Setting
    // another one clears the phase, then takes the phase this controller shows from it.
    const FrontendPtr& presentationFrontend() const { return presentationFrontend_; }
    void setPresentationFrontend(FrontendPtr frontend);
    std::shared_ptr<PresentationFrontend> castedPresentationFrontend() const;

    // The frontend's "preferencesProvider"'s mixed preferences, as they were when the frontend was
    // set; none without them.
    const std::shared_ptr<MixedPreferences>& preferences() const { return preferences_; }
    // What the preferences' user features hide; hidden without preferences. userFeaturesChanged
    // tells their change.
    bool isSharingHidden() const;
    bool isLearnMoreHidden() const;

    const PhasePtr& currentPhase() const { return currentPhase_; }
    // The frontend's presented screen while it belongs to currentPhase, else none.
    const ScreenPtr& currentScreen() const { return currentScreen_; }
    bool screenLoaded() const { return screenLoaded_; }

    const std::optional<QNDuplicatesDetectionViewLayoutConfiguration>& layoutConfiguration() const { return layoutConfiguration_; }
    // Applies it, also when it is the one already set.
    void setLayoutConfiguration(std::optional<QNDuplicatesDetectionViewLayoutConfiguration> configuration);
    const QNPhaseLayoutGuides& layoutGuides() const { return layoutGuides_; }

    // Re-reads the presented screen.
    void updateCurrentScreen();

    // Asked before the frontend presents `screen`; `ready` must run once when this controller is
    // ready for it. The base is ready at once.
    virtual void prepareToPresentScreen(const ScreenPtr& screen, QWidget* window, std::function<void()> ready);

    // After the view was embedded; `from` is the controller going away, or none.
    void presentFromViewController(QNBasePhaseViewController* from);
    // Before the view is removed: `completion` (which removes it) runs once the dismissal stops.
    void dismissToViewController(QNBasePhaseViewController* to, std::function<void()> completion);
    bool hasPendingDismissal() const { return static_cast<bool>(dismissalCompletion_); }

    // Runs `update` with the view and its layer at the view's next layer update.
    void enqueueLayerUpdate(QNLayerUpdatingView::Closure update);

    // The effect the transitions draw the view through; none before the first transition.
    layers::WidgetAnimationEffect* transitionEffect() const { return effect_; }

signals:
    void currentPhaseChanged();
    void currentScreenChanged();
    void screenLoadedChanged();
    void layoutGuidesChanged();
    void userFeaturesChanged();

protected:
    QWidget* makeView() final;
    void viewDidLoad() override;

    // Which of the frontend's phases this controller shows.
    virtual PhasePtr phaseFromPresentationFrontend(const FrontendPtr& frontend) = 0;
    // 1 (the default) or 0 for a pair of controllers; it selects the transitions' scales.
    virtual std::int64_t transitionTypeForPresentation(bool presenting, QNBasePhaseViewController* other);
    virtual void willChangeCurrentScreen(const ScreenPtr& /*from*/, const ScreenPtr& /*to*/) {}
    virtual void didChangeCurrentScreen(const ScreenPtr& /*from*/, const ScreenPtr& /*to*/) {}
    // Subclasses add their own animations and call these, or replace them for particular pairs.
    virtual void animatePresentationFromViewController(QNBasePhaseViewController* from);
    virtual void animateDismissalToViewController(QNBasePhaseViewController* to);
    // Where the phase's layout puts its lines before any configuration is applied.
    virtual QNPhaseLayoutGuides interfaceLayoutGuides() const { return {}; }
    // For a subclass's own dismissal animations: the first of them to stop completes the
    // dismissal under way now, once; one that a later transition took over completes nothing.
    std::function<void(bool finished)> dismissalStopHandler();

private:
    void followPreferences();
    void setCurrentPhase(PhasePtr phase);
    void setCurrentScreen(ScreenPtr screen);
    void applyLayoutConfiguration();
    void discardPendingDismissalActions();
    void animatePresentationFromViewControllerSafe(QNBasePhaseViewController* from);
    void animateDismissalToViewControllerSafe(QNBasePhaseViewController* to, std::uint64_t dismissal);
    void dismissalDidStop(std::uint64_t dismissal);
    layers::WidgetAnimationEffect& effect();

    std::shared_ptr<layers::Animator> animator_;
    FrontendPtr presentationFrontend_;
    std::shared_ptr<MixedPreferences> preferences_;
    kv::Subscription userFeaturesObservation_;
    PhasePtr currentPhase_;
    ScreenPtr currentScreen_;
    bool screenLoaded_ = false;
    std::optional<QNDuplicatesDetectionViewLayoutConfiguration> layoutConfiguration_;
    QNPhaseLayoutGuides layoutGuides_;
    std::function<void()> dismissalCompletion_;
    // Tells a dismissal's end from the end of one that an earlier presentation cut short.
    std::uint64_t dismissal_ = 0;
    QPointer<layers::WidgetAnimationEffect> effect_;
};

}  // namespace quorin
