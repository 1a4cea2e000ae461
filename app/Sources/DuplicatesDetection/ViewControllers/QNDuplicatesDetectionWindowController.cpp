/*
 * Builds one detection window with its toolbar and content, and keeps both in step with the
 * workflow behind them. State flows inward by key-value observation: the frontend leads to the
 * router and the presented screen, and their changes end in the refresh functions, which read the
 * values afresh. Commands flow outward: a press, a menu command or a key is checked against its
 * current validation, its sender is reduced to a kind, and the router or the screen is called.
 * Closing is a question to the router that may be answered at once or later through the main
 * executor. The observation callbacks hold a plain pointer to the controller, so the subscriptions
 * must go before anything they touch.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindowController.h"

#include <utility>

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/TerminationHandshake.h"
#include "PreferencesWorkflow/Sources/LoginItem/LoginItemService.h"
#include "SpecificTools/Sources/Sounds/SoundEngine.h"
#include "SpecificTools/Sources/WebLinks/TDSService.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNAchievementsButtonStandIn.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindow.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindowApplicationController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributes.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPrivatePasteboard.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNWindowFrameConstraint.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {
namespace {

using Action = QNDetectionWindowAction;

const RouterSenderInfo kControlSender{RouterSenderInfo::Kind::control, std::nullopt, std::nullopt};
const RouterSenderInfo kMenuItemSender{RouterSenderInfo::Kind::menuItem, std::nullopt, std::nullopt};
// The key code of Escape in the keyboard adapter's numbering: a key press, so a shortcut.
constexpr int kEscapeKeyCode = 53;
// Any key code other than the three that press the focused control reads as a shortcut.
constexpr int kShortcutKeyCode = kEscapeKeyCode;

}  // namespace

QNDuplicatesDetectionWindowController::QNDuplicatesDetectionWindowController(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    // The gaps in the environment are filled before the window is built. buildWindow connects to
    // the clipboard straight away, and later code calls isLoginItemEnabled, beep and openUrl
    // without testing them.
    if (!environment_.isLoginItemEnabled) environment_.isLoginItemEnabled = [] { return LoginItemService::shared().isLoginItemEnabled(); };
    if (!environment_.mainExecutor) environment_.mainExecutor = dispatch::mainExecutor();
    if (!environment_.clipboard) environment_.clipboard = QGuiApplication::clipboard();
    if (!environment_.beep) environment_.beep = [] { QApplication::beep(); };
    if (!environment_.openUrl) environment_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Tests whether a value was given, not what it is: a caller's explicit false is kept and the
    // platform is not consulted.
    if (!environment_.windowPositionApplies) {
        environment_.windowPositionApplies = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    }
    // The content must exist before buildWindow, which takes its view as the central widget and
    // asks it for the achievements button.
    content_ = std::make_unique<QNDuplicatesDetectionViewController>(environment_.content);
    buildWindow();
}

QNDuplicatesDetectionWindowController::~QNDuplicatesDetectionWindowController() {
    // The subscriptions go first because their callbacks use this controller and its widgets,
    // which are about to be deleted.
    frontendObservations_.clear();
    routerObservations_.clear();
    screenObservations_.clear();
    // The content's view lives in the window; the content goes after the window lets it go.
    // Nobody reaches the window through this controller while it is torn down.
    QNDuplicatesDetectionWindow* window = std::exchange(window_, nullptr);
    // Taking the view out ends the window's ownership of it. Otherwise deleting the window would
    // delete the view as its child while content_ is still alive.
    if (window) window->takeCentralWidget();
    delete window;
}

// Makes the widgets first, then the connections, then one refresh of what they show. The refresh
// functions use several items at once, so nothing here may call them before the toolbar is
// complete.
void QNDuplicatesDetectionWindowController::buildWindow() {
    window_ = new QNDuplicatesDetectionWindow(*this);
    toolbar_ = new QToolBar(window_);
    toolbar_->setObjectName(QStringLiteral("detectionToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    // QMainWindow's context menu lists each toolbar's toggle action. Hiding the action keeps the
    // user from switching this toolbar off there.
    toolbar_->toggleViewAction()->setVisible(false);
    window_->addToolBar(Qt::TopToolBarArea, toolbar_);

    // Made without a parent: setDefaultWidget hands ownership to the widget action, which belongs
    // to the toolbar. The spacer, the segments and the search field are owned the same way.
    backButton_ = new QPushButton;
    backButton_->setObjectName(QStringLiteral("accessibility.backButton"));
    backButton_->setFlat(true);
    backButton_->setFocusPolicy(Qt::StrongFocus);
    connect(backButton_, &QPushButton::clicked, this, [this] { performBackAction(kControlSender); });
    backItem_ = new QWidgetAction(toolbar_);
    backItem_->setObjectName(QStringLiteral("backToolbarItem"));
    backItem_->setDefaultWidget(backButton_);

    // The expanding spacer takes up the free width, which pushes the items after it to the far end
    // of the toolbar.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    spacerItem_ = new QWidgetAction(toolbar_);
    spacerItem_->setObjectName(QStringLiteral("flexibleSpaceToolbarItem"));
    spacerItem_->setDefaultWidget(spacer);

    auto* segments = new QWidget;
    segments->setObjectName(QStringLiteral("viewModeSegments"));
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The button ids are the indices used throughout: 0 for grid and 1 for list, as in segments_,
    // toggleLayout and scanResultsModeIndex. Changing the order here means changing all of them.
    auto* group = new QButtonGroup(segments);
    group->setExclusive(true);
    const QString titles[2] = {tr("Grid"), tr("List")};
    const char* names[2] = {"viewModeGrid", "viewModeList"};
    for (int i = 0; i < 2; ++i) {
        auto* segment = new QToolButton;
        segment->setObjectName(QLatin1String(names[i]));
        segment->setText(titles[i]);
        segment->setAccessibleName(titles[i]);
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::StrongFocus);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group->addButton(segment, i);
        row->addWidget(segment);
        segments_[i] = segment;
    }
    // idClicked comes from a user's click and not from setChecked, so the refresh at the end
    // cannot start another switch.
    connect(group, &QButtonGroup::idClicked, this, [this](int index) {
        toggleLayout(index);
        // The segments show the phase's mode, not the click: a refused switch springs back.
        refreshViewModeSegments();
    });
    viewModeItem_ = new QWidgetAction(toolbar_);
    viewModeItem_->setObjectName(QStringLiteral("viewModeToolbarItem"));
    viewModeItem_->setDefaultWidget(segments);

    searchField_ = new QLineEdit;
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setAccessibleName(tr("Search"));
    searchField_->setPlaceholderText(tr("Search"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setMaximumWidth(220);
    // textChanged also fires when refreshSearchField sets the text. The flag tells that case from
    // typing, so that only the user's edits are sent on as a filter.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!updatingSearchField_) setFilteringString(text.toStdString());
    });
    searchItem_ = new QWidgetAction(toolbar_);
    searchItem_->setObjectName(QStringLiteral("searchToolbarItem"));
    searchItem_->setDefaultWidget(searchField_);

    pasteItem_ = new QAction(tr("Add Copied Locations"), toolbar_);
    pasteItem_->setObjectName(QStringLiteral("paste"));
    // The test uses the answer remembered at the last clipboard change, while paste() reads the
    // clipboard again for the files themselves.
    connect(pasteItem_, &QAction::triggered, this, [this] {
        if (hasURLsInPasteboard()) paste();
    });

    // The order is part of the contract with the header's constants: back 0, spacer 1, view mode
    // 2, search 3, paste 4, five in all. The achievement notice functions find their items by
    // these positions and do nothing when the count differs.
    toolbar_->addAction(backItem_);
    toolbar_->addAction(spacerItem_);
    toolbar_->addAction(viewModeItem_);
    toolbar_->addAction(searchItem_);
    toolbar_->addAction(pasteItem_);

    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), window_);
    escape_->setObjectName(QStringLiteral("backShortcut"));
    // The shortcut works wherever the focus is inside the active window, the search field
    // included.
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_, &QShortcut::activated, this, [this] {
        performBackAction(RouterSenderInfo{RouterSenderInfo::Kind::other, std::nullopt, kEscapeKeyCode});
    });

    window_->setCentralWidget(content_->view());
    content_->setTopBarKeyViews(backButton_, searchField_);
    // The content may have no achievements button, and then there is nothing to connect. The
    // captured pointer stays good because the connection ends with the button that sends the
    // signal.
    if (auto* achievements = content_->achievementNotificationButton()) {
        connect(achievements, &QAbstractButton::clicked, this, [this, achievements] { toggleAchievements(*achievements); });
    }
    connect(environment_.clipboard, &QClipboard::dataChanged, this, &QNDuplicatesDetectionWindowController::clipboardDidChange);
    // dataChanged reports only later changes, so files copied before the window existed are picked
    // up by this first call.
    clipboardDidChange();
    refreshToolbarItems();
    refreshBackButton();
}

QToolButton* QNDuplicatesDetectionWindowController::viewModeSegment(int index) const {
    return index == 0 || index == 1 ? segments_[index] : nullptr;
}

// --- the workflow

void QNDuplicatesDetectionWindowController::setPresentationFrontend(FrontendPtr frontend) {
    // Setting the same frontend again keeps the running subscriptions. This also covers passing
    // null while there is none.
    if (frontend == presentationFrontend_) return;
    // Dropped before the pointer changes, so the old frontend can no longer call back into a shell
    // that has moved on.
    frontendObservations_.clear();
    presentationFrontend_ = std::move(frontend);
    // The content is switched before this controller starts to follow the frontend and takes the
    // initial values.
    content_->setPresentationFrontend(presentationFrontend_);
    followFrontend();
}

// Subscribes to everything the shell shows of the frontend. The initial option delivers the
// current values during the subscription, which is why no refresh follows with a frontend set.
void QNDuplicatesDetectionWindowController::followFrontend() {
    const auto& frontend = presentationFrontend_;
    // Without a frontend no observation will report anything, so each part is brought to its empty
    // state by hand: no router, no screen, an empty search field and the list segment.
    if (!frontend) {
        currentScreen_.reset();
        followRouter();
        followScreen();
        refreshSearchField();
        refreshViewModeSegments();
        return;
    }
    frontendObservations_.push_back(frontend->observe("router", kv::kObserveInitial | kv::kObserveNew, [this](const kv::Change&) { followRouter(); }));
    frontendObservations_.push_back(frontend->observe(PresentationFrontend::kPresentedScreenKey, kv::kObserveInitial | kv::kObserveNew,
                                                      [this](const kv::Change& change) {
                                                          // A value that is missing or of another type counts
                                                          // as no screen, which hides the back button.
                                                          currentScreen_ = change.newValue.as<ScreenPtr>().value_or(nullptr);
                                                          followScreen();
                                                      }));
    // The text depends on both keys. Leaving the results phase must empty the field although the
    // phase's own filter string has not changed, and coming back must restore it.
    for (const char* keyPath : {"currentPhase", "scanResultsPhase.filteringString"}) {
        frontendObservations_.push_back(frontend->observe(keyPath, kv::kObserveInitial | kv::kObserveNew, [this](const kv::Change&) { refreshSearchField(); }));
    }
    frontendObservations_.push_back(
        frontend->observe("scanResultsPhase.gridMode", kv::kObserveInitial | kv::kObserveNew, [this](const kv::Change&) { refreshViewModeSegments(); }));
}

// Moves the validation subscriptions to the frontend's current router. It holds the observed
// router by a shared pointer, so the router outlives the subscriptions on it.
void QNDuplicatesDetectionWindowController::followRouter() {
    auto current = router();
    // The same router with live subscriptions needs nothing. With no router there are no
    // subscriptions, so the function goes on and still refreshes the toolbar and menus.
    if (current == observedRouter_ && !routerObservations_.empty()) return;
    routerObservations_.clear();
    observedRouter_ = std::move(current);
    if (observedRouter_) {
        for (const auto& route : detectionWindowRoutes()) {
            // A route without a validation key has nothing to observe, and its answer is read
            // again only when something else triggers a refresh.
            if (!route.validationKey) continue;
            // No initial value is asked for: the single validationsChanged() at the end reads them
            // all, where initial values would refresh the toolbar and menus once per route.
            routerObservations_.push_back(observedRouter_->observe(route.validationKey, kv::kObserveNew, [this](const kv::Change& change) {
                if (change.isChanged()) validationsChanged();
            }));
        }
    }
    validationsChanged();
}

// Called for each newly presented screen, and with none when the frontend goes. The old screen's
// subscriptions are dropped first, so only the current screen can change the back button.
void QNDuplicatesDetectionWindowController::followScreen() {
    screenObservations_.clear();
    if (currentScreen_) {
        // The refresh reads all three values together, so the subscriptions ask only for later
        // changes and the call after the loop supplies the first state.
        for (const char* key : {presentation::kValidationOfBackActionKey, presentation::kTitleForBackActionButtonKey, presentation::kBackButtonTextColorKey}) {
            screenObservations_.push_back(currentScreen_->observe(key, kv::kObserveNew, [this](const kv::Change&) { refreshBackButton(); }));
        }
    }
    refreshBackButton();
    validationsChanged();
}

// Read from the frontend on each call instead of being remembered, so an action reaches the router
// of the moment. observedRouter_ serves the subscriptions only. A missing value gives null, which
// callers must check.
std::shared_ptr<DuplicatesDetectionRouter> QNDuplicatesDetectionWindowController::router() const {
    if (!presentationFrontend_) return nullptr;
    return presentationFrontend_->valueForKey("router").as<std::shared_ptr<DuplicatesDetectionRouter>>().value_or(nullptr);
}

std::shared_ptr<kv::Object> QNDuplicatesDetectionWindowController::scanResultsPhase() const {
    if (!presentationFrontend_) return nullptr;
    return presentationFrontend_->valueForKey("scanResultsPhase").object();
}

// Without a frontend, a phase or a readable mode, the answer is 1, the list.
int QNDuplicatesDetectionWindowController::scanResultsModeIndex() const {
    const auto phase = scanResultsPhase();
    const bool grid = phase && phase->valueForKey(ScanResultsPhase::kGridModeKey).as<bool>().value_or(false);
    return grid ? 0 : 1;
}

// Compares the phases by identity: the results phase must be the very object that is current. Its
// string may live on while another phase shows, but is then reported as empty.
std::string QNDuplicatesDetectionWindowController::filteringString() const {
    if (!presentationFrontend_) return {};
    const auto phase = scanResultsPhase();
    if (!phase || presentationFrontend_->valueForKey("currentPhase").object() != phase) return {};
    return phase->valueForKey(ScanResultsPhase::kFilteringStringKey).as<std::string>().value_or(std::string());
}

void QNDuplicatesDetectionWindowController::setFilteringString(const std::string& text) {
    const auto current = router();
    if (!current) return;
    // The second argument is true while the grid shows, so the text goes out with the mode it was
    // typed in.
    current->filterScanResultsWithString(text, scanResultsModeIndex() == 0);
}

// --- actions

RouterValidationResult QNDuplicatesDetectionWindowController::validationOf(QNDetectionWindowAction action) const {
    // The qualification is needed: without it the name would find this member, which hides the
    // free function. With no router the free function is given a null pointer.
    return quorin::validationOf(action, router().get());
}

// Checks the validation at the moment of the press, since the control may have been drawn from an
// older one. The answer tells whether the validation allowed the action, not what the router made
// of it.
bool QNDuplicatesDetectionWindowController::perform(QNDetectionWindowAction action, const Sender& sender, const FilteringCriterionBoxPtr& criterion) {
    if (!isEnabled(validationOf(action))) return false;
    callRouter(action, senderForSenderObject(sender), criterion);
    return true;
}

void QNDuplicatesDetectionWindowController::callRouter(QNDetectionWindowAction action, RouterActionSender sender, const FilteringCriterionBoxPtr& criterion) {
    const auto r = router();
    if (!r) return;
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an action is added.
    switch (action) {
        case Action::addScanLocations: return r->launchAppropriateScanLocationsPanel(sender);
        case Action::startScan: return r->startScan(sender);
        case Action::stopScan: return r->stopScan(sender);
        case Action::rescan: return r->rescan(sender);
        case Action::putBackAll: return r->putBackAll(sender);
        // The clean prompt belongs to the content's sheets; until it asks, the router hears it.
        case Action::startClean: return r->startClean(sender);
        case Action::stopClean: return r->stopClean(sender);
        case Action::showDetailedScanResults: return r->showScanResults(sender, true, nullptr);
        case Action::showBriefScanResults: return r->showScanResults(sender, false, nullptr);
        case Action::showCleanResults: return r->showCleanResults(sender);
        case Action::startOverWorkflow: return r->startOverWorkflow(sender, RouterCallback{});
        case Action::exportSelectedDuplicates: return r->exportSelectedDuplicates(sender);
        case Action::exportEquivalencesJSON: return r->exportEquivalencesJSON(sender);
        case Action::switchToGridViewLayout: return r->switchDetailedScanResults(sender, true);
        case Action::switchToListViewLayout: return r->switchDetailedScanResults(sender, false);
        case Action::toggleLayout: return;  // toggleLayout(segment) carries the mode
        case Action::expandAllEquivalences: return r->makeEquivalencesExpanded(true, sender);
        case Action::collapseAllEquivalences: return r->makeEquivalencesExpanded(false, sender);
        // The criterion is fixed here, whatever the caller passed, unlike the two cases below.
        case Action::goToSelectedFiles: return r->changeFilterSelection(std::make_shared<FilteringCriterionBox>(FilteringCriterion::selected), sender);
        // The criterion must come from the control that was pressed. A call without one, which is
        // how performMenuCommand calls perform, sends nothing.
        case Action::applyExactFilterCriterion:
        case Action::applySimilarFilterCriterion:
            if (criterion) r->changeFilterSelection(criterion, sender);
            return;
        case Action::goToExactDuplicates:
        case Action::goToSimilarFiles:
        case Action::reselectDuplicates:
        case Action::searchAction: return;
    }
}

// Segment 0 asks for the grid and any other number for the list. After a refusal the caller has to
// refresh the segments, because the click has already checked one of them.
bool QNDuplicatesDetectionWindowController::toggleLayout(int selectedSegment) {
    if (!isEnabled(validationOf(Action::toggleLayout))) return false;
    const auto r = router();
    if (!r) return false;
    r->switchDetailedScanResults(RouterActionSender::button, selectedSegment == 0);
    return true;
}

bool QNDuplicatesDetectionWindowController::performBackAction(const Sender& sender) {
    if (!currentScreen_) return false;
    // The back action is validated by the presented screen and not by the router's table. A value
    // that cannot be read refuses the action.
    const auto validation = currentScreen_->valueForKey(presentation::kValidationOfBackActionKey).as<RouterValidationResult>();
    if (!validation || !isEnabled(*validation)) return false;
    presentation::performBackAction(*currentScreen_, senderForSenderObject(sender));
    return true;
}

std::optional<QString> QNDuplicatesDetectionWindowController::titleOfMenuCommand(app::DetectionMenuCommand command) const {
    // Only this command's title comes from the router. An empty answer tells the menu to keep the
    // item's own.
    if (command != app::DetectionMenuCommand::stopScan) return std::nullopt;
    const auto r = router();
    if (!r) return std::nullopt;
    return QString::fromStdString(r->titleOfStopScanMenuItem());
}

RouterValidationResult QNDuplicatesDetectionWindowController::validateMenuCommand(app::DetectionMenuCommand command) const {
    const auto action = detectionWindowActionOf(command);
    return action ? validationOf(*action) : RouterValidationResult::hidden;
}

void QNDuplicatesDetectionWindowController::performMenuCommand(app::DetectionMenuCommand command, RouterActionSender sender) {
    const auto action = detectionWindowActionOf(command);
    if (!action) return;
    // A key press is described as one, so the sender's kind comes out as the shortcut it was.
    const RouterSenderInfo info = sender == RouterActionSender::shortcut
                                      ? RouterSenderInfo{RouterSenderInfo::Kind::menuItem, std::nullopt, kShortcutKeyCode}
                                      : kMenuItemSender;
    perform(*action, info);
}

void QNDuplicatesDetectionWindowController::setItemState(QAction& item, RouterValidationResult validation) {
    // Visibility is set on the action because QToolBar manages the embedded widget through it.
    // Showing or hiding the widget directly would not last.
    item.setVisible(!isHidden(validation));
    item.setEnabled(isEnabled(validation));
}

void QNDuplicatesDetectionWindowController::refreshToolbarItems() {
    // Null until buildWindow makes it. The search and paste items are made in the same run, before
    // anything there calls a refresh, so this one test stands for all three.
    if (!viewModeItem_) return;
    setItemState(*viewModeItem_, validationOf(Action::toggleLayout));
    setItemState(*searchItem_, validationOf(Action::searchAction));
    // The import has no validation of the router: it is there while there is something to import.
    pasteItem_->setEnabled(hasURLsInPasteboard());
}

// The toolbar and the menus draw on the same validations, so both are updated together. Clipboard
// changes go to refreshToolbarItems directly and leave the menus alone.
void QNDuplicatesDetectionWindowController::validationsChanged() {
    refreshToolbarItems();
    if (environment_.revalidateMenus) environment_.revalidateMenus();
}

void QNDuplicatesDetectionWindowController::refreshBackButton() {
    if (!backButton_) return;
    // These defaults are what shows without a screen: a hidden item, no title and the standard
    // colour. With a screen, each value that cannot be read falls back to its default on its own.
    RouterValidationResult validation = RouterValidationResult::hidden;
    QString title;
    QColor color = presentation::backButtonTextColor();
    if (currentScreen_) {
        validation = currentScreen_->valueForKey(presentation::kValidationOfBackActionKey).as<RouterValidationResult>().value_or(RouterValidationResult::hidden);
        title = QString::fromStdString(currentScreen_->valueForKey(presentation::kTitleForBackActionButtonKey).as<std::string>().value_or(std::string()));
        color = currentScreen_->valueForKey(presentation::kBackButtonTextColorKey).as<QColor>().value_or(color);
    }
    backButton_->setText(title);
    backButton_->setAccessibleName(title);
    // A changed copy of the button's palette is set back, so its other colours stay as they were.
    QPalette palette = backButton_->palette();
    palette.setColor(QPalette::ButtonText, color);
    backButton_->setPalette(palette);
    setItemState(*backItem_, validation);
    backButton_->setEnabled(isEnabled(validation));
}

void QNDuplicatesDetectionWindowController::refreshSearchField() {
    if (!searchField_) return;
    const QString text = QString::fromStdString(filteringString());
    // Leaves the field alone when it already agrees. If the user types "ab" and the phase then
    // announces "ab", setText would move the cursor to the end and clear the undo history in the
    // middle of typing.
    if (searchField_->text() == text) return;
    // Without the flag, emptying the field on leaving the results phase would go to the router as
    // an empty filter, as if the user had cleared the search.
    updatingSearchField_ = true;
    searchField_->setText(text);
    updatingSearchField_ = false;
}

void QNDuplicatesDetectionWindowController::refreshViewModeSegments() {
    if (!segments_[0]) return;
    // The group is exclusive, so checking one segment unchecks the other. The index is 0 or 1 in
    // every case and needs no range check.
    segments_[scanResultsModeIndex()]->setChecked(true);
}

// --- the private clipboard

void QNDuplicatesDetectionWindowController::clipboardDidChange() {
    // Reading another application's clipboard is a round trip to it: once per change, not on
    // every validation.
    pasteboardHasURLs_ = !URLsFromPasteboard().empty();
    refreshToolbarItems();
}

bool QNDuplicatesDetectionWindowController::hasURLsInPasteboard() const { return pasteboardHasURLs_; }

std::vector<FileUrl> QNDuplicatesDetectionWindowController::URLsFromPasteboard() const {
    return urlsFromPrivatePasteboard(environment_.clipboard ? environment_.clipboard->mimeData() : nullptr);
}

void QNDuplicatesDetectionWindowController::paste() {
    const auto r = router();
    const auto urls = URLsFromPasteboard();
    // No router, no files on the clipboard and no acceptable file all end in the same empty list,
    // and so in one beep.
    const auto acceptable = r && !urls.empty() ? r->acceptableURLsFromScanLocationURLs(urls, false) : std::vector<FileUrl>{};
    if (acceptable.empty()) {
        environment_.beep();
        return;
    }
    // A list that is not empty proves there is a router, since it was the router that filtered it.
    r->addScanLocationURLs(acceptable, ScanLocationsSource(ScanLocationsSourceWithinApplication::addScanLocation, RouterActionSender::automatic));
}

// --- life of the window

void QNDuplicatesDetectionWindowController::showWindow() {
    // show() does nothing for a window already visible behind others, so it is also raised and
    // activated.
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QNDuplicatesDetectionWindowController::setActive(bool active) {
    // The result of the write is dropped on purpose. Without a frontend there is nothing to tell.
    if (presentationFrontend_) (void)presentationFrontend_->setValueForKey(PresentationFrontend::kActiveKey, kv::AnyValue(active));
}

// Sets plain states and does not count: one activate() undoes any number of these calls.
void QNDuplicatesDetectionWindowController::deactivate() {
    setActive(false);
    escape_->setEnabled(false);
}

void QNDuplicatesDetectionWindowController::activate() {
    setActive(true);
    escape_->setEnabled(true);
}

void QNDuplicatesDetectionWindowController::startReview(const DuplicatesMonitorReviewSpec& spec) {
    // Does not turn on review mode. windowWillClose() finishes a review only when
    // setDuplicatesMonitorReviewMode(true) was called as well.
    if (const auto r = router()) r->startReview(RouterActionSender::automatic, spec, *r);
}

void QNDuplicatesDetectionWindowController::toggleAchievements(QWidget& sender) {
    // The weak pointer is locked for the length of the call. Once the application controller is
    // gone, a press does nothing.
    if (const auto application = environment_.applicationController.lock()) application->presentAchievementsPopover(sender);
}

bool QNDuplicatesDetectionWindowController::openSpecificationLabelInfo(const std::string& linkName) {
    const auto& links = environment_.links;
    if (!links || !links->hasLinks()) return false;
    const auto url = links->buildURL(linkName, {});
    if (!url) return false;
    environment_.openUrl(*url);
    return true;
}

void QNDuplicatesDetectionWindowController::achievementButtonWillShowNotification() {
    if (environment_.sounds) environment_.sounds->play(Sound::achievementNotification);
    // The notice takes the place of the view-mode and search items; any other toolbar is left alone.
    const auto items = toolbar_->actions();
    // Guards against a second notice while one shows: the toolbar then holds three items, and the
    // positions below would point at the wrong ones.
    if (items.size() != kToolbarItemCount) return;
    // removeAction only takes the items out of the toolbar; they stay its children and can be put
    // back. The positions come from a list copied beforehand, so the first removal does not shift
    // the second. What remains is back, spacer and paste.
    toolbar_->removeAction(items[kSearchItemIndex]);
    toolbar_->removeAction(items[kViewModeItemIndex]);
}

void QNDuplicatesDetectionWindowController::achievementButtonDidShowNotification(QWidget& button) {
    if (const auto application = environment_.applicationController.lock()) application->adjustAchievementsPopover(button);
}

void QNDuplicatesDetectionWindowController::achievementButtonDidHideNotification() {
    const auto items = toolbar_->actions();
    // Three items mean the notice had really taken the two out. With all five in place nothing is
    // inserted twice.
    if (items.size() != kToolbarItemCount - 2) return;
    // With three items, position 2 is now the paste item. Search goes in before it and view mode
    // before search, which restores the order of buildWindow. Both items kept receiving their
    // validations while they were out, so they return in the current state.
    toolbar_->insertAction(items[kViewModeItemIndex], searchItem_);
    toolbar_->insertAction(searchItem_, viewModeItem_);
}

// True lets the window close now; false keeps it open, either because a listener refused or
// because the answer is still to come. In the second case the callback closes the window later.
bool QNDuplicatesDetectionWindowController::windowShouldClose() {
    if (environment_.isLoginItemEnabled()) return true;
    // A close already waiting on the listeners is not asked again.
    if (closePending_) return false;
    // Withdrawn while the question is open, and granted again only by an answer that allows the
    // close or when there is no router to ask.
    immediateTerminationAllowed_ = false;
    const auto r = router();
    if (!r) {
        immediateTerminationAllowed_ = true;
        return true;
    }
    // A value returned here is the answer given during the call. An empty one means a listener
    // holds the close, and the callback brings the answer through the main executor. The callback
    // keeps a QPointer because the controller may be deleted in between.
    const auto now = askOfTerminationAnsweringAtOnce(
        *r, environment_.mainExecutor, [self = QPointer<QNDuplicatesDetectionWindowController>(this)](bool mayClose) {
            if (!self) return;
            // Cleared for a refusal too, so that the next attempt to close asks the listeners
            // again.
            self->closePending_ = false;
            if (!mayClose) return;
            self->immediateTerminationAllowed_ = true;
            self->window_->closeApproved();
        });
    if (now) {
        immediateTerminationAllowed_ = *now;
        return *now;
    }
    // Set only when there was no answer at once; until the callback clears it, further close
    // requests are turned down without another question.
    closePending_ = true;
    return false;
}

void QNDuplicatesDetectionWindowController::windowWillClose() {
    const auto application = environment_.applicationController.lock();
    if (application) application->closeRemainingWindows();
    if (!reviewMode_) return;
    if (const auto r = router()) {
        // The callback holds the application controller weakly and nothing of this controller, so
        // it can still report the end of the review after this window's controller is gone.
        r->finishReview(RouterActionSender::automatic, [weak = environment_.applicationController] {
            if (const auto application = weak.lock()) application->didFinishReview();
        });
    }
}

void QNDuplicatesDetectionWindowController::windowDidBecomeKey() {
    // Stays true from the first activation on; nothing resets it.
    didPresentWindow_ = true;
    // The frontend is made active only once a screen is presented, while losing the activation
    // always makes it inactive.
    if (currentScreen_) setActive(true);
}

void QNDuplicatesDetectionWindowController::windowDidResignKey() { setActive(false); }

void QNDuplicatesDetectionWindowController::windowDidBecomeExposed() {
    if (const auto application = environment_.applicationController.lock()) application->checkForUpdatesIfNeeded();
}

QRect QNDuplicatesDetectionWindowController::constrainFrameRect(const QRect& frame, QScreen* screen) const {
    // Without a screen from either source, the visible area passed on is an empty rectangle. The
    // function only computes the frame and does not move the window.
    if (!screen) screen = window_->screen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    return qnConstrainFrameRect(frame, visible, environment_.windowPositionApplies.value_or(true));
}

}  // namespace quorin
