#pragma once
// QNAddScanLocationsViewController: the locations phase's first screen, before any location is
// chosen: the logo, the big arrow button on the main circle and a hint line. The user adds the
// first locations with the arrow (which opens the suggested-locations sheet) or by dropping folders
// onto the window; while the phase offers a suggestion, its picture shows and both are ignored.
//
// A drag over the window morphs the arrow in and makes the circle look for it ("draggingInside",
// which the window binds the circle to); leaving and dropping always end that look, also when a
// suggestion appeared in the middle of the drag. Leaving for the list of locations flies the
// blocks out (logo and arrow to the left, hint to the right); coming back from it flies them in.
//
// Key-value keys: "draggingInside", "showingSuggestion". Main thread only.

#include <memory>

#include <QPointer>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanLocationSuggestion.h"
#include "SpecificTools/UI/Views/QNDropAcceptorView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNBasePhaseViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNEmbeddedViewControllerProtocols.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMorphingArrowButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/ScanLocationBlockMotion.h"
#include "platform/kv/Object.h"
#include "platform/kv/Subscription.h"

class QLabel;

namespace quorin {

class LocationsSelectionPhase;


class QNAddScanLocationsViewController : public QNBasePhaseViewController, public QNKeyViewSupportingViewController, public kv::Object {
    Q_OBJECT
public:
    static constexpr const char* kDraggingInsideKey = "draggingInside";
    static constexpr const char* kShowingSuggestionKey = "showingSuggestion";
    // Where the blocks fly from and to: shrunk to nothing and moved sideways.
    static constexpr double kFlyScale = scanlocationblocks::kAwayScale;
    static constexpr double kLeftBlocksShift = -100;
    static constexpr double kHintShift = 200;

    explicit QNAddScanLocationsViewController(std::shared_ptr<layers::Animator> animator, QObject* parent = nullptr);
    ~QNAddScanLocationsViewController() override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    std::shared_ptr<LocationsSelectionPhase> model() const;
    ScanLocationSuggestionsGroupPtr currentSuggestion() const;
    bool showingSuggestion() const { return currentSuggestion() != nullptr; }
    bool draggingInside() const { return draggingInside_; }

    // The arrow's action: the suggested-locations sheet, on the first screen and without a
    // suggestion showing only.
    void addFirstScanLocationsFromSender(RouterActionSender sender);

    QWidget* initialView() const override;
    QWidget* firstKeyView() const override;
    QWidget* lastKeyView() const override;

    QNMorphingArrowButton* addFirstLocationsButton() const { return arrowButton_; }
    QLabel* logoImageView() const { return logo_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* suggestionImageView() const { return suggestionImage_; }
    QNDropAcceptorView* dropAcceptorView() const { return dropAcceptor_; }
    QWidget* addFirstLocationContainerView() const { return arrowContainer_; }
    QWidget* logoContainerView() const { return logoContainer_; }
    QWidget* hintContainerView() const { return hintContainer_; }

protected:
    void viewDidLoad() override;
    PhasePtr phaseFromPresentationFrontend(const FrontendPtr& frontend) override;
    void didChangeCurrentScreen(const ScreenPtr& from, const ScreenPtr& to) override;
    void animatePresentationFromViewController(QNBasePhaseViewController* from) override;
    void animateDismissalToViewController(QNBasePhaseViewController* to) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class DropDelegate;
    friend class DropDelegate;

    void setDraggingInside(bool inside);
    void followSuggestion();
    void showSuggestion();
    void commonPrepareForPresentation();
    // The blocks at their fly-in start, and their spring to where they belong.
    void placeBlocksAway(double opacity, bool withSprings, std::function<void(bool)> onStop);
    void springBlocksIn();
    void dropBlockEffects();
    bool isFromList(QNBasePhaseViewController* other) const;

    std::shared_ptr<DropDelegate> dropDelegate_;
    bool draggingInside_ = false;
    kv::Subscription suggestionObservation_;
    QPointer<QNMorphingArrowButton> arrowButton_;
    QPointer<QLabel> logo_;
    QPointer<QLabel> hint_;
    QPointer<QLabel> suggestionImage_;
    QPointer<QNDropAcceptorView> dropAcceptor_;
    QPointer<QWidget> arrowContainer_;
    QPointer<QWidget> logoContainer_;
    QPointer<QWidget> hintContainer_;
};

}  // namespace quorin
