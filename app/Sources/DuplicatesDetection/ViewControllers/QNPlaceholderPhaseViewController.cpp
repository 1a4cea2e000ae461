#include "app/Sources/DuplicatesDetection/ViewControllers/QNPlaceholderPhaseViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributes.h"
#include "platform/kv/Object.h"

namespace quorin {

using Slot = QNEmbeddedPhaseViewController;

QNPlaceholderPhaseViewController::QNPlaceholderPhaseViewController(Slot slot, std::shared_ptr<layers::Animator> animator, QObject* parent)
    : QNBasePhaseViewController(std::move(animator), parent), slot_(slot) {}

// The switch has no default, so compilers that warn about unhandled enumerators point out a new
// slot. The return after it serves only values outside the enumeration.
QString QNPlaceholderPhaseViewController::slotName(Slot slot) {
    switch (slot) {
        case Slot::none: return QStringLiteral("none");
        case Slot::loadingState: return QStringLiteral("loadingState");
        case Slot::addScanLocations: return QStringLiteral("addScanLocations");
        case Slot::addMoreScanLocations: return QStringLiteral("addMoreScanLocations");
        case Slot::scanProgress: return QStringLiteral("scanProgress");
        case Slot::noScanResults: return QStringLiteral("noScanResults");
        case Slot::briefScanResults: return QStringLiteral("briefScanResults");
        case Slot::detailedScanResults: return QStringLiteral("detailedScanResults");
        case Slot::cleanProgress: return QStringLiteral("cleanProgress");
        case Slot::cleanResults: return QStringLiteral("cleanResults");
    }
    return QStringLiteral("unknown");
}

// Several slots can share a phase: the no-results, brief and detailed slots all map to
// scanResultsPhase, and both location slots to locationsSelectionPhase. The slot alone therefore
// does not tell which screen of the phase is presented.
const char* QNPlaceholderPhaseViewController::phaseKeyOfSlot(Slot slot) {
    switch (slot) {
        case Slot::loadingState: return "loadingStatePhase";
        case Slot::addScanLocations:
        case Slot::addMoreScanLocations: return "locationsSelectionPhase";
        case Slot::scanProgress: return "scanningProgressPhase";
        case Slot::noScanResults:
        case Slot::briefScanResults:
        case Slot::detailedScanResults: return "scanResultsPhase";
        case Slot::cleanProgress: return "cleaningProgressPhase";
        case Slot::cleanResults: return "cleanResultsPhase";
        case Slot::none: break;
    }
    return "";
}

// The buttons exist only after viewDidLoad, so these three answer null before it. The chain runs
// from the main button to the secondary one, in the order the layout adds them.
QWidget* QNPlaceholderPhaseViewController::initialView() const { return mainButton_; }
QWidget* QNPlaceholderPhaseViewController::firstKeyView() const { return mainButton_; }
QWidget* QNPlaceholderPhaseViewController::lastKeyView() const { return secondaryButton_; }

void QNPlaceholderPhaseViewController::viewDidLoad() {
    QNBasePhaseViewController::viewDidLoad();
    QWidget* root = view();
    const QString name = slotName(slot_);
    root->setObjectName(name);
    auto* column = new QVBoxLayout(root);
    column->addStretch(1);
    title_ = new QLabel(root);
    // Child names extend the slot's name, as in scanProgress.title and scanProgress.mainAction, so
    // the widgets of different slots can be told apart.
    title_->setObjectName(name + QStringLiteral(".title"));
    title_->setAlignment(Qt::AlignCenter);
    QFont font = title_->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title_->setFont(font);
    column->addWidget(title_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    mainButton_ = new QPushButton(root);
    mainButton_->setObjectName(name + QStringLiteral(".mainAction"));
    secondaryButton_ = new QPushButton(root);
    secondaryButton_->setObjectName(name + QStringLiteral(".secondaryAction"));
    for (QPushButton* button : {mainButton_.data(), secondaryButton_.data()}) {
        button->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    // The screen is looked up at click time, so the connection needs no renewal when the screen
    // changes, and a click without a screen does nothing. Passing this as context ends the
    // connection with the controller.
    connect(mainButton_, &QPushButton::clicked, this, [this] {
        if (const auto& screen = currentScreen()) presentation::performMainAction(*screen, RouterActionSender::button);
    });
    connect(secondaryButton_, &QPushButton::clicked, this, [this] {
        if (const auto& screen = currentScreen()) presentation::performSecondaryAction(*screen, RouterActionSender::button);
    });
    // A screen may have been set before the view was loaded; didChangeCurrentScreen skips the
    // refresh then, so the first fill happens here.
    showScreen();
}

QNBasePhaseViewController::PhasePtr QNPlaceholderPhaseViewController::phaseFromPresentationFrontend(const FrontendPtr& frontend) {
    const char* key = phaseKeyOfSlot(slot_);
    if (!frontend || !*key) return nullptr;
    // A value that does not hold a phase pointer gives null, just as a missing frontend does.
    return frontend->valueForKey(key).as<PhasePtr>().value_or(nullptr);
}

void QNPlaceholderPhaseViewController::didChangeCurrentScreen(const ScreenPtr&, const ScreenPtr&) {
    // showScreen uses the label and buttons without testing them, so it must not run before
    // viewDidLoad has made them.
    if (isViewLoaded()) showScreen();
}

void QNPlaceholderPhaseViewController::showScreen() {
    const auto& screen = currentScreen();
    const QString name = slotName(slot_);
    title_->setText(screen ? QString::fromStdString(screen->name()) : name);
    // The fallback covers three cases alike: no screen, a key without a string value, and an empty
    // title. Scanning screens, for example, define no secondary title of their own, so their
    // second button reads Secondary Action.
    auto titleOf = [&](const char* key, const QString& fallback) {
        const std::string title = screen ? screen->valueForKey(key).as<std::string>().value_or(std::string()) : std::string();
        return title.empty() ? fallback : QString::fromStdString(title);
    };
    mainButton_->setText(titleOf(presentation::kTitleForMainActionButtonKey, tr("Main Action")));
    secondaryButton_->setText(titleOf(presentation::kTitleForSecondaryActionButtonKey, tr("Secondary Action")));
    mainButton_->setAccessibleName(mainButton_->text());
    secondaryButton_->setAccessibleName(secondaryButton_->text());
}

}  // namespace quorin
