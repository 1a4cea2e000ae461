/*
 * Builds the screen that asks for the first scan locations and moves its three blocks (logo,
 * arrow, hint) when the phase goes to or from the list. A click on the arrow or a drop goes
 * through the phase's router; nothing here stores a location. The phase is read afresh through
 * model() on each use, while followSuggestion() rebinds to its suggestions group whenever the
 * current phase changes. A showing suggestion shuts both inputs. The blocks' moves are queued as
 * layer updates, and a dismissal detaches the arrow's hosting layer, which a presentation attaches
 * again.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddScanLocationsViewController.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "SpecificTools/UI/Controls/CommonAnimations.h"
#include "SpecificTools/UI/Controls/QNFonts.h"
#include "Tools/UI/AccessibilityIdentifier.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNCircleBackgroundView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMorphingArrowButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddMoreScanLocationsViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/ScanLocationBlockMotion.h"
#include "platform/layers/Animator.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin {

namespace {
using C = QNAddScanLocationsViewController;
// The arrow covers the middle of the main circle.
constexpr int kArrowButtonSide = 220;

using namespace scanlocationblocks;
}  // namespace

// Stands between the drop view and the router. It holds the controller through a QPointer because
// it is shared with the drop view and may outlive the controller; after that each callback does
// nothing or returns an empty list.
class QNAddScanLocationsViewController::DropDelegate final : public QNDropAcceptorViewDelegate {
public:
    explicit DropDelegate(QNAddScanLocationsViewController* owner) : owner_(owner) {}
    std::vector<FileUrl> acceptableDropURLs(QNDropAcceptorView&, std::vector<FileUrl> urls) override {
        auto router = this->router();
        if (!router) return {};
        return router->acceptableURLsFromScanLocationURLs(urls, false);
    }
    void didDropURLs(QNDropAcceptorView&, const std::vector<FileUrl>& urls) override {
        // The router is asked for again at the drop, since a suggestion may have appeared after
        // the drag came in; the dropped folders are then ignored.
        if (auto router = this->router()) router->addScanLocationURLs(urls, ScanLocationsSource(ScanLocationsSourceOutsideApplication::dragAndDrop));
    }
    void didEnterDragging(QNDropAcceptorView&) override {
        if (!owner_ || owner_->showingSuggestion()) return;
        owner_->setDraggingInside(true);
        owner_->arrowButton_->morphIn();
    }
    // Always, suggestion or not: one that appeared during the drag must not leave the drag look on.
    void didLeaveDragging(QNDropAcceptorView&) override { endDragging(); }
    void didPerformDragging(QNDropAcceptorView&) override { endDragging(); }

private:
    // None while a suggestion shows: nothing is then accepted or added.
    std::shared_ptr<DuplicatesDetectionRouter> router() const {
        if (!owner_ || owner_->showingSuggestion()) return nullptr;
        auto phase = owner_->model();
        return phase ? phase->router() : nullptr;
    }
    // Undoes both halves of didEnterDragging(). It also runs when that one returned early, so
    // clearing the flag and morphing out must do no harm without a start.
    void endDragging() {
        if (!owner_) return;
        owner_->setDraggingInside(false);
        owner_->arrowButton_->morphOut();
    }
    QPointer<QNAddScanLocationsViewController> owner_;
};

QNAddScanLocationsViewController::QNAddScanLocationsViewController(std::shared_ptr<layers::Animator> animator, QObject* parent)
    : QNBasePhaseViewController(std::move(animator), parent), dropDelegate_(std::make_shared<DropDelegate>(this)) {
    // A phase may come before the view is loaded; showSuggestion() then returns early and
    // viewDidLoad() catches up at its end.
    connect(this, &QNBasePhaseViewController::currentPhaseChanged, this, [this] { followSuggestion(); });
}

QNAddScanLocationsViewController::~QNAddScanLocationsViewController() = default;

// Both values are computed from getters, so a reader gets the current one, but a change has to be
// announced: through assign() for the drag flag and changeValuesForKeys() for the suggestion.
const kv::PropertyTable& QNAddScanLocationsViewController::table() {
    static const auto t = kv::PropertyTableBuilder<C>()
                              .computed<bool>(kDraggingInsideKey, [](const C& c) { return c.draggingInside(); })
                              .computed<bool>(kShowingSuggestionKey, [](const C& c) { return c.showingSuggestion(); })
                              .build();
    return t;
}

std::shared_ptr<LocationsSelectionPhase> QNAddScanLocationsViewController::model() const {
    return std::dynamic_pointer_cast<LocationsSelectionPhase>(currentPhase());
}

ScanLocationSuggestionsGroupPtr QNAddScanLocationsViewController::currentSuggestion() const {
    auto phase = model();
    return phase ? phase->currentSuggestionsGroup() : nullptr;
}

void QNAddScanLocationsViewController::setDraggingInside(bool inside) { assign(kDraggingInsideKey, draggingInside_, inside); }

QNBasePhaseViewController::PhasePtr QNAddScanLocationsViewController::phaseFromPresentationFrontend(const FrontendPtr& frontend) {
    return QNAddMoreScanLocationsViewController::locationsSelectionPhaseOf(frontend);
}

// The arrow is the sole keyboard stop here, hence initial, first and last at once. All three are
// null until viewDidLoad() has made it.
QWidget* QNAddScanLocationsViewController::initialView() const { return arrowButton_; }
QWidget* QNAddScanLocationsViewController::firstKeyView() const { return arrowButton_; }
QWidget* QNAddScanLocationsViewController::lastKeyView() const { return arrowButton_; }

void QNAddScanLocationsViewController::viewDidLoad() {
    QNBasePhaseViewController::viewDidLoad();
    QWidget* root = view();
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 24, 0, 40);

    logoContainer_ = new QWidget(root);
    auto* logoRow = new QVBoxLayout(logoContainer_);
    logoRow->setContentsMargins(0, 0, 0, 0);
    logo_ = new QLabel(logoContainer_);
    logo_->setAlignment(Qt::AlignCenter);
    const auto logoImage = app::applicationNamedImages().image("QuorinLogo", 2);
    if (logoImage) {
        QPixmap pixmap = QPixmap::fromImage(logoImage->image);
        pixmap.setDevicePixelRatio(2);
        logo_->setPixmap(pixmap);
    }
    logoRow->addWidget(logo_);
    column->addWidget(logoContainer_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    arrowContainer_ = new QWidget(root);
    auto* arrowRow = new QVBoxLayout(arrowContainer_);
    arrowRow->setContentsMargins(0, 0, 0, 0);
    arrowButton_ = new QNMorphingArrowButton(animator(), arrowContainer_);
    arrowButton_->setAccessibleName(tr("Add Folders"));
    arrowButton_->setFixedSize(kArrowButtonSide, kArrowButtonSide);
    arrowRow->addWidget(arrowButton_, 0, Qt::AlignCenter);
    // Shares the arrow's container, so it flies in and out with the arrow. Hidden until
    // showSuggestion() finds a group.
    suggestionImage_ = new QLabel(arrowContainer_);
    suggestionImage_->setAlignment(Qt::AlignCenter);
    suggestionImage_->hide();
    arrowRow->addWidget(suggestionImage_, 0, Qt::AlignCenter);
    column->addWidget(arrowContainer_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(arrowButton_, &QAbstractButton::clicked, this, [this] { addFirstScanLocationsFromSender(RouterActionSender::button); });

    hintContainer_ = new QWidget(root);
    auto* hintRow = new QVBoxLayout(hintContainer_);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hint_ = new QLabel(tr("Click the arrow or drop folders here to choose what to scan"), hintContainer_);
    hint_->setFont(tzLightFont(13));
    hint_->setAlignment(Qt::AlignCenter);
    hintRow->addWidget(hint_);
    column->addWidget(hintContainer_, 0, Qt::AlignHCenter);

    dropAcceptor_ = new QNDropAcceptorView(root);
    dropAcceptor_->setDelegate(dropDelegate_);
    // No layout manages the drop view, so it is sized by hand here and by eventFilter() on each
    // later resize of the root. It is raised to lie above the blocks.
    dropAcceptor_->setGeometry(root->rect());
    dropAcceptor_->raise();
    root->installEventFilter(this);

    if (auto phase = model()) {
        const auto& nodes = phase->accessibility().noneScreen();
        setupAsAccessibilityGroup(*root, QString::fromStdString(nodes.groupID()));
        setTzAccessibilityIdentifier(*arrowButton_, QString::fromStdString(nodes.addScanLocationsButton()));
        setTzAccessibilityIdentifier(*logo_, QString::fromStdString(nodes.logoImageView()));
        setTzAccessibilityIdentifier(*hint_, QString::fromStdString(nodes.hintLabel()));
    }
    showSuggestion();
}

bool QNAddScanLocationsViewController::eventFilter(QObject* watched, QEvent* event) {
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize && dropAcceptor_) dropAcceptor_->setGeometry(view()->rect());
    return QNBasePhaseViewController::eventFilter(watched, event);
}

// Drops the old subscription first, so that a replaced phase no longer calls back, then announces
// and shows the state of the new one. With no phase the suggestion counts as gone.
void QNAddScanLocationsViewController::followSuggestion() {
    suggestionObservation_ = kv::Subscription();
    if (auto phase = model()) {
        suggestionObservation_ = phase->observe(LocationsSelectionPhase::kCurrentSuggestionsGroupKey, kv::kObserveNew, [this](const kv::Change&) {
            // The block is empty as there is nothing to assign here: showingSuggestion() reads the
            // phase itself. The call just announces the key.
            changeValuesForKeys({kShowingSuggestionKey}, [] {});
            showSuggestion();
        });
    }
    changeValuesForKeys({kShowingSuggestionKey}, [] {});
    showSuggestion();
}

void QNAddScanLocationsViewController::showSuggestion() {
    if (!isViewLoaded()) return;
    const auto group = currentSuggestion();
    const auto image = group ? group->presentationItem()->image() : std::nullopt;
    // Fits the picture into 64 by 64 and keeps its shape: 128 by 256 becomes 32 by 64. A group
    // without a picture clears the old one, though the label is still made visible.
    suggestionImage_->setPixmap(image ? QPixmap::fromImage(image->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)) : QPixmap());
    suggestionImage_->setVisible(group != nullptr);
}

void QNAddScanLocationsViewController::addFirstScanLocationsFromSender(RouterActionSender sender) {
    auto phase = model();
    if (!phase || !phase->router() || showingSuggestion()) return;
    // The phase stays the same while its screen goes from none to some locations, so the screen is
    // tested as well as the phase.
    if (!std::dynamic_pointer_cast<NoneLocationsSelectionScreen>(currentScreen())) return;
    phase->router()->launchSuggestedSpacesPanel(sender);
}

void QNAddScanLocationsViewController::didChangeCurrentScreen(const ScreenPtr& from, const ScreenPtr& to) {
    // The first locations came: the offered suggestion has done its work.
    if (std::dynamic_pointer_cast<NoneLocationsSelectionScreen>(from) && std::dynamic_pointer_cast<SomeLocationsSelectionScreen>(to)) {
        if (auto phase = model()) phase->resetSuggestions();
    }
}

// A window has one list controller: the parent's.
bool QNAddScanLocationsViewController::isFromList(QNBasePhaseViewController* other) const {
    return dynamic_cast<QNAddMoreScanLocationsViewController*>(other) != nullptr;
}

void QNAddScanLocationsViewController::commonPrepareForPresentation() {
    arrowButton_->setUserInteractionEnabled(true);
    // Gives back what animateDismissalToViewController() took away. The layer comes from the
    // parent's circle, so under another kind of parent the arrow gets none here.
    if (auto* detection = dynamic_cast<QNDuplicatesDetectionViewController*>(parentViewController())) {
        arrowButton_->setHostingLayer(detection->circleBackgroundView()->arrowButtonHost());
    }
}

// With springs the blocks fly out from where they are shown now; without, they are put straight at
// the away place. Opacity is set in both cases. onStop goes to each of the three springs, not once
// to the group, and is not used without springs.
void QNAddScanLocationsViewController::placeBlocksAway(double opacity, bool withSprings, std::function<void(bool)> onStop) {
    layers::Transaction transaction(*animator());
    const std::pair<QWidget*, double> blocks[] = {{arrowContainer_, kLeftBlocksShift}, {logoContainer_, kLeftBlocksShift}, {hintContainer_, kHintShift}};
    for (const auto& [block, shift] : blocks) {
        auto& motion = motionOf(*block, animator());
        if (withSprings) {
            springBlock(motion, shownTransform(motion), awayTransform(shift), onStop);
        } else {
            placeBlock(motion, awayTransform(shift));
        }
        motion.setOpacity(opacity);
    }
}

// Springs to the identity transform, which is each block's place in the layout. It leaves the
// opacity alone, so placeBlocksAway() has to set it to 1 beforehand.
void QNAddScanLocationsViewController::springBlocksIn() {
    layers::Transaction transaction(*animator());
    for (QWidget* block : {arrowContainer_.data(), logoContainer_.data(), hintContainer_.data()}) {
        auto& motion = motionOf(*block, animator());
        springBlock(motion, shownTransform(motion), layers::Transform3D(), nullptr);
    }
}

void QNAddScanLocationsViewController::dropBlockEffects() { dropEffects({arrowContainer_, logoContainer_, hintContainer_}); }

void QNAddScanLocationsViewController::animatePresentationFromViewController(QNBasePhaseViewController* from) {
    commonPrepareForPresentation();
    if (!isFromList(from)) {
        // An earlier dismissal leaves the blocks shifted and at opacity 0. The base class does not
        // know the blocks, so their effects go first, or the screen would come up without them.
        dropBlockEffects();
        QNBasePhaseViewController::animatePresentationFromViewController(from);
        return;
    }
    view()->setGraphicsEffect(nullptr);
    // The start positions are drawn in one pass and the springs start in a later one, so they
    // spring from there and not from where the blocks were.
    enqueueLayerUpdate([self = QPointer(this)](QNLayerUpdatingView&, layers::Layer&) {
        if (!self) return;
        self->placeBlocksAway(1, false, nullptr);
        self->animator()->post([self] {
            if (self) self->enqueueLayerUpdate([self](QNLayerUpdatingView&, layers::Layer&) {
                if (self) self->springBlocksIn();
            });
        });
    });
}

// Takes the same way out whichever screen follows. The arrow gives up its layer and its clicks
// right away, before the queued springs run.
void QNAddScanLocationsViewController::animateDismissalToViewController(QNBasePhaseViewController*) {
    arrowButton_->setHostingLayer({});
    arrowButton_->setUserInteractionEnabled(false);
    view()->setGraphicsEffect(nullptr);
    // The stop handler is fetched now, not when the update runs, and travels with the springs.
    // Once the controller is gone the update starts nothing and the handler is not passed on.
    enqueueLayerUpdate([self = QPointer(this), onStop = dismissalStopHandler()](QNLayerUpdatingView&, layers::Layer&) {
        if (self) self->placeBlocksAway(0, true, onStop);
    });
}

}  // namespace quorin
