#pragma once
// QNDuplicatesDetectionViewController: the content of the detection window. Its view holds the main
// circle that runs behind every phase, the container into which one phase controller is embedded
// at a time, the logo of the top bar and the achievements button. It follows the presentation
// frontend's presented screen: the screen's attributes decide which phase controller is embedded,
// how the circle looks and where it stands, and how the logo shows. It is the frontend's window
// (frontendDelegate(), held weakly by the frontend): it runs the two-step hand-over of screens
// (every phase controller gets ready, then the screen changes), plays the completion sounds,
// reports the end of the launch animations to its delegate once, and passes the panels and
// prompts the frontend asks for to its panels.
//
// The nine phase controllers are made on first use (all of them once the view loads), each given
// the layout configuration; the controller owns them for its whole life.
//
// Key-value keys, announced on each change: "presentationFrontend", "currentScreen",
// "currentPhase", "mainCircleProgressType".
//
// Main thread only; the hand-over's ready call and the launch report run in later turns of the
// animator's executor, and none runs once the controller has gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>

#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "SpecificTools/UI/Containment/QNViewController.h"
#include "Tools/Sources/RouterActionSender.h"
#include "app/Sources/Application/MainMenu/WindowUndoManaging.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNEstimationRadarLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewLayoutConfiguration.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributeTypes.h"
#include "platform/dispatch/TimerService.h"
#include "platform/kv/Binding.h"
#include "platform/kv/Object.h"
#include "platform/kv/Subscription.h"

class QGridLayout;
class QLabel;

namespace quorin {

namespace layers {
class Animator;
}
namespace undo {
class UndoManager;
}
class BaseDuplicatesDetectionPhase;
class BaseDuplicatesDetectionScreen;
class MixedPreferences;
class PresentationFrontendDelegate;
class QNAchievementsButtonStandIn;
class QNBasePhaseViewController;
class QNCircleBackgroundView;
class QNCircleBackgroundViewDelegate;
class QNDuplicatesDetectionPanels;
class QNDuplicatesDetectionViewControllerDelegate;
class QNLogoButton;
class SoundEngine;
class TZErrorPresentationController;

class QNDuplicatesDetectionViewController : public QNViewController,
                                            public kv::Object,
                                            public app::WindowUndoManaging,
                                            public LoggingObject {
    Q_OBJECT
public:
    using FrontendPtr = std::shared_ptr<kv::Object>;
    using ScreenPtr = std::shared_ptr<BaseDuplicatesDetectionScreen>;
    using PhasePtr = std::shared_ptr<BaseDuplicatesDetectionPhase>;
    using Slot = QNEmbeddedPhaseViewController;
    // Makes the phase controller of a slot; the detection view controller takes it over.
    using PhaseViewControllerFactory = std::function<QNBasePhaseViewController*(Slot slot, const std::shared_ptr<layers::Animator>& animator)>;

    struct Environment {
        std::shared_ptr<layers::Animator> animator;
        QNEstimationRadarLayer::ImageSource circleImages;
        // None: no sounds.
        std::shared_ptr<SoundEngine> sounds;
        // None: every request answered as cancelled.
        std::shared_ptr<QNDuplicatesDetectionPanels> panels;
        // Where the frontend's errors and questions are shown, as sheets on the view's window.
        std::shared_ptr<TZErrorPresentationController> errors;
        // None: placeholders for every slot.
        PhaseViewControllerFactory makePhaseViewController;
        // None: the one the user's language recommends.
        std::optional<QNDuplicatesDetectionViewLayoutConfiguration> layoutConfiguration;
    };

    static constexpr const char* kPresentationFrontendKey = "presentationFrontend";
    static constexpr const char* kCurrentScreenKey = "currentScreen";
    static constexpr const char* kCurrentPhaseKey = "currentPhase";
    static constexpr const char* kMainCircleProgressTypeKey = "mainCircleProgressType";

    // The logo block.
    static constexpr double kLogoAnimationDuration = 0.25;
    static constexpr double kLogoTop = 5.0;
    static constexpr double kLogoTopWithTitle = 22.0;
    static constexpr double kDimmedLogoOpacity = static_cast<double>(0.7f);
    // The container's size while its size constraints are on.
    static constexpr int kCurrentPhaseWidth = 1000;
    static constexpr int kCurrentPhaseHeight = 620;

    explicit QNDuplicatesDetectionViewController(Environment environment, QObject* parent = nullptr);
    ~QNDuplicatesDetectionViewController() override;

    // --- the frontend: any object with the frontend's keys; a PresentationFrontend also gets this
    // controller's frontendDelegate() as its delegate (the old one loses it).
    const FrontendPtr& presentationFrontend() const { return presentationFrontend_; }
    void setPresentationFrontend(FrontendPtr frontend);
    std::shared_ptr<PresentationFrontendDelegate> frontendDelegate() const;

    std::shared_ptr<QNDuplicatesDetectionViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QNDuplicatesDetectionViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    const ScreenPtr& currentScreen() const { return currentScreen_; }
    const PhasePtr& currentPhase() const { return currentPhase_; }
    std::int64_t mainCircleProgressType() const { return mainCircleProgressType_; }
    void setMainCircleProgressType(std::int64_t type) { assign(kMainCircleProgressTypeKey, mainCircleProgressType_, type); }
    const QNDuplicatesDetectionViewLayoutConfiguration& layoutConfiguration() const { return layoutConfiguration_; }
    // The logo as a screen's logoViewVisibility asks (QNLogoViewVisibility; another value changes
    // nothing), animated; the view is loaded first. Each presented screen applies its own.
    void applyLogoViewVisibility(std::int64_t visibility);
    std::int64_t logoViewVisibility() const { return logoViewVisibility_; }

    // --- the view's parts (the view is loaded on first use)
    QNCircleBackgroundView* circleBackgroundView();
    QWidget* currentPhaseContainerView();
    QWidget* logoContainerView();
    QNLogoButton* logoView();
    QLabel* logoTextField();
    QNAchievementsButtonStandIn* achievementNotificationButton();

    // --- the phase controllers, each made on first use
    QNBasePhaseViewController* phaseViewController(Slot slot);
    QNBasePhaseViewController* loadingStateViewController() { return phaseViewController(Slot::loadingState); }
    QNBasePhaseViewController* addScanLocationsViewController() { return phaseViewController(Slot::addScanLocations); }
    QNBasePhaseViewController* addMoreScanLocationsViewController() { return phaseViewController(Slot::addMoreScanLocations); }
    QNBasePhaseViewController* scanProgressViewController() { return phaseViewController(Slot::scanProgress); }
    QNBasePhaseViewController* briefScanResultsViewController() { return phaseViewController(Slot::briefScanResults); }
    QNBasePhaseViewController* noScanResultsViewController() { return phaseViewController(Slot::noScanResults); }
    QNBasePhaseViewController* detailedScanResultsViewController() { return phaseViewController(Slot::detailedScanResults); }
    QNBasePhaseViewController* cleanProgressViewController() { return phaseViewController(Slot::cleanProgress); }
    QNBasePhaseViewController* cleanResultsViewController() { return phaseViewController(Slot::cleanResults); }
    // Eight of them, in order: loading state, add scan locations, scan progress, brief results, no
    // results, detailed results, clean progress, clean results (the add-more controller is not).
    std::vector<QNBasePhaseViewController*> allPhaseViewController();

    // The current screen's controller, and the one embedded now (they differ only while the view
    // has not loaded).
    QNBasePhaseViewController* embeddedViewController();
    QNBasePhaseViewController* shownViewController() const { return shown_; }
    // The embedded controller's first widget to focus; null when it offers none.
    QWidget* initialView() const;

    // --- the window's keyboard loop: the top bar's ends (the back button, the search field); the
    // loop runs first → … → last → the embedded controller's first … last → first.
    void setTopBarKeyViews(QWidget* first, QWidget* last);

    // --- the window's two big buttons, with the sender described by the window.
    void performMainAction(const std::optional<RouterSenderInfo>& sender);
    void performSecondaryAction(const std::optional<RouterSenderInfo>& sender);

    // --- undo: the frontend's undo manager (none without one).
    undo::UndoManager* undoManager() const;
    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;

    // --- what other controllers ask of it
    bool achievementsButtonHidden() const { return achievementsButtonHidden_; }
    void setCircleBackgroundViewHidden(bool hidden, bool animated);
    void activateCurrentPhaseConstraints();
    void deactivateCurrentPhaseConstraints();
    bool currentPhaseConstraintsActive() const { return currentPhaseConstraintsActive_; }

    // --- the hand-over, as the frontend asks for it
    void suggestPresentedScreen(const ScreenPtr& screen, std::function<void()> readyToPresent);
    void didChangePresentedScreen(const ScreenPtr& from, const ScreenPtr& to);

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
    std::string logAuthor() const override { return "QNDuplicatesDetectionViewController"; }

signals:
    void embeddedViewControllerChanged();
    void initialViewChanged();
    void achievementsButtonHiddenChanged();

protected:
    QWidget* makeView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class FrontendDelegate;
    class CircleDelegate;
    friend class FrontendDelegate;
    friend class CircleDelegate;
    static std::shared_ptr<PresentationFrontendDelegate> makeFrontendDelegate(QNDuplicatesDetectionViewController* controller);
    static std::shared_ptr<QNCircleBackgroundViewDelegate> makeCircleDelegate(QNDuplicatesDetectionViewController* controller);

    void setCurrentScreen(ScreenPtr screen);
    // A part of the view, which is loaded first.
    template <typename T>
    T* loadedPart(T* QNDuplicatesDetectionViewController::*part) {
        view();
        return this->*part;
    }
    void animateLogo(double opacity, double top);
    void bindCircleBackgroundView();
    void bindOrLog(kv::Object& target, const char* targetKey, const char* sourceKeyPath, kv::AnyValue placeholder);
    void followFrontend();
    void updateAchievementsButtonHidden();
    void didChangeEmbeddedViewController(QNBasePhaseViewController* toEmbed, QNBasePhaseViewController* toRemove);
    void stitchKeyViewLoop();
    void layOutView();
    void circleDidFinishAnimatingProgressType(std::int64_t type);
    // The circle's ties to the brief results (its diagram's clicks) and to the add-locations
    // controller (its dragging look).
    void connectToCircle(Slot slot, QNBasePhaseViewController* controller);
    void reportLaunchAnimationsFinished();
    void presentFrontendError(const Error& error);

    const std::shared_ptr<layers::Animator> animator_;
    const QNEstimationRadarLayer::ImageSource circleImages_;
    const std::shared_ptr<SoundEngine> sounds_;
    const std::shared_ptr<QNDuplicatesDetectionPanels> panels_;
    const std::shared_ptr<TZErrorPresentationController> errors_;
    const PhaseViewControllerFactory makePhaseViewController_;
    const QNDuplicatesDetectionViewLayoutConfiguration layoutConfiguration_;
    std::shared_ptr<PresentationFrontendDelegate> frontendDelegate_;
    std::shared_ptr<QNCircleBackgroundViewDelegate> circleDelegate_;
    std::weak_ptr<QNDuplicatesDetectionViewControllerDelegate> delegate_;

    FrontendPtr presentationFrontend_;
    ScreenPtr currentScreen_;
    PhasePtr currentPhase_;
    std::int64_t mainCircleProgressType_ = QNMainCircleProgressTypeNone;
    std::int64_t logoViewVisibility_ = QNLogoViewVisibilityHidden;
    bool achievementsButtonHidden_ = true;
    bool currentPhaseConstraintsActive_ = true;
    bool launchAnimationsReported_ = false;

    std::vector<std::pair<Slot, QNBasePhaseViewController*>> phaseViewControllers_;
    QPointer<QNBasePhaseViewController> shown_;
    QPointer<QWidget> firstKeyViewOfTopBar_;
    QPointer<QWidget> lastKeyViewOfTopBar_;

    QNCircleBackgroundView* circle_ = nullptr;
    QWidget* container_ = nullptr;
    QGridLayout* containerLayout_ = nullptr;
    QWidget* logoContainer_ = nullptr;
    QNLogoButton* logo_ = nullptr;
    QLabel* logoText_ = nullptr;
    QNAchievementsButtonStandIn* achievementsButton_ = nullptr;
    double logoTop_ = kLogoTop;

    std::vector<kv::Binding> circleBindings_;
    kv::Subscription screenObservation_;
    kv::Subscription preparingObservation_;
    std::vector<kv::Subscription> achievementsObservations_;
    std::shared_ptr<MixedPreferences> preferences_;
    kv::Subscription userFeaturesObservation_;
    dispatch::TimerHandle launchReportTimer_;
};

}  // namespace quorin
