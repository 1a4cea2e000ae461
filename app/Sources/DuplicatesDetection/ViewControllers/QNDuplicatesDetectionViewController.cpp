/*
 * Turns the frontend's presented screen into what the detection window shows. A frontend passed to
 * setPresentationFrontend() goes to the phase controllers and is then observed; each screen it
 * presents reaches setCurrentScreen(), which updates the announced keys, the logo and the
 * achievements button and then embeds the screen's phase controller. The main circle is driven
 * through key-value bindings on this controller's own keys, so it follows a change of frontend or
 * screen without further calls. Screen changes may arrive before the view exists: state is stored
 * then, and viewDidLoad() applies it to the widgets. Embedding also rebuilds the keyboard loop,
 * while undo and the two big buttons are forwarded to the frontend or the screen.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionViewController.h"

#include <algorithm>
#include <array>

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "Tools/UI/AccessibilityIdentifier.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNAchievementsButtonStandIn.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNLogoButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNCircleBackgroundView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNBasePhaseViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNCancellingDuplicatesDetectionPanels.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNEmbeddedViewControllerProtocols.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPlaceholderPhaseViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddMoreScanLocationsViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddScanLocationsViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributes.h"
#include "platform/layers/Animation.h"
#include "platform/layers/Animator.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"
#include "platform/undo/UndoManager.h"

namespace quorin {

namespace {

using Slot = QNEmbeddedPhaseViewController;

// The order in which the nine are made and handed the frontend.
constexpr std::array kAllSlots{Slot::loadingState,    Slot::addScanLocations,    Slot::addMoreScanLocations,
                               Slot::scanProgress,    Slot::briefScanResults,    Slot::noScanResults,
                               Slot::detailedScanResults, Slot::cleanProgress,   Slot::cleanResults};
// The eight every hand-over waits for.
constexpr std::array kHandOverSlots{Slot::loadingState,  Slot::addScanLocations,    Slot::scanProgress, Slot::briefScanResults,
                                    Slot::noScanResults, Slot::detailedScanResults, Slot::cleanProgress, Slot::cleanResults};

// Used when the environment brings no factory of its own. Two slots get their real controllers
// even so; the other slots get the generic placeholder, which is told the slot it stands for. Each
// call makes a new object, and phaseViewController() takes it over.
QNDuplicatesDetectionViewController::PhaseViewControllerFactory placeholderFactory() {
    return [](Slot slot, const std::shared_ptr<layers::Animator>& animator) -> QNBasePhaseViewController* {
        if (slot == Slot::addScanLocations) return new QNAddScanLocationsViewController(animator);
        if (slot == Slot::addMoreScanLocations) return new QNAddMoreScanLocationsViewController(animator);
        return new QNPlaceholderPhaseViewController(slot, animator);
    };
}

constexpr int kLogoWidth = 160;
constexpr int kLogoImageHeight = 32;
constexpr int kLogoTitleHeight = 18;
constexpr int kAchievementsButtonMargin = 14;

// A widget holds one graphics effect at a time, and setting another deletes the first. Reusing the
// effect keeps its present values, so a new animation can start from where a running one stands. A
// widget with an effect of some other type would lose it here.
layers::WidgetAnimationEffect& motionEffectOf(QWidget& widget, const std::shared_ptr<layers::Animator>& animator) {
    if (auto* effect = dynamic_cast<layers::WidgetAnimationEffect*>(widget.graphicsEffect())) return *effect;
    auto* effect = new layers::WidgetAnimationEffect(animator, layers::HostFlipping::Flipped, &widget);
    widget.setGraphicsEffect(effect);
    return *effect;
}

// A number as the layer shows it now; `fallback` when it shows none.
double shownNumber(const layers::Layer& layer, std::string_view keyPath, double fallback) {
    // A value held as any type but double also ends in the fallback.
    const auto value = layer.presentedValue(keyPath);
    if (const double* number = value ? std::get_if<double>(&*value) : nullptr) return *number;
    return fallback;
}

}  // namespace

// Panels and factory are tested before they are moved from, so their defaults come in only when
// the environment left them empty. After construction both are set, and callers use them without a
// check.
QNDuplicatesDetectionViewController::QNDuplicatesDetectionViewController(Environment environment, QObject* parent)
    : QNViewController(parent),
      animator_(std::move(environment.animator)),
      circleImages_(std::move(environment.circleImages)),
      sounds_(std::move(environment.sounds)),
      panels_(environment.panels ? std::move(environment.panels) : std::make_shared<QNCancellingDuplicatesDetectionPanels>()),
      errors_(std::move(environment.errors)),
      makePhaseViewController_(environment.makePhaseViewController ? std::move(environment.makePhaseViewController) : placeholderFactory()),
      layoutConfiguration_(environment.layoutConfiguration.value_or(QNDuplicatesDetectionViewLayoutConfiguration::recommendedConfiguration())) {
    frontendDelegate_ = makeFrontendDelegate(this);
    circleDelegate_ = makeCircleDelegate(this);
}

// The bindings go first, while this object and the circle they join are both still whole. The
// frontend may outlive this controller and may have been given another delegate since, so the
// delegate is cleared only if it is still this controller's.
QNDuplicatesDetectionViewController::~QNDuplicatesDetectionViewController() {
    launchReportTimer_.cancel();
    circleBindings_.clear();
    if (auto frontend = std::dynamic_pointer_cast<PresentationFrontend>(presentationFrontend_)) {
        if (frontend->delegate() == frontendDelegate_) frontend->setDelegate({});
    }
}

const kv::PropertyTable& QNDuplicatesDetectionViewController::table() {
    using C = QNDuplicatesDetectionViewController;
    // Built once and shared by all instances. The first three keys can only be read through the
    // table; the progress type also has a setter, so it can be written by key.
    static const auto t = kv::PropertyTableBuilder<C>()
                              .computed<FrontendPtr>(kPresentationFrontendKey, [](const C& c) { return c.presentationFrontend(); })
                              .computed<ScreenPtr>(kCurrentScreenKey, [](const C& c) { return c.currentScreen(); })
                              .computed<PhasePtr>(kCurrentPhaseKey, [](const C& c) { return c.currentPhase(); })
                              .computed<std::int64_t>(
                                  kMainCircleProgressTypeKey, [](const C& c) { return c.mainCircleProgressType(); },
                                  [](C& c, std::int64_t type) { c.setMainCircleProgressType(type); })
                              .build();
    return t;
}

// --- the frontend

void QNDuplicatesDetectionViewController::setPresentationFrontend(FrontendPtr frontend) {
    // Setting the same frontend again changes nothing: no announcement, and the observations stay
    // as they are.
    if (frontend == presentationFrontend_) return;
    if (auto old = std::dynamic_pointer_cast<PresentationFrontend>(presentationFrontend_)) {
        // Another window may have taken the old frontend over by now; its delegate must not be
        // removed.
        if (old->delegate() == frontendDelegate_) old->setDelegate({});
    }
    // The order matters from here on: the new frontend gets its delegate and every phase
    // controller made so far gets the frontend before followFrontend() runs, because that call can
    // embed a controller at once, which must not be presented with the old frontend.
    assign(kPresentationFrontendKey, presentationFrontend_, std::move(frontend));
    if (auto now = std::dynamic_pointer_cast<PresentationFrontend>(presentationFrontend_)) now->setDelegate(frontendDelegate_);
    for (const auto& [slot, controller] : phaseViewControllers_) controller->setPresentationFrontend(presentationFrontend_);
    followFrontend();
}

std::shared_ptr<PresentationFrontendDelegate> QNDuplicatesDetectionViewController::frontendDelegate() const { return frontendDelegate_; }

// Drops everything tied to the old frontend before it looks at the new one, so no late change from
// the old one can reach this controller. Works for any key-value object: everything is read by
// key, and a missing or differently typed value counts as none.
void QNDuplicatesDetectionViewController::followFrontend() {
    screenObservation_ = {};
    achievementsObservations_.clear();
    userFeaturesObservation_ = {};
    preferences_ = nullptr;
    if (!presentationFrontend_) {
        // Without a frontend there is no screen: the embedded controller is dismissed, the circle
        // falls back to its placeholders and the button is hidden, as preferences_ is null by now.
        setCurrentScreen(nullptr);
        updateAchievementsButtonHidden();
        return;
    }
    // The initial notification delivers the screen already presented, so a frontend that is set
    // late still shows its screen without waiting for the next change.
    screenObservation_ = presentationFrontend_->observe(PresentationFrontend::kPresentedScreenKey, kv::kObserveInitial | kv::kObserveNew,
                                                        [this](const kv::Change& change) {
                                                            setCurrentScreen(change.newValue.as<ScreenPtr>().value_or(nullptr));
                                                        });
    // These are the inputs of the button's rule that come from the frontend. No initial
    // notification is asked for, since the update at the end of this method covers the starting
    // state.
    for (const char* keyPath : {"currentPhase", "cleanResultsPhase.hasQuorinPhotosPromo", "cleanResultsPhase.quorinPhotosPromoActive"}) {
        achievementsObservations_.push_back(presentationFrontend_->observe(keyPath, kv::kObserveNew, [this](const kv::Change&) {
            updateAchievementsButtonHidden();
        }));
    }
    const auto provider = presentationFrontend_->valueForKey("preferencesProvider").as<std::shared_ptr<PreferencesProvider>>().value_or(nullptr);
    if (provider) preferences_ = provider->mixedPreferences();
    if (preferences_) {
        userFeaturesObservation_ = preferences_->observe("userFeatures", kv::kObserveNew, [this](const kv::Change&) {
            updateAchievementsButtonHidden();
        });
    }
    updateAchievementsButtonHidden();
}

// The user's preference decides, and no preferences means hidden. While the clean results are the
// current phase the promo flags replace that rule altogether: with achievements hidden by
// preference but both flags false, the button shows; with one flag true it is hidden whatever the
// preference says.
void QNDuplicatesDetectionViewController::updateAchievementsButtonHidden() {
    bool hidden = !preferences_ || preferences_->userFeatures().isAchievementsHidden();
    if (presentationFrontend_) {
        const auto current = presentationFrontend_->valueForKey("currentPhase").as<std::shared_ptr<kv::Object>>().value_or(nullptr);
        const auto cleanResults = presentationFrontend_->valueForKey("cleanResultsPhase").as<std::shared_ptr<kv::Object>>().value_or(nullptr);
        // The null test matters: with neither phase present the two pointers would be equal, and
        // the lines below would read through a null one.
        if (current && current == cleanResults) {
            hidden = cleanResults->valueForKey("hasQuorinPhotosPromo").as<bool>().value_or(false) ||
                     cleanResults->valueForKey("quorinPhotosPromoActive").as<bool>().value_or(false);
        }
    }
    // Done even if the stored state is unchanged, because the widget may have been made after that
    // state was worked out. The signal below goes out only on a real change.
    if (achievementsButton_) achievementsButton_->setVisible(!hidden);
    if (hidden == achievementsButtonHidden_) return;
    achievementsButtonHidden_ = hidden;
    emit achievementsButtonHiddenChanged();
}

// --- the screen

void QNDuplicatesDetectionViewController::setCurrentScreen(ScreenPtr screen) {
    // Presenting the same screen again is ignored, so neither the logo nor the embedded view
    // animates anew.
    if (screen == currentScreen_) return;
    // Screen, phase and progress type are announced before the new controller is embedded, so the
    // circle's bindings already follow the new screen when that controller is presented. A null
    // screen clears the phase and sets the progress type to none.
    assign(kCurrentScreenKey, currentScreen_, screen);
    assign(kCurrentPhaseKey, currentPhase_, screen ? screen->basePhase() : nullptr);
    setMainCircleProgressType(screen ? screen->valueForKey(presentation::kMainCircleProgressTypeKey).as<std::int64_t>().value_or(QNMainCircleProgressTypeNone)
                                     : QNMainCircleProgressTypeNone);
    if (screen) {
        const auto visibility = screen->valueForKey(presentation::kLogoViewVisibilityKey).as<std::int64_t>();
        // Before the view has loaded the value is left alone, as applying it would load the view;
        // viewDidLoad() reads it from the screen again.
        if (visibility && isViewLoaded()) applyLogoViewVisibility(*visibility);
    }
    if (achievementsButton_) {
        achievementsButton_->setButtonAppearance(
            screen ? screen->valueForKey(presentation::kAchievementButtonAppearanceKey).as<std::int64_t>().value_or(0) : 0);
    }
    // shown_ still names the controller of the previous screen here, so it is the one to remove.
    // When both screens use the same controller, the call returns at once.
    if (isViewLoaded()) didChangeEmbeddedViewController(embeddedViewController(), shown_);
}

void QNDuplicatesDetectionViewController::applyLogoViewVisibility(std::int64_t visibility) {
    view();
    switch (visibility) {
        // Hiding is immediate and leaves opacity and place alone, so the next visible state
        // animates from the values the logo had when it was hidden.
        case QNLogoViewVisibilityHidden:
            logoContainer_->setVisible(false);
            break;
        // Visible and dimmed share image and place and differ only in opacity, 1.0 against 0.7, so
        // going from one to the other is a plain fade.
        case QNLogoViewVisibilityVisible:
        case QNLogoViewVisibilityDimmed:
            logoContainer_->setVisible(true);
            logoText_->setVisible(false);
            // A missing image gives an empty one; the logo then shows nothing but keeps its place.
            logo_->setImage(QStringLiteral("QuorinDarkLogo"), app::applicationNamedImages().image("QuorinDarkLogo", 2).value_or(NamedImage{}).image);
            animateLogo(visibility == QNLogoViewVisibilityDimmed ? kDimmedLogoOpacity : 1.0, kLogoTop);
            break;
        case QNLogoViewVisibilityWithTitle:
            logoContainer_->setVisible(true);
            logoText_->setVisible(true);
            logo_->setImage(QStringLiteral("QuorinLogo"), app::applicationNamedImages().image("QuorinLogo", 2).value_or(NamedImage{}).image);
            animateLogo(1.0, kLogoTopWithTitle);
            break;
        // Leaves before the value is stored, so logoViewVisibility() goes on naming the last state
        // that was really applied.
        default:
            return;
    }
    logoViewVisibility_ = visibility;
    // Pressed, the logo shows what it shows now.
    logo_->setAlternateImage(logo_->image());
}

// Moves and fades the logo block from what is on screen now, not from the last target, so a change
// that comes in the middle of an animation does not jump.
void QNDuplicatesDetectionViewController::animateLogo(double opacity, double top) {
    layers::Transaction transaction(*animator_);
    // One effect for the block (nested graphics effects would paint one device twice): its opacity
    // is the logo's, which is all the block shows whenever it is dimmed (the title is hidden then).
    auto& motion = motionEffectOf(*logoContainer_, animator_).motion();
    // Must be read before the new opacity is set, as the animation starts from the old look.
    const double shownOpacity = shownNumber(motion, "opacity", 1.0);
    motion.setOpacity(opacity);
    if (shownOpacity != opacity) {
        layers::BasicAnimation animation("opacity");
        animation.from = shownOpacity;
        animation.to = opacity;
        animation.duration = kLogoAnimationDuration;
        motion.add(animation, "opacity");
    }
    // The block takes its new place at once and is drawn moving there from where it was seen.
    const double shownOffset = shownNumber(motion, "position.y", 0.0) + (logoTop_ - top);
    // The offset above needs the old top, so the new one is stored only now. From 5 to 22 at rest
    // the offset is 0 + (5 - 22) = -17: the block is laid out at 22, drawn at 5 and slides down.
    // Turned back when the offset has reached -10, it is seen at 12; the new offset is -10 + (22 -
    // 5) = 7, and 5 + 7 is 12 again.
    logoTop_ = top;
    layOutView();
    // Zero when the top stays the same and no move is running, as when the logo is only dimmed.
    if (shownOffset != 0) {
        layers::BasicAnimation animation("position.y");
        animation.from = shownOffset;
        animation.to = 0.0;
        animation.duration = kLogoAnimationDuration;
        motion.add(animation, "position");
    }
}

// --- the view

QWidget* QNDuplicatesDetectionViewController::makeView() {
    // Only builds the widget tree; places come from layOutView() and content from viewDidLoad().
    // Each part is a child of the root or of another part, so the raw pointers kept here own
    // nothing and are valid only as long as the root lives.
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("duplicatesDetectionView"));
    circle_ = new QNCircleBackgroundView(animator_, circleImages_, root);
    circle_->setObjectName(QStringLiteral("circleBackgroundView"));
    container_ = new QWidget(root);
    container_->setObjectName(QStringLiteral("currentPhaseContainerView"));
    containerLayout_ = new QGridLayout(container_);
    containerLayout_->setContentsMargins(0, 0, 0, 0);
    logoContainer_ = new QWidget(root);
    logoContainer_->setObjectName(QStringLiteral("logoContainerView"));
    logo_ = new QNLogoButton(logoContainer_);
    logoText_ = new QLabel(tr("Duplicate Finder"), logoContainer_);
    logoText_->setObjectName(QStringLiteral("logoTextField"));
    logoText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    logoText_->setVisible(false);
    achievementsButton_ = new QNAchievementsButtonStandIn(root);
    // The button's state may have been worked out before the view existed, so the new widget takes
    // it over.
    achievementsButton_->setVisible(!achievementsButtonHidden_);
    // The root is a plain widget, so its resizes are noticed through a filter and passed to
    // layOutView().
    root->installEventFilter(this);
    return root;
}

void QNDuplicatesDetectionViewController::viewDidLoad() {
    // Comes before the remaining controllers are made: this call ties those that already exist to
    // the circle, and phaseViewController() ties each later one as it is made, so each is
    // connected once.
    bindCircleBackgroundView();
    for (const Slot slot : kAllSlots) phaseViewController(slot);
    const auto& tree = DuplicatesDetectionWorkflowModule::accessibility();
    setTzAccessibilityIdentifier(*achievementsButton_, QString::fromStdString(tree.achievementsButton()));
    updateAchievementsButtonHidden();
    // Catches up with a screen that was presented before the view existed, as setCurrentScreen()
    // skips the logo, the button and the embedding until then.
    if (currentScreen_) {
        if (const auto visibility = currentScreen_->valueForKey(presentation::kLogoViewVisibilityKey).as<std::int64_t>()) applyLogoViewVisibility(*visibility);
        achievementsButton_->setButtonAppearance(currentScreen_->valueForKey(presentation::kAchievementButtonAppearanceKey).as<std::int64_t>().value_or(0));
    } else {
        logoContainer_->setVisible(false);
    }
    layOutView();
    // Embedding comes last, when circle, logo and layout are ready for the controller's
    // appearance.
    didChangeEmbeddedViewController(embeddedViewController(), shown_);
}

bool QNDuplicatesDetectionViewController::eventFilter(QObject* watched, QEvent* event) {
    // The loaded test comes first because view() would otherwise load the view from inside an
    // event filter. The event is never consumed here.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize) layOutView();
    return QNViewController::eventFilter(watched, event);
}

void QNDuplicatesDetectionViewController::layOutView() {
    // Can be called before the view is made, for example when the phase constraints are switched;
    // the flag is then already stored and the layout follows on loading.
    if (!circle_) return;
    const QRect bounds = view()->rect();
    circle_->setGeometry(bounds);
    // With the constraints on, the container keeps its fixed size and is centred: in a view of
    // 1200 by 800 it starts at 100, 90. It does not shrink with the view, so in a smaller one it
    // reaches past the edges. With them off, it fills the view.
    if (currentPhaseConstraintsActive_) {
        QRect box(0, 0, kCurrentPhaseWidth, kCurrentPhaseHeight);
        box.moveCenter(bounds.center());
        container_->setGeometry(box);
    } else {
        container_->setGeometry(bounds);
    }
    const int logoHeight = kLogoImageHeight + kLogoTitleHeight;
    // The block always has room for the title, 32 + 18 = 50 high, even while the title is hidden,
    // so showing the title does not move the image inside the block.
    logoContainer_->setGeometry((bounds.width() - kLogoWidth) / 2, int(logoTop_), kLogoWidth, logoHeight);
    logo_->setGeometry(0, 0, kLogoWidth, kLogoImageHeight);
    logoText_->setGeometry(0, kLogoImageHeight, kLogoWidth, kLogoTitleHeight);
    const QSize button = achievementsButton_->sizeHint();
    achievementsButton_->setGeometry(bounds.width() - button.width() - kAchievementsButtonMargin, kAchievementsButtonMargin, button.width(),
                                     button.height());
    // Fixes the stacking: the circle behind everything, the logo and the button above the
    // container, so a phase view that fills the window cannot cover them.
    circle_->lower();
    logoContainer_->raise();
    achievementsButton_->raise();
}

QNCircleBackgroundView* QNDuplicatesDetectionViewController::circleBackgroundView() { return loadedPart(&QNDuplicatesDetectionViewController::circle_); }
QWidget* QNDuplicatesDetectionViewController::currentPhaseContainerView() { return loadedPart(&QNDuplicatesDetectionViewController::container_); }
QWidget* QNDuplicatesDetectionViewController::logoContainerView() { return loadedPart(&QNDuplicatesDetectionViewController::logoContainer_); }
QNLogoButton* QNDuplicatesDetectionViewController::logoView() { return loadedPart(&QNDuplicatesDetectionViewController::logo_); }
QLabel* QNDuplicatesDetectionViewController::logoTextField() { return loadedPart(&QNDuplicatesDetectionViewController::logoText_); }
QNAchievementsButtonStandIn* QNDuplicatesDetectionViewController::achievementNotificationButton() {
    return loadedPart(&QNDuplicatesDetectionViewController::achievementsButton_);
}

// --- the main circle

void QNDuplicatesDetectionViewController::bindOrLog(kv::Object& target, const char* targetKey, const char* sourceKeyPath, kv::AnyValue placeholder) {
    kv::BindingOptions options;
    // Stands in whenever the path leads to nothing, such as "currentScreen.…" without a screen, so
    // the circle never keeps the look of a screen that has gone.
    options.nullPlaceholder = std::move(placeholder);
    options.raisesForNotApplicableKeys = true;
    auto binding = kv::Binding::bind(target, targetKey, *this, sourceKeyPath, std::move(options));
    // One failed binding is logged and skipped; the others still work, and the circle keeps its
    // own value for that key.
    if (!binding.ok()) {
        logError(binding.error());
        return;
    }
    // The binding is kept for the controller's life; the destructor releases it.
    circleBindings_.push_back(std::move(binding).value());
}

void QNDuplicatesDetectionViewController::bindCircleBackgroundView() {
    using presentation::kBackgroundViewContentsHiddenKey;
    // Moving while the workflow still prepares its content would animate from made-up values.
    preparingObservation_ = observe("presentationFrontend.preparingContent", kv::kObserveInitial | kv::kObserveNew, [this](const kv::Change& change) {
        // A missing value counts as not preparing, so the circle animates.
        circle_->setAnimates(!change.newValue.as<bool>().value_or(false));
    });
    // The paths start at this controller, not at the screen or the frontend, so replacing either
    // one is noticed through its announced key and nothing has to be bound again. Without a screen
    // the placeholders hide the diagram and the contents.
    bindOrLog(*circle_, "progressValue", "currentPhase.detectionFractionCompleted", kv::AnyValue(0.0f));
    bindOrLog(*circle_, "duplicatesStatistician", "presentationFrontend.diagramStatistician", kv::AnyValue(DuplicatesStatisticianPtr()));
    bindOrLog(*circle_, "mainCircleBackgroundType", "currentScreen.mainCircleBackgroundType", kv::AnyValue(std::int64_t(0)));
    bindOrLog(*circle_, "mainCirclePosition", "currentScreen.mainCirclePosition", kv::AnyValue(std::int64_t(0)));
    bindOrLog(*circle_, "mainCircleScale", "currentScreen.mainCircleScale", kv::AnyValue(1.0f));
    bindOrLog(*circle_, "mainCircleProgressType", kMainCircleProgressTypeKey, kv::AnyValue(std::int64_t(1)));
    bindOrLog(*circle_, "diagramHidden", "currentScreen.diagramHidden", kv::AnyValue(true));
    bindOrLog(*circle_, "contentsHidden", "currentScreen.backgroundViewContentsHidden", kv::AnyValue(true));
    circle_->setMainCircleXCenterMultiplier(layoutConfiguration_.mainCircleXCenterMultiplier);
    circle_->setDelegate(circleDelegate_);
    // For controllers that were asked for before the circle existed.
    for (const auto& [slot, controller] : phaseViewControllers_) connectToCircle(slot, controller);
}

void QNDuplicatesDetectionViewController::circleDidFinishAnimatingProgressType(std::int64_t type) {
    // Asking for the controller makes it if need be. One that does not take closing animations is
    // passed over, and so is the end of any other progress type.
    auto* receiver = dynamic_cast<QNMainCircleClosingAnimationsReceiver*>(scanProgressViewController());
    if (!receiver) return;
    if (type == QNMainCircleProgressTypeEstimationFinishing) {
        receiver->didFinishEstimationAnimation();
    } else if (type == QNMainCircleProgressTypeScanningFinishing) {
        receiver->didFinishScanningAnimation();
    }
}

// Without animation only the widget's visibility changes. With it the opacity fades from what is
// seen now; the circle is made visible before it fades in, but is hidden only after it has faded
// out, or there would be nothing to see.
void QNDuplicatesDetectionViewController::setCircleBackgroundViewHidden(bool hidden, bool animated) {
    QNCircleBackgroundView* circle = circleBackgroundView();
    if (!animated) {
        circle->setVisible(!hidden);
        return;
    }
    auto& fade = motionEffectOf(*circle, animator_).motion();
    layers::Transaction transaction(*animator_);
    layers::BasicAnimation animation("opacity");
    animation.from = shownNumber(fade, "opacity", 1.0);
    animation.to = hidden ? 0.0 : 1.0;
    animation.duration = kLogoAnimationDuration;
    fade.setOpacity(hidden ? 0.0 : 1.0);
    if (!hidden) circle->setVisible(true);
    animation.onStop = [circle = QPointer<QNCircleBackgroundView>(circle), hidden](bool finished) {
        // A fade that was stopped early must not hide the circle, since it may have been asked to
        // show again meanwhile. The pointer guards against the circle being deleted before the
        // fade ends.
        if (circle && finished && hidden) circle->setVisible(false);
    };
    fade.add(animation, "opacity");
}

void QNDuplicatesDetectionViewController::activateCurrentPhaseConstraints() {
    currentPhaseConstraintsActive_ = true;
    layOutView();
}

void QNDuplicatesDetectionViewController::deactivateCurrentPhaseConstraints() {
    currentPhaseConstraintsActive_ = false;
    layOutView();
}

// --- the phase controllers

QNBasePhaseViewController* QNDuplicatesDetectionViewController::phaseViewController(Slot slot) {
    // "None" is a valid answer from a screen and makes no controller.
    if (slot == Slot::none) return nullptr;
    for (const auto& [known, controller] : phaseViewControllers_) {
        if (known == slot) return controller;
    }
    QNBasePhaseViewController* controller = makePhaseViewController_(slot, animator_);
    // Makes this controller the owner; the list below holds plain pointers.
    controller->setParent(this);
    controller->setLayoutConfiguration(layoutConfiguration_);
    // The diagram's clicks reach the brief results before anything else can ask for them.
    if (circle_) connectToCircle(slot, controller);
    // Listed before it gets the frontend, so a request for the same slot made during that call
    // finds this controller instead of making a second one.
    phaseViewControllers_.emplace_back(slot, controller);
    controller->setPresentationFrontend(presentationFrontend_);
    return controller;
}

void QNDuplicatesDetectionViewController::connectToCircle(Slot slot, QNBasePhaseViewController* controller) {
    if (slot == Slot::briefScanResults) {
        // The circle may hold the action longer than the controller lives; a click then finds a
        // null target and does nothing, as it does with a controller that takes no segments.
        circle_->setDiagramAction([target = QPointer<QNBasePhaseViewController>(controller)](const QNDiagramSegmentPtr& segment) {
            if (auto* receiver = dynamic_cast<QNDiagramSegmentSelectionReceiver*>(target.data())) receiver->diagramDidSelectSegment(segment);
        });
    } else if (slot == Slot::addScanLocations) {
        auto* source = dynamic_cast<kv::Object*>(controller);
        if (!source || !source->propertyTable().find("draggingInside")) return;
        // This binding runs the other way from the rest: the source is the phase controller and
        // not this one.
        auto binding = kv::Binding::bind(*circle_, "draggingInside", *source, "draggingInside", {});
        if (binding.ok()) {
            circleBindings_.push_back(std::move(binding).value());
        } else {
            logError(binding.error());
        }
    }
}

std::vector<QNBasePhaseViewController*> QNDuplicatesDetectionViewController::allPhaseViewController() {
    std::vector<QNBasePhaseViewController*> all;
    // Makes those not made yet, so the result has no gaps and keeps the order of the slot list.
    for (const Slot slot : kHandOverSlots) all.push_back(phaseViewController(slot));
    return all;
}

QNBasePhaseViewController* QNDuplicatesDetectionViewController::embeddedViewController() {
    if (!currentScreen_) return nullptr;
    // A screen that names no slot embeds nothing, which empties the container.
    const auto slot = currentScreen_->valueForKey(presentation::kEmbeddedViewControllerKey).as<Slot>().value_or(Slot::none);
    return phaseViewController(slot);
}

QWidget* QNDuplicatesDetectionViewController::initialView() const {
    const auto* supporting = dynamic_cast<const QNKeyViewSupportingViewController*>(shown_.data());
    return supporting ? supporting->initialView() : nullptr;
}

// --- embedding

void QNDuplicatesDetectionViewController::didChangeEmbeddedViewController(QNBasePhaseViewController* toEmbed, QNBasePhaseViewController* toRemove) {
    // The one place where the embedded controller changes. The old one may take its time to leave,
    // so both views can be in the container for a while; focus and the keyboard loop move to the
    // new one at once.
    if (toEmbed == toRemove) return;
    if (toRemove && toRemove->isViewLoaded() && toRemove->view()->parentWidget() == container_) {
        // Runs when the dismissal is done, which may be after this method has returned; only then
        // does the old view leave the container. The controller itself stays, owned by this one,
        // for its next use.
        toRemove->dismissToViewController(toEmbed, [removed = QPointer<QNBasePhaseViewController>(toRemove)] {
            if (!removed) return;
            removed->view()->setParent(nullptr);
            removed->removeFromParentViewController();
        });
    }
    shown_ = toEmbed;
    if (toEmbed) {
        QWidget* shown = toEmbed->view();
        // The view may still be in the cell from an earlier dismissal. Taking it out makes the
        // layout drop its old item, so adding it below does not list it twice.
        if (shown->parentWidget() == container_) shown->setParent(nullptr);
        if (toEmbed->parentViewController() != this) addChildViewController(toEmbed);
        // Settles the view's inner layout now, so the presentation does not start from stale
        // geometry.
        if (shown->layout()) shown->layout()->activate();
        // Both views share the container's one cell while the old one leaves; the new one lies above.
        containerLayout_->addWidget(shown, 0, 0);
        // Qt hides a widget whose parent changes, so it must be shown again explicitly.
        shown->show();
        shown->raise();
        toEmbed->presentFromViewController(toRemove);
    }
    // Only now is the view in this window, which the tab order needs; setting the focus and
    // telling the listeners come after that.
    stitchKeyViewLoop();
    if (QWidget* focus = initialView()) focus->setFocus(Qt::OtherFocusReason);
    emit embeddedViewControllerChanged();
    emit initialViewChanged();
}

void QNDuplicatesDetectionViewController::setTopBarKeyViews(QWidget* first, QWidget* last) {
    firstKeyViewOfTopBar_ = first;
    lastKeyViewOfTopBar_ = last;
    stitchKeyViewLoop();
}

namespace {

// The widgets Tab reaches from `first` up to `last` in the window's present order, leaving out
// those outside `within` and those inside `without`; just the two when `last` does not follow.
std::vector<QWidget*> keyViewsBetween(QWidget* first, QWidget* last, const QWidget* within, const QWidget* without) {
    // Follows Qt's focus chain, which is a ring, so the walk ends at `last` or when it is back at
    // `first`; the guard bounds it in any case. The two ends are taken whatever their focus
    // policy, while those between must accept Tab. With a chain A, b, C and b not taking Tab, A to
    // C gives A, C.
    std::vector<QWidget*> chain{first};
    if (first == last) return chain;
    QWidget* at = first->nextInFocusChain();
    for (int guard = 0; at && at != first && guard < 100000; ++guard, at = at->nextInFocusChain()) {
        if (at == last) {
            chain.push_back(last);
            return chain;
        }
        const bool inside = !within || within == at || within->isAncestorOf(at);
        const bool excluded = without && (without == at || without->isAncestorOf(at));
        if ((at->focusPolicy() & Qt::TabFocus) && inside && !excluded) chain.push_back(at);
    }
    return {first, last};
}

// The nearest widget holding both.
const QWidget* commonAncestor(const QWidget* a, const QWidget* b) {
    for (const QWidget* at = a; at; at = at->parentWidget()) {
        // A widget is not its own ancestor, so the case where one of the two holds the other needs
        // the equality test. Null means nothing holds both, and keyViewsBetween() then sets no
        // outer limit.
        if (at == b || at->isAncestorOf(b)) return at;
    }
    return nullptr;
}

}  // namespace

// Rebuilds the whole loop, as embedding another view leaves the window's order without regard to
// the top bar. Does nothing until both ends of the top bar are known and alive.
void QNDuplicatesDetectionViewController::stitchKeyViewLoop() {
    if (!firstKeyViewOfTopBar_ || !lastKeyViewOfTopBar_) return;
    // The container is left out because the embedded widgets are appended below, between the ends
    // their own controller names.
    std::vector<QWidget*> loop = keyViewsBetween(firstKeyViewOfTopBar_, lastKeyViewOfTopBar_,
                                                 commonAncestor(firstKeyViewOfTopBar_, lastKeyViewOfTopBar_), container_);
    const auto* supporting = dynamic_cast<const QNKeyViewSupportingViewController*>(shown_.data());
    QWidget* first = supporting ? supporting->firstKeyView() : nullptr;
    QWidget* last = supporting ? supporting->lastKeyView() : nullptr;
    // Both ends are needed; a controller that offers only one, or none, leaves the loop to the top
    // bar alone.
    if (first && last) {
        const auto embedded = keyViewsBetween(first, last, shown_->view(), nullptr);
        loop.insert(loop.end(), embedded.begin(), embedded.end());
    }
    // Tab order is kept per window: the ends must already be in this one.
    if (loop.front()->window() != loop.back()->window()) return;
    // Each call puts the second widget right after the first, so going from front to back builds
    // the chain, and the last call closes it. Back, search, x, y gives back→search, search→x, x→y
    // and then y→back.
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) QWidget::setTabOrder(loop[i], loop[i + 1]);
    QWidget::setTabOrder(loop.back(), loop.front());
}

// --- actions and undo

void QNDuplicatesDetectionViewController::performMainAction(const std::optional<RouterSenderInfo>& sender) {
    // The screen decides what the action means; without one the button does nothing.
    if (currentScreen_) presentation::performMainAction(*currentScreen_, senderForSenderObject(sender));
}

void QNDuplicatesDetectionViewController::performSecondaryAction(const std::optional<RouterSenderInfo>& sender) {
    if (currentScreen_) presentation::performSecondaryAction(*currentScreen_, senderForSenderObject(sender));
}

undo::UndoManager* QNDuplicatesDetectionViewController::undoManager() const {
    if (!presentationFrontend_) return nullptr;
    // Asked for on each call and not kept, so after a change of frontend the new one's manager
    // answers. The pointer is borrowed from the frontend.
    return presentationFrontend_->valueForKey("undoManager").as<undo::UndoManager*>().value_or(nullptr);
}

bool QNDuplicatesDetectionViewController::canUndo() const {
    const auto* manager = undoManager();
    return manager && manager->canUndo();
}

bool QNDuplicatesDetectionViewController::canRedo() const {
    const auto* manager = undoManager();
    return manager && manager->canRedo();
}

void QNDuplicatesDetectionViewController::undo() {
    // Asks first, so a call with nothing to undo, or without a manager, has no effect.
    if (auto* manager = undoManager(); manager && manager->canUndo()) manager->undo();
}

void QNDuplicatesDetectionViewController::redo() {
    if (auto* manager = undoManager(); manager && manager->canRedo()) manager->redo();
}

}  // namespace quorin
