// The detection window's shell: every action reaches the router with its sender only while its
// validation is enabled, the toolbar and the main menu follow the validations, the import of
// copied locations, the closing hand-shake, the frame clamping, the achievement notices in the
// toolbar, Escape and the search field, and pictures of a main and a review window.

#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QUrlQuery>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistician.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"
#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"
#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/Sounds/SoundEngine.h"
#include "SpecificTools/Sources/WebLinks/TDSService.h"
#include "SpecificTools/UI/Responder/ResponderChain.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SpecificationLabelsView.h"
#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/Application/MainMenu/MainMenu.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindow.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionWindowApplicationController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPlaceholderPhaseViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPrivatePasteboard.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNWindowFrameConstraint.h"
#include "app/tests/DetectionWindowTestDoubles.h"
#include "app/tests/MainCircleTestKit.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/undo/UndoManager.h"

namespace quorin {
namespace detection_window_test {

using Controller = QNDuplicatesDetectionWindowController;
using Action = QNDetectionWindowAction;
using V = RouterValidationResult;
using app::DetectionMenuCommand;

using detectiontest::FrontendStandIn;

// Stands for the scan results phase as the window sees it: a kv::Object whose mode and search text
// are found by property name.
class ScanResultsPhaseStandIn final : public kv::Object {
public:
    static const kv::PropertyTable& table() {
        // Built once, on first use, and shared by the instances. The strings are the property
        // names under which the two fields can be read, so they must match what the window asks
        // for.
        static const auto t = kv::PropertyTableBuilder<ScanResultsPhaseStandIn>()
                                  .stored("gridMode", &ScanResultsPhaseStandIn::gridMode)
                                  .stored("filteringString", &ScanResultsPhaseStandIn::filteringString)
                                  .build();
        return t;
    }
    // Code that holds just a kv::Object reaches the fields through this override.
    const kv::PropertyTable& propertyTable() const override { return table(); }
    // Plain fields: writing to them announces nothing. A test that changes one sets the phase on
    // the presenter again so that the window takes another look.
    bool gridMode = false;
    std::string filteringString;
};

// Answers each validation as the test set it (enabled until then), announcing each change.
class KeyedValidator final : public QNDuplicatesDetectionRouterValidator {
public:
    // The write happens inside the callback so that it falls between the start and the end of the
    // announced change. Writing to answers directly would leave the menu and toolbar with their
    // old state.
    void set(const std::string& key, V value) {
        changeValuesForKeys({key}, [&] { answers[key] = value; });
    }
    // Announces the whole table as one change instead of key by key. The unannounced answer has no
    // key of its own and is just set along with the others.
    void setAll(V value) {
        const std::vector<std::string> keys = propertyTable().keys();
        changeValuesForKeys(keys, [&] {
            for (const auto& key : keys) answers[key] = value;
            unannounced = value;
        });
    }
    // Uses find, not the index operator, because a lookup in this const method must not add an
    // entry. A key that was never set reads as enabled.
    V answer(const std::string& key) const {
        const auto found = answers.find(key);
        return found == answers.end() ? V::enabled : found->second;
    }

    RouterValidationResult validateRemoveScanLocations(const std::vector<ScanLocationPtr>&, Router&) const override { return V::enabled; }
    // Keeps the order of the given URLs and drops those whose path is in refused. It also notes
    // the allowsUnreadable flag of the call, so a test can check how often and with what flag it
    // was asked.
    std::vector<FileUrl> acceptableURLsFromScanLocationURLs(const std::vector<FileUrl>& urls, bool allowsUnreadable, Router&) const override {
        askedWithUnreadable.push_back(allowsUnreadable);
        std::vector<FileUrl> accepted;
        for (const auto& url : urls) {
            if (refused.count(url.path().string()) == 0) accepted.push_back(url);
        }
        return accepted;
    }
    SelectionStrategies validReselectionStrategies() const override { return {}; }
    // This title and the menu item's below differ from each other, so a test can tell which of the
    // two reached the interface.
    std::string titleOfStopScanButton() const override { return "Halt"; }
    std::string titleOfStopScanMenuItem() const override { return "Halt Scan"; }
// Defines one override per name in the router's list and looks its answer up under the method's
// own name. So set("validationOfStartScan", V::disabled) changes what validationOfStartScan()
// returns, and a key that matches no method name changes no answer.
#define QUORIN_TEST_VALIDATION(name) \
    RouterValidationResult name() const override { return answer(#name); }
    QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(QUORIN_TEST_VALIDATION)
#undef QUORIN_TEST_VALIDATION
    RouterValidationResult validationOfAllEquivalencesExpansion() const override { return unannounced; }
    RouterValidationResult validationAddToIgnoreListWithDuplicateViewModels(const DuplicateViewModels&, Router&) const override { return V::enabled; }

    std::map<std::string, V> answers;
    // Returned for the expansion validation, which is not in the list above. Assigning it tells no
    // observer, so items that depend on it need a fresh validation.
    V unannounced = V::enabled;
    // Paths, not URLs, that the acceptance check turns away; empty means that everything passes.
    std::set<std::string> refused;
    // Mutable because the acceptance check that appends to it is const.
    mutable std::vector<bool> askedWithUnreadable;
};

// Writes each call it hears as "<call> <sender>[ <argument>]".
class RecordingListener final : public DuplicatesDetectionRouterListner {
public:
    // Writes the sender as its number. In the expected logs 0 is a call without sender
    // information, 1 a control, 2 a chosen menu item and 3 a menu item with a key value, as the
    // routing test shows.
    static std::string s(Sender sender) { return std::to_string(static_cast<int>(sender)); }

    // Counts the question before handing it on. With no callback set, nothing suspends the
    // termination and the close may go ahead.
    void askOfTermination(Router&, const TerminationSuspender& suspender) override {
        ++terminationQuestions;
        if (onAskOfTermination) onAskOfTermination(suspender);
    }
    void launchAppropriateScanLocationsPanel(Sender sender, Router&) override { log.push_back("addScanLocations " + s(sender)); }
    // Keeps the URLs apart from the log line, which holds the source's category, its constant and
    // its associated constant, with -1 for a missing one.
    void addScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source, Router&) override {
        added = urls;
        log.push_back("addScanLocationURLs " + std::to_string(static_cast<int>(source.sourceTypeCategory())) + " " +
                      std::to_string(source.constantValue()) + " " + std::to_string(source.associatedConstantValue().value_or(-1)));
    }
    void startScan(Sender sender, Router&) override { log.push_back("startScan " + s(sender)); }
    void stopScan(Sender sender, Router&) override { log.push_back("stopScan " + s(sender)); }
    void rescan(Sender sender, Router&) override { log.push_back("rescan " + s(sender)); }
    void putBackAll(Sender sender, Router&) override { log.push_back("putBackAll " + s(sender)); }
    void startClean(Sender sender, Router&) override { log.push_back("startClean " + s(sender)); }
    void stopClean(Sender sender, Router&) override { log.push_back("stopClean " + s(sender)); }
    // The optional flag has three states, and the log keeps them apart: a caller that leaves it
    // empty is written as "unsaid", not as "brief".
    void showScanResults(Sender sender, std::optional<bool> detailed, const FilteringCriterionBoxPtr& criterion, Router&) override {
        log.push_back("showScanResults " + s(sender) + (!detailed ? " unsaid" : *detailed ? " detailed" : " brief") + (criterion ? " criterion" : ""));
    }
    void showCleanResults(Sender sender) override { log.push_back("showCleanResults " + s(sender)); }
    // Notes that a callback came along but does not run it, so nothing that waits for the start
    // over to finish happens in these tests.
    void startOverWorkflow(Sender sender, bool, Router&, const RouterCallback& callback) override {
        log.push_back("startOverWorkflow " + s(sender) + (callback ? " callback" : ""));
    }
    void exportSelectedDuplicates(Sender sender, Router&) override { log.push_back("exportSelectedDuplicates " + s(sender)); }
    void exportEquivalencesJSON(Sender sender, Router&) override { log.push_back("exportEquivalencesJSON " + s(sender)); }
    void switchDetailedScanResults(Sender sender, bool grid, Router&) override {
        log.push_back("switchDetailedScanResults " + s(sender) + (grid ? " grid" : " list"));
    }
    void makeEquivalencesExpanded(bool expanded, Sender sender, Router&) override {
        log.push_back("makeEquivalencesExpanded " + s(sender) + (expanded ? " expanded" : " collapsed"));
    }
    // A null criterion is written as "none", so clearing the filter can be told from choosing one.
    void changeFilterSelection(const FilteringCriterionBoxPtr& criterion, Router&) override {
        log.push_back("changeFilterSelection " + (criterion ? criterion->identifier() : std::string("none")));
    }
    void filterScanResultsWithFilteringString(const std::string& text, bool grid, Router&) override {
        log.push_back("filter '" + text + "'" + (grid ? " grid" : " list"));
    }
    void startReview(Sender sender, const DuplicatesMonitorReviewSpec&, Router&) override { log.push_back("startReview " + s(sender)); }
    // Runs the callback at once, as if the review had ended without delay, so what depends on it
    // has happened when the call returns.
    void finishReview(Sender sender, const RouterCallback& callback) override {
        log.push_back("finishReview " + s(sender));
        if (callback) callback();
    }

    // Calls in the order they were heard. Questions about termination are counted separately and
    // do not appear here.
    std::vector<std::string> log;
    std::vector<FileUrl> added;
    int terminationQuestions = 0;
    std::function<void(const TerminationSuspender&)> onAskOfTermination;
};

// Records what the window asks of the application. The popover calls add the object name of the
// widget they are anchored to, so a test has to name that widget before it compares the entry.
class ApplicationStandIn final : public QNDuplicatesDetectionWindowApplicationController {
public:
    void closeRemainingWindows() override { calls.push_back("closeRemainingWindows"); }
    void didFinishReview() override { calls.push_back("didFinishReview"); }
    void checkForUpdatesIfNeeded() override { calls.push_back("checkForUpdatesIfNeeded"); }
    void presentAchievementsPopover(QWidget& relativeTo) override { calls.push_back("presentAchievementsPopover " + relativeTo.objectName().toStdString()); }
    void adjustAchievementsPopover(QWidget& relativeTo) override { calls.push_back("adjustAchievementsPopover " + relativeTo.objectName().toStdString()); }
    std::vector<std::string> calls;
};

using detectiontest::RecordingSoundEngine;

struct WindowControllerTest : frontendtest::FrontendFixture {
    // Runs once before the first test of the suite, so the process identity is set before a window
    // is made.
    static void SetUpTestSuite() { app::setProcessIdentity(); }

    // Joins the parts: the validator and the listener hang on the router, and the presenter gives
    // out that router and the scan results. The clipboard belongs to the whole process, so text
    // left there by something else could enable the paste item.
    WindowControllerTest() {
        windowRouter->setValidator(validator);
        windowRouter->addListner(listener);
        presenter->router = windowRouter;
        presenter->scanResultsPhase = scanResults;
        QGuiApplication::clipboard()->clear();
    }
    // Clears the clipboard again so that copied locations do not reach the next test.
    ~WindowControllerTest() override { QGuiApplication::clipboard()->clear(); }

    // Makes a window from a fresh environment. The assignment to wc builds the new controller
    // before it destroys the old one, so tests that need a second window reset wc first to avoid
    // having two alive.
    void make(bool withFrontend = true) {
        Controller::Environment environment;
        environment.content.animator = t.animator;
        environment.content.circleImages = mainCircleImages(app::applicationNamedImages(), 1);
        // The cast gives the lambda the base class pointer as its return type. The placeholder
        // phases keep real phase views out of these tests.
        environment.content.makePhaseViewController = [](QNEmbeddedPhaseViewController slot, const std::shared_ptr<layers::Animator>& animator) {
            return static_cast<QNBasePhaseViewController*>(new QNPlaceholderPhaseViewController(slot, animator));
        };
        environment.content.layoutConfiguration = QNDuplicatesDetectionViewLayoutConfiguration::normal();
        environment.sounds = sounds;
        environment.applicationController = application;
        // Reads the flag at the time of the question, so a test may also change it after the
        // window is made.
        environment.isLoginItemEnabled = [this] { return loginItemEnabled; };
        // Work sent to the main queue waits here until a test calls runAll, which lets a test look
        // at the state before and after it.
        environment.mainExecutor = executor;
        environment.beep = [this] { ++beeps; };
        // The window may ask for this before attachMenu has run, or in a test without a menu, so
        // the menu is checked for null.
        environment.revalidateMenus = [this] {
            ++menuRevalidations;
            if (menu) menu->revalidate();
        };
        // Fixed to true so that frame clamping moves a window as well as resizing it, whatever
        // platform the tests run on.
        environment.windowPositionApplies = true;
        // Copied when the window is made: a test that wants another link service must assign links
        // before it calls make.
        environment.links = links;
        environment.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        wc = std::make_unique<Controller>(std::move(environment));
        // Set after construction, so the controller meets the frontend the same way as when one is
        // exchanged later.
        if (withFrontend) wc->setPresentationFrontend(presenter);
    }
    // The shared main menu in the window's menu bar, sending to this window.
    void attachMenu() {
        app::MainMenuParts parts;
        // Looks the window up at each call instead of keeping a pointer, so the menu gets null,
        // not a stale window, once wc is empty.
        parts.activeDetectionWindow = [this]() -> app::DetectionWindowMenuTarget* { return wc ? wc->window() : nullptr; };
        menu = std::make_unique<app::MainMenu>(parts, app::MainMenuValidationFacts{nullptr, false, true, true});
        // Keeps the menu inside the window. A native menu bar would be handed to the system on
        // platforms that have one.
        wc->window()->menuBar()->setNativeMenuBar(false);
        menu->attach(*wc->window()->menuBar());
        // Gives the items their first state; later changes come through the validator's
        // announcements.
        menu->revalidate();
    }
    // Returns false when the window system does not activate the window in time. Callers assert on
    // it, because Qt matches shortcuts to the active window and the key tests would otherwise fail
    // for an unrelated reason.
    bool showActive() {
        wc->window()->resize(1000, 700);
        wc->window()->show();
        wc->window()->activateWindow();
        return QTest::qWaitForWindowActive(wc->window());
    }
    // Swaps in the window's router so that what the screen sends ends up in this fixture's log.
    // The phase pointer is empty on purpose: the screen is made without a scan results phase
    // behind it.
    std::shared_ptr<BriefScanResultsScreen> briefScreen() {
        auto spec = phaseSpec();
        spec.router = windowRouter;
        return std::make_shared<BriefScanResultsScreen>(spec, std::weak_ptr<ScanResultsPhase>());
    }
    // Reads the names in toolbar order, so comparisons with it also check the order.
    std::vector<std::string> toolbarItems() const {
        std::vector<std::string> names;
        for (QAction* item : wc->toolbar()->actions()) names.push_back(item->objectName().toStdString());
        return names;
    }
    // Puts the list under the application's own MIME type. The clipboard takes ownership of the
    // data object, so it must not be deleted here.
    void copyPrivately(const QByteArray& uriList) {
        auto* data = new QMimeData;
        data->setData(privatePasteboardMimeType(), uriList);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    // Supplies the animator; its time moves when a test advances it, which makes animated pictures
    // repeatable.
    layers::fixtures::LayerTestClock t;
    std::shared_ptr<DuplicatesDetectionRouter> windowRouter = std::make_shared<DuplicatesDetectionRouter>();
    std::shared_ptr<KeyedValidator> validator = std::make_shared<KeyedValidator>();
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    std::shared_ptr<FrontendStandIn> presenter = std::make_shared<FrontendStandIn>();
    std::shared_ptr<ScanResultsPhaseStandIn> scanResults = std::make_shared<ScanResultsPhaseStandIn>();
    std::shared_ptr<ApplicationStandIn> application = std::make_shared<ApplicationStandIn>();
    std::shared_ptr<RecordingSoundEngine> sounds = std::make_shared<RecordingSoundEngine>();
    std::shared_ptr<dispatch::testing::ManualExecutor> executor = std::make_shared<dispatch::testing::ManualExecutor>();
    bool loginItemEnabled = false;
    // Null unless a test assigns a service.
    std::shared_ptr<const TDSService> links;
    std::vector<QUrl> opened;
    int beeps = 0;
    int menuRevalidations = 0;
    std::unique_ptr<Controller> wc;
    // Goes first: it asks the window while the window is there.
    std::unique_ptr<app::MainMenu> menu;
};

// A menu item chosen without a key, which the listener writes as 2.
const RouterSenderInfo kMenuItem{RouterSenderInfo::Kind::menuItem, std::nullopt, std::nullopt};

// --- the routing table

TEST_F(WindowControllerTest, EachActionReachesTheRouterWithItsSenderOnlyWhileItsValidationIsEnabled) {
    make();
    struct Case {
        Action action;
        const char* validationKey;  // null: the unannounced expansion answer
        std::vector<std::string> heard;
    };
    // The heard list is what an enabled action must leave in the log. The last two rows are empty:
    // the action counts as performed, yet no filter change reaches the listener.
    const std::vector<Case> cases{
        {Action::addScanLocations, "validationOfAddScanLocations", {"addScanLocations 2"}},
        {Action::startScan, "validationOfStartScan", {"startScan 2"}},
        {Action::stopScan, "validationOfStopScan", {"stopScan 2"}},
        {Action::rescan, "validationOfRescan", {"rescan 2"}},
        {Action::putBackAll, "validationOfPutBackAll", {"putBackAll 2"}},
        {Action::startClean, "validationOfStartClean", {"startClean 2"}},
        {Action::stopClean, "validationOfStopClean", {"stopClean 2"}},
        {Action::showDetailedScanResults, "validationOfShowDetailedScanResults", {"showScanResults 2 detailed"}},
        {Action::showBriefScanResults, "validationOfShowBriefScanResults", {"showScanResults 2 brief"}},
        {Action::showCleanResults, "validationOfShowCleanResults", {"showCleanResults 2"}},
        {Action::startOverWorkflow, "validationOfStartOverWorkflow", {"startOverWorkflow 2"}},
        {Action::exportSelectedDuplicates, "validationOfExportSelectedDuplicates", {"exportSelectedDuplicates 2"}},
        {Action::exportEquivalencesJSON, "validationOfExportEquivalencesJSON", {"exportEquivalencesJSON 2"}},
        {Action::switchToGridViewLayout, "validationOfViewLayoutSwitch", {"switchDetailedScanResults 2 grid"}},
        {Action::switchToListViewLayout, "validationOfViewLayoutSwitch", {"switchDetailedScanResults 2 list"}},
        {Action::expandAllEquivalences, nullptr, {"makeEquivalencesExpanded 2 expanded"}},
        {Action::collapseAllEquivalences, nullptr, {"makeEquivalencesExpanded 2 collapsed"}},
        {Action::goToSelectedFiles, "validationOfGoToSelectedFiles", {"changeFilterSelection Selected"}},
        {Action::goToExactDuplicates, "validationOfGoToExactDuplicates", {}},
        {Action::goToSimilarFiles, "validationOfGoToSimilarFiles", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(routeOf(c.action).name);
        for (const V answer : {V::hidden, V::disabled, V::enabled}) {
            // Everything is enabled again before one answer is changed, so a refusal can come from
            // nothing but the key under test.
            validator->setAll(V::enabled);
            if (c.validationKey) {
                validator->set(c.validationKey, answer);
            } else {
                validator->unannounced = answer;
            }
            listener->log.clear();
            // The result tells whether the action was let through. For hidden and disabled alike
            // it is false and the log stays empty.
            EXPECT_EQ(wc->perform(c.action, kMenuItem), answer == V::enabled);
            EXPECT_EQ(listener->log, answer == V::enabled ? c.heard : std::vector<std::string>{}) << static_cast<int>(answer);
            // The validation is passed on with its three states, since a menu must tell a hidden
            // item from a disabled one.
            EXPECT_EQ(wc->validationOf(c.action), answer);
        }
    }
    // The sender's kind is the one that sent it.
    validator->setAll(V::enabled);
    listener->log.clear();
    // The same action is sent three times with different sender information: none gives 0, a
    // control gives 1, and a menu item with its last field filled gives 3.
    wc->perform(Action::startScan, std::nullopt);
    wc->perform(Action::startScan, RouterSenderInfo{RouterSenderInfo::Kind::control, std::nullopt, std::nullopt});
    wc->perform(Action::startScan, RouterSenderInfo{RouterSenderInfo::Kind::menuItem, std::nullopt, 1});
    EXPECT_EQ(listener->log, (std::vector<std::string>{"startScan 0", "startScan 1", "startScan 3"}));

    // A category of the submenus goes with the criterion its item carries; reselection is never sent.
    listener->log.clear();
    // The first two calls pass and leave two entries. Then the similar files validation is
    // disabled, so the third call adds none, which is why the log must hold exactly two.
    wc->perform(Action::applyExactFilterCriterion, kMenuItem, std::make_shared<FilteringCriterionBox>(FilteringCriterion::images));
    wc->perform(Action::applySimilarFilterCriterion, kMenuItem, std::make_shared<FilteringCriterionBox>(FilteringCriterion::similarAudio));
    validator->set("validationOfGoToSimilarFiles", V::disabled);
    wc->perform(Action::applySimilarFilterCriterion, kMenuItem, std::make_shared<FilteringCriterionBox>(FilteringCriterion::similarImages));
    EXPECT_FALSE(wc->perform(Action::reselectDuplicates, kMenuItem));
    EXPECT_EQ(wc->validationOf(Action::reselectDuplicates), V::disabled);
    // Stops the test here if an entry is missing, because the next lines index into the log.
    ASSERT_EQ(listener->log.size(), 2u);
    EXPECT_EQ(listener->log[0], "changeFilterSelection " + FilteringCriterionBox(FilteringCriterion::images).identifier());
    EXPECT_EQ(listener->log[1], "changeFilterSelection " + FilteringCriterionBox(FilteringCriterion::similarAudio).identifier());

    // Without a frontend nothing is sent and everything reads hidden.
    wc->setPresentationFrontend(nullptr);
    listener->log.clear();
    EXPECT_FALSE(wc->perform(Action::startScan, kMenuItem));
    EXPECT_EQ(wc->validationOf(Action::startScan), V::hidden);
    EXPECT_TRUE(listener->log.empty());
}

TEST_F(WindowControllerTest, TheGridAndListSegmentsSwitchAsAButtonAndShowThePhasesMode) {
    make();
    ASSERT_TRUE(showActive());
    QToolButton* grid = wc->viewModeSegment(0);
    QToolButton* list = wc->viewModeSegment(1);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isChecked()) << "the list while the phase is not in grid mode";
    // The list is already the phase's mode, yet the click on it is sent too: a segment reports the
    // press and leaves it to the router to decide.
    QTest::mouseClick(grid, Qt::LeftButton);
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_EQ(listener->log, (std::vector<std::string>{"switchDetailedScanResults 1 grid", "switchDetailedScanResults 1 list"}));
    // The segments show the phase's mode, not the last click.
    EXPECT_TRUE(list->isChecked());
    // The field changes silently, so setting the phase again is what makes the segments read the
    // mode. Index 0 is the grid and 1 the list.
    scanResults->gridMode = true;
    presenter->set("scanResultsPhase", std::shared_ptr<kv::Object>(scanResults));
    EXPECT_TRUE(grid->isChecked());
    EXPECT_EQ(wc->scanResultsModeIndex(), 0);

    // A disabled validation blocks both ways in: the toolbar item, and toggleLayout called from
    // code, which returns false.
    validator->set("validationOfViewModeSwitch", V::disabled);
    listener->log.clear();
    EXPECT_FALSE(wc->viewModeToolbarItem()->isEnabled());
    EXPECT_FALSE(wc->toggleLayout(1));
    EXPECT_TRUE(listener->log.empty());
}

TEST_F(WindowControllerTest, MenuAndToolbarItemsFollowTheValidationsAsTheyChange) {
    make();
    attachMenu();
    const app::MainMenuController& items = menu->controller();
    struct Case {
        const char* validationKey;
        QAction* item;
    };
    // Pairs a validation with one item that depends on it: five from the main menu, then two from
    // the toolbar, which have to behave alike.
    const std::vector<Case> cases{
        {"validationOfStartScan", items.scanForDuplicates()},
        {"validationOfAddScanLocations", items.addScanLocation()},
        {"validationOfStartClean", items.remove()},
        {"validationOfGoToSelectedFiles", items.goToSelectedDuplidates()},
        {"validationOfViewLayoutSwitch", items.switchToGridView()},
        {"validationOfViewModeSwitch", wc->viewModeToolbarItem()},
        {"validationOfSearch", wc->searchToolbarItem()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.validationKey);
        // Hidden comes twice so that the step from enabled back to hidden is covered as well as
        // the start from it.
        for (const V answer : {V::hidden, V::disabled, V::enabled, V::hidden}) {
            // No menu opens: the announced change alone updates the item.
            validator->set(c.validationKey, answer);
            // Hidden clears both visible and enabled; disabled leaves the item visible.
            EXPECT_EQ(c.item->isVisible(), answer != V::hidden) << static_cast<int>(answer);
            EXPECT_EQ(c.item->isEnabled(), answer == V::enabled) << static_cast<int>(answer);
        }
    }
    // The expansion answer is not announced: the menu reads it as it opens.
    validator->unannounced = V::disabled;
    // Emits the signal by hand, which has the menu revalidate as if it opened, without a popup on
    // the screen.
    emit items.viewRootMenu()->aboutToShow();
    EXPECT_TRUE(items.expandAllEquivalences()->isVisible());
    EXPECT_FALSE(items.expandAllEquivalences()->isEnabled());

    // Items outside the table: hidden and disabled; reselection shown but disabled; the stop item
    // named by the router.
    menu->revalidate();
    EXPECT_FALSE(items.selectDuplicate()->isVisible());
    EXPECT_FALSE(items.selectDuplicate()->isEnabled());
    EXPECT_FALSE(items.quickLook()->isVisible());
    EXPECT_TRUE(items.select()->isVisible());
    EXPECT_FALSE(items.select()->isEnabled());
    // This is the validator's menu title; the shorter "Halt" belongs to the button.
    EXPECT_EQ(items.stopScan()->text(), QStringLiteral("Halt Scan"));
}

TEST_F(WindowControllerTest, AHiddenOrDisabledItemsShortcutSendsNothing) {
    make();
    attachMenu();
    ASSERT_TRUE(showActive());
    QAction* add = menu->controller().addScanLocation();
    // The key is taken from the sequence by index further down, which needs a sequence that is not
    // empty.
    ASSERT_FALSE(add->shortcut().isEmpty());
    for (const V answer : {V::hidden, V::disabled, V::enabled}) {
        SCOPED_TRACE(static_cast<int>(answer));
        validator->set("validationOfAddScanLocations", answer);
        listener->log.clear();
        const QKeySequence key = add->shortcut();
        // Sends the item's own first key, so the test still holds when the shortcut is changed.
        QTest::keyClick(wc->window(), key[0].key(), key[0].keyboardModifiers());
        // The key press arrives as sender 3, while triggering the same item below arrives as 2.
        EXPECT_EQ(listener->log, answer == V::enabled ? std::vector<std::string>{"addScanLocations 3"} : std::vector<std::string>{});
        // Chosen as a menu item, even past the validation as a stale item would be, likewise.
        listener->log.clear();
        add->trigger();
        EXPECT_EQ(listener->log, answer == V::enabled ? std::vector<std::string>{"addScanLocations 2"} : std::vector<std::string>{});
    }
    // A menu that is told of no window finds this one as the active window.
    app::MainMenu shared({}, app::MainMenuValidationFacts{nullptr, false, true, true});
    listener->log.clear();
    // With no window lookup given, the menu depends on the active window, so the activation at the
    // start of this test is needed here too.
    shared.revalidate();
    EXPECT_TRUE(shared.controller().scanForDuplicates()->isEnabled());
    shared.controller().scanForDuplicates()->trigger();
    EXPECT_EQ(listener->log, std::vector<std::string>{"startScan 2"});
}

// --- the import of copied locations

TEST_F(WindowControllerTest, PasteAddsTheLocalFilesOfThePrivateClipboardAsLocationsElseBeeps) {
    make();
    QAction* paste = wc->pasteToolbarItem();
    EXPECT_FALSE(paste->isEnabled()) << "nothing copied";
    {
        // The standard URI list is not the private one.
        auto* data = new QMimeData;
        // The entry itself would be a fine local file. What disqualifies it is the MIME type.
        data->setData(QStringLiteral("text/uri-list"), "file:///tmp/plain\r\n");
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_FALSE(paste->isEnabled());
    }
    // Three of the six lines survive. The comment is skipped, the foreign host and the http
    // address are dropped, and localhost counts as local. %E9 becomes the single byte E9, which is
    // not valid UTF-8 on its own, so the path must be carried as bytes and not as text.
    copyPrivately("file:///tmp/a\r\n# a comment\r\nfile://localhost/tmp/b\r\nfile://elsewhere/tmp/c\r\nhttp://example.com/d\r\nfile:///tmp/caf%E9\r\n");
    EXPECT_TRUE(paste->isEnabled());
    paste->trigger();
    // The three numbers are the category, the constant and the associated constant of the source
    // that marks these locations as pasted.
    EXPECT_EQ(listener->log, std::vector<std::string>{"addScanLocationURLs 1 0 0"});
    std::vector<std::string> paths;
    for (const auto& url : listener->added) paths.push_back(url.path().string());
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a", "/tmp/b", std::string("/tmp/caf\xE9")}));
    // One entry means that the validator was asked once for the whole list, and false that
    // unreadable locations were not allowed.
    EXPECT_EQ(validator->askedWithUnreadable, std::vector<bool>{false});
    EXPECT_EQ(beeps, 0);

    // None acceptable: a beep, nothing added.
    validator->refused = {"/tmp/a", "/tmp/b", "/tmp/caf\xE9"};
    // Refuses the three paths that were accepted before, so the same clipboard now yields nothing
    // to add.
    listener->log.clear();
    // Calls the method directly, past the toolbar item, to reach the beep.
    wc->paste();
    EXPECT_TRUE(listener->log.empty());
    EXPECT_EQ(beeps, 1);

    // Only remote entries: nothing to import at all.
    copyPrivately("file://elsewhere/tmp/c\r\nsmb://server/share\r\n");
    // The private type is present, but the item needs at least one local file in it.
    EXPECT_FALSE(paste->isEnabled());
}

// --- closing

TEST_F(WindowControllerTest, ClosingAsksTheListenersOnceAndClosesWhenTheyLetIt) {
    // Describes one way the listener can answer and what must be true after two quick closes,
    // after the answer, and after a third close at the end.
    struct Case {
        const char* name;
        bool loginItem;
        enum { none, cancelAtOnce, holdThenResume, holdThenCancel } listener;
        int questionsAfterTwoCloses;
        int questionsAtTheEnd;
        bool closedAtOnce;
        bool closedAfterResume;
        bool allowed;
    };
    // Cancelled at once, each of the three closes asks anew, which gives 2 and then 3. Held and
    // cancelled, the second close falls into the open question and asks nobody, so the count is 1;
    // the third close, after the cancel, makes it 2. With a login item the listener is never
    // asked.
    const std::vector<Case> cases{
        {"nobody holds it", false, Case::none, 1, 1, true, true, true},
        {"the login item keeps the application", true, Case::holdThenResume, 0, 0, true, true, true},
        // Each refused close is a question of its own.
        {"cancelled at once", false, Case::cancelAtOnce, 2, 3, false, false, false},
        {"held, then let go", false, Case::holdThenResume, 1, 1, false, true, true},
        {"held, then cancelled", false, Case::holdThenCancel, 1, 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old window goes before the records are cleared, so nothing it does on its way out
        // counts for the next case.
        wc.reset();
        application->calls.clear();
        listener->terminationQuestions = 0;
        loginItemEnabled = c.loginItem;
        // Keeps the listener's token beyond the callback, which leaves the question open until the
        // test answers it.
        std::optional<TerminationResumeToken> held;
        listener->onAskOfTermination = [&](const TerminationSuspender& suspender) {
            if (c.listener == Case::none) return;
            const auto token = suspender.suspend();
            if (c.listener == Case::cancelAtOnce) {
                // The argument says whether to cancel: true keeps the window open, false lets it
                // close.
                token.resume(true);
            } else {
                held = token;
            }
        };
        make();
        ASSERT_TRUE(showActive());
        wc->window()->close();
        EXPECT_EQ(wc->window()->isVisible(), !c.closedAtOnce);
        // A second request while the listeners hold the first asks nobody again.
        wc->window()->close();
        EXPECT_EQ(listener->terminationQuestions, c.questionsAfterTwoCloses);
        if (held) {
            // While the question is open the application may not end at once.
            EXPECT_FALSE(wc->isImmediateTerminationAllowed());
            // Resuming does not close the window by itself. The answer is queued, so the window
            // must look unchanged until runAll has delivered it.
            held->resume(c.listener == Case::holdThenCancel);
            EXPECT_EQ(wc->window()->isVisible(), !c.closedAtOnce) << "the answer comes on the main queue";
            executor->runAll();
        }
        // Both fields are written as "closed", so each is negated to compare it with the window's
        // visibility.
        EXPECT_EQ(wc->window()->isVisible(), !c.closedAfterResume);
        EXPECT_EQ(wc->isImmediateTerminationAllowed(), c.allowed);
        // Closing a closed window does nothing more.
        wc->window()->close();
        executor->runAll();
        const auto closes = std::count(application->calls.begin(), application->calls.end(), "closeRemainingWindows");
        // A window that closed tells the application exactly once, even after the further close;
        // one that stayed open never does.
        EXPECT_EQ(closes, c.closedAfterResume ? 1 : 0);
        EXPECT_EQ(listener->terminationQuestions, c.questionsAtTheEnd);
        // In the held and cancelled case the last close has taken a new token. It is dropped here,
        // and the queue is run empty, before the next case replaces the window.
        held.reset();
        executor->runAll();
    }
}

TEST_F(WindowControllerTest, ClosingAReviewWindowFinishesTheReview) {
    make();
    wc->setDuplicatesMonitorReviewMode(true);
    ASSERT_TRUE(showActive());
    // No control or menu item is behind this close, so the review is finished with sender 0.
    wc->window()->close();
    EXPECT_FALSE(wc->window()->isVisible());
    EXPECT_EQ(listener->log, std::vector<std::string>{"finishReview 0"});
    // Whether and how often the window came into view first depends on the window system.
    std::vector<std::string> calls = application->calls;
    // Takes those entries out of a copy, so the order of the two remaining calls can be compared
    // exactly.
    calls.erase(std::remove(calls.begin(), calls.end(), "checkForUpdatesIfNeeded"), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"closeRemainingWindows", "didFinishReview"}));
}

// --- the frame

TEST(QNWindowFrameConstraintTests, AFrameIsKeptInsideTheVisibleFrameAxisByAxis) {
    const QRect visible(0, 25, 1440, 875);  // a top bar of 25
    struct Case {
        const char* name;
        QRect frame;
        QRect visible;
        bool positionApplies;
        QRect expected;
    };
    // Right edge: 1000 + 800 passes 1440, so x becomes 1440 - 800 = 640. Bottom edge: the visible
    // area ends at 25 + 875 = 900, so y becomes 900 - 600 = 300. A frame that is too large is
    // first cut to 1440 by 875 and then placed at the corner. Without placing, the width still
    // shrinks from 2000 to 1440 while x stays at -300.
    const std::vector<Case> cases{
        {"inside", {100, 100, 800, 600}, visible, true, {100, 100, 800, 600}},
        {"larger than the screen", {-50, 0, 2000, 1200}, visible, true, {0, 25, 1440, 875}},
        {"off the left edge", {-300, 100, 800, 600}, visible, true, {0, 100, 800, 600}},
        {"off the top edge", {100, 0, 800, 600}, visible, true, {100, 25, 800, 600}},
        {"off the right edge", {1000, 100, 800, 600}, visible, true, {640, 100, 800, 600}},
        {"off the bottom edge", {100, 500, 800, 600}, visible, true, {100, 300, 800, 600}},
        {"a screen beside the first", {2000, 100, 800, 600}, QRect(1440, 0, 1920, 1080), true, {2000, 100, 800, 600}},
        {"no screen: left to the window system", {-300, -300, 5000, 5000}, QRect(), true, {-300, -300, 5000, 5000}},
        {"no placing: the size only", {-300, 100, 2000, 600}, visible, false, {-300, 100, 1440, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qnConstrainFrameRect(c.frame, c.visible, c.positionApplies), c.expected);
    }
}

// --- the toolbar and the achievement notices

TEST_F(WindowControllerTest, AnAchievementNoticeMakesRoomInAToolbarOfFiveAndGivesItBack) {
    make();
    // The complete toolbar in order. The notice takes out the view mode and the search and must
    // later put them back in these same places.
    const std::vector<std::string> full{"backToolbarItem", "flexibleSpaceToolbarItem", "viewModeToolbarItem", "searchToolbarItem", "paste"};
    ASSERT_EQ(toolbarItems(), full);
    wc->achievementButtonWillShowNotification();
    EXPECT_EQ(toolbarItems(), (std::vector<std::string>{"backToolbarItem", "flexibleSpaceToolbarItem", "paste"}));
    // The sound belongs to the announcement that a notice will show, not to the later call when it
    // is shown.
    EXPECT_EQ(sounds->played, std::vector<Sound>{Sound::achievementNotification});
    // Stands for the notice's button; its name is what the recorded popover call is recognised by.
    QWidget button;
    button.setObjectName(QStringLiteral("achievements"));
    wc->achievementButtonDidShowNotification(button);
    EXPECT_EQ(application->calls.back(), "adjustAchievementsPopover achievements");
    wc->achievementButtonDidHideNotification();
    EXPECT_EQ(toolbarItems(), full);
    // The widgets came back with their items.
    EXPECT_EQ(wc->searchToolbarItem()->defaultWidget(), wc->searchField());
    // Taking a widget action out of a toolbar also takes its widget away, so the field must be the
    // same object and be a child of the toolbar again.
    EXPECT_EQ(wc->searchField()->parentWidget(), wc->toolbar());

    // Another toolbar is not touched.
    wc->toolbar()->removeAction(wc->pasteToolbarItem());
    const auto four = toolbarItems();
    ASSERT_EQ(four.size(), 4u);
    wc->achievementButtonWillShowNotification();
    EXPECT_EQ(toolbarItems(), four);
    wc->achievementButtonDidHideNotification();
    EXPECT_EQ(toolbarItems(), four);
    // The sound played both times: it does not depend on whether the toolbar changed.
    EXPECT_EQ(sounds->played.size(), 2u);
}

// --- keyboard, search, activation and title

TEST_F(WindowControllerTest, EscapeGoesBackExceptWhileTheAchievementsHoldTheWindow) {
    make();
    ASSERT_TRUE(showActive());
    QPushButton* back = wc->backButton();
    // The back action follows the presented screen, so without one it reports false and sends
    // nothing.
    EXPECT_FALSE(wc->performBackAction(std::nullopt)) << "no screen, no way back";
    presenter->set("presentedScreen", std::shared_ptr<BaseDuplicatesDetectionScreen>(briefScreen()));
    // The toolbar lays its items out, and shows them, in its next turn.
    QCoreApplication::processEvents();
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->text(), QStringLiteral("Start Over"));
    EXPECT_EQ(back->accessibleName(), back->text());
    EXPECT_EQ(wc->searchField()->accessibleName(), QStringLiteral("Search"));

    // Escape and the button lead to the same action and differ just in the sender: 3 for the key,
    // 1 for the click.
    QTest::keyClick(wc->window(), Qt::Key_Escape);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(listener->log, (std::vector<std::string>{"startOverWorkflow 3", "startOverWorkflow 1"}));

    // This is the state while the achievements are up: the frontend is inactive and Escape is
    // ignored, although the window keeps the keyboard. Activating again restores both.
    wc->deactivate();
    EXPECT_FALSE(presenter->active);
    listener->log.clear();
    QTest::keyClick(wc->window(), Qt::Key_Escape);
    EXPECT_TRUE(listener->log.empty());
    wc->activate();
    EXPECT_TRUE(presenter->active);
    QTest::keyClick(wc->window(), Qt::Key_Escape);
    EXPECT_EQ(listener->log, std::vector<std::string>{"startOverWorkflow 3"});

    // While the screen cannot start over the button is disabled or hidden, and Escape does nothing.
    for (const V answer : {V::disabled, V::hidden}) {
        SCOPED_TRACE(static_cast<int>(answer));
        validator->set("validationOfStartOverWorkflow", answer);
        QCoreApplication::processEvents();
        // Disabled leaves the button in view and hidden removes it; in both cases it cannot be
        // pressed.
        EXPECT_EQ(back->isVisible(), answer == V::disabled);
        EXPECT_FALSE(back->isEnabled());
        listener->log.clear();
        QTest::keyClick(wc->window(), Qt::Key_Escape);
        EXPECT_TRUE(listener->log.empty());
    }
}

TEST_F(WindowControllerTest, TheWindowsOnlyKeyOfItsOwnIsEscape) {
    make();
    std::vector<QString> keys;
    // Qt keeps keys in three places: shortcut objects, actions and buttons. All three are gathered
    // into a list, not a set, so a second Escape would fail the test too. No main menu is attached
    // here, so its keys are not counted.
    for (const QShortcut* shortcut : wc->window()->findChildren<QShortcut*>()) keys.push_back(shortcut->key().toString());
    for (const QAction* action : wc->window()->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) keys.push_back(key.toString());
    }
    for (const QAbstractButton* button : wc->window()->findChildren<QAbstractButton*>()) {
        // A button without a key returns an empty sequence, which would otherwise land in the list
        // as an empty string.
        if (!button->shortcut().isEmpty()) keys.push_back(button->shortcut().toString());
    }
    EXPECT_EQ(keys, std::vector<QString>{QKeySequence(Qt::Key_Escape).toString()});
}

TEST_F(WindowControllerTest, TheSearchFieldFiltersAndShowsTheScanResultsString) {
    make();
    // The text is in the phase before the window is told of it, and the next line makes the phase
    // known without making it the current one.
    scanResults->filteringString = "holiday";
    presenter->set("scanResultsPhase", std::shared_ptr<kv::Object>(scanResults));
    EXPECT_EQ(wc->filteringString(), "") << "the scan results are not the current phase";
    EXPECT_TRUE(wc->searchField()->text().isEmpty());
    // Being the current phase is what lets its string through to the search field.
    presenter->set("currentPhase", std::shared_ptr<kv::Object>(scanResults));
    EXPECT_EQ(wc->filteringString(), "holiday");
    EXPECT_EQ(wc->searchField()->text(), QStringLiteral("holiday"));
    EXPECT_TRUE(listener->log.empty()) << "showing the phase's string filters nothing";

    // Qt reports text set from code as a change as well, so this filters as typing would. The
    // later setFilteringString goes the same way, and in between the phase turned to grid mode,
    // hence "list" and then "grid".
    wc->searchField()->setText(QStringLiteral("beach"));
    scanResults->gridMode = true;
    presenter->set("scanResultsPhase", std::shared_ptr<kv::Object>(scanResults));
    wc->setFilteringString("sea");
    EXPECT_EQ(listener->log, (std::vector<std::string>{"filter 'beach' list", "filter 'sea' grid"}));
}

TEST_F(WindowControllerTest, KeyStateDrivesTheFrontendsActiveFlagAndTheTitleStaysTheApplicationsName) {
    make();
    const QString name = QString::fromStdString(Globals::applicationName());
    EXPECT_EQ(wc->window()->windowTitle(), name);
    // The window holds on to its title: a different one set from outside must not show.
    wc->window()->setWindowTitle(QStringLiteral("Something else"));
    EXPECT_EQ(wc->window()->windowTitle(), name);

    // The window's own screen bounds a frame when no screen is named.
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect visible = screen->availableGeometry();
    // Ten pixels too large on each side, the frame is cut back to exactly the visible area. The
    // next check starts 50 pixels beyond the corner and is moved but not resized.
    EXPECT_EQ(wc->constrainFrameRect(visible.adjusted(-10, -10, 10, 10)), visible);
    EXPECT_EQ(wc->constrainFrameRect(QRect(visible.topLeft() - QPoint(50, 50), QSize(100, 100)), screen), QRect(visible.topLeft(), QSize(100, 100)));

    EXPECT_FALSE(wc->didPresentWindow());
    // Calls the handler directly, so this part does not depend on the window system. Being key
    // marks the window as presented, but the frontend becomes active just when there is a screen
    // as well.
    wc->windowDidBecomeKey();
    EXPECT_TRUE(wc->didPresentWindow());
    EXPECT_FALSE(presenter->active) << "no screen yet";
    presenter->set("presentedScreen", std::shared_ptr<BaseDuplicatesDetectionScreen>(briefScreen()));
    wc->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wc->window())) << "showing the window activates it";
    EXPECT_TRUE(presenter->active);
    wc->windowDidResignKey();
    EXPECT_FALSE(presenter->active);
    EXPECT_NE(std::find(application->calls.begin(), application->calls.end(), "checkForUpdatesIfNeeded"), application->calls.end())
        << "the window came into view";

    QAbstractButton* achievements = wc->contentViewController().achievementNotificationButton();
    ASSERT_NE(achievements, nullptr);
    // Named before the click, because the popover call is recorded with the name of the widget.
    achievements->setObjectName(QStringLiteral("achievements"));
    achievements->click();
    EXPECT_EQ(application->calls.back(), "presentAchievementsPopover achievements");
}

TEST_F(WindowControllerTest, TheUndoManagerIsTheContentsAndAReviewStartsAutomatically) {
    undo::UndoManager manager;
    // Set before the window is made, so that its undo commands find this manager through the
    // frontend.
    presenter->undoManager = &manager;
    make();
    EXPECT_FALSE(wc->window()->canUndo());
    int value = 0;
    // Undoing registers its redo, as a change of the model does.
    std::function<void(int)> setValue = [&](int newValue) {
        const int old = value;
        // Registers the way back to the old value. setValue(1) registers a return to 0; undoing
        // runs it, which in turn registers a return to 1, and that becomes the redo.
        manager.registerUndo([&setValue, old] { setValue(old); });
        value = newValue;
    };
    setValue(1);
    EXPECT_TRUE(wc->window()->canUndo());
    wc->window()->undo();
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(wc->window()->canRedo());
    wc->window()->redo();
    EXPECT_EQ(value, 1);

    // Started from code, not by a control, so the sender is 0.
    wc->startReview(DuplicatesMonitorReviewSpec{});
    EXPECT_EQ(listener->log, std::vector<std::string>{"startReview 0"});
}

TEST_F(WindowControllerTest, ABadgesPressOpensItsHelpPageOnlyWithALinksEndpoint) {
    struct Case {
        const char* name;
        std::optional<QUrl> endpoint;
        bool opens;
    };
    const std::vector<Case> cases{
        {"a links endpoint", QUrl(QStringLiteral("https://links.example.com/redirect")), true},
        {"no endpoint", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wc.reset();
        opened.clear();
        // The service exists in both cases and just its endpoint may be missing. It has to be in
        // place before make, which hands it to the window.
        links = std::make_shared<TDSService>(TDSConfiguration(c.endpoint, "quorin", "quorin2"), nullptr, nullptr);
        make();
        // A badge up the window's responder chain, as the results list holds one.
        auto* badge = new app::SpecificationLabelButton(SpecificationLabel::hardlink, nullptr, links, wc->window());
        // The action must be taken by someone up the chain even without an endpoint; what is
        // missing then is the opened page, not the handler.
        ASSERT_TRUE(ResponderChain(badge).sendAction(app::SpecificationLabelButton::kAction, badge));
        ASSERT_EQ(opened.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(opened[0].host(), QStringLiteral("links.example.com"));
            // The page is chosen by the query's action item, which must name the kind of badge
            // that was pressed.
            EXPECT_TRUE(QUrlQuery(opened[0]).hasQueryItem(QStringLiteral("action")));
            EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("action")), QStringLiteral("hardlink"));
        }
    }
}

// --- pictures

TEST_F(WindowControllerTest, PicturesOfAMainAndAReviewWindowWithTheToolbar) {
    for (const bool review : {false, true}) {
        // Two windows are made in turn, so the first is gone before the second is built.
        wc.reset();
        make();
        wc->setDuplicatesMonitorReviewMode(review);
        ASSERT_TRUE(showActive());
        presenter->set("presentedScreen", std::shared_ptr<BaseDuplicatesDetectionScreen>(briefScreen()));
        // Fills the clipboard so that the paste item appears enabled in the picture.
        copyPrivately("file:///tmp/a\r\n");
        // The circle's move to the screen's place runs to its end.
        QCoreApplication::processEvents();
        t.settle();
        // Moves the animation clock on by hand, then lets the events and the layers settle again,
        // so the picture shows the end of the move and not a step of it.
        t.advance(1.5);
        QCoreApplication::processEvents();
        t.settle();
        EXPECT_TRUE(wc->backButton()->isVisible());
        EXPECT_TRUE(wc->searchField()->isVisible());
        const QString name = review ? QStringLiteral("detection-window-review") : QStringLiteral("detection-window-main");
        testkit::saveGallery(*wc->window(), name);
        // The toolbar is drawn: its back button's title leaves ink on it.
        const QImage shot = testkit::renderWidget(*wc->window(), 1);
        const QRect box(wc->backButton()->mapTo(wc->window(), QPoint(0, 0)), wc->backButton()->size());
        int inked = 0;
        // Walks along the middle row of the button and counts pixels darker than 160 on Qt's scale
        // of 0 to 255. More than three are needed, so a blank toolbar fails while no exact
        // rendering of the font is demanded.
        for (int x = box.left(); x <= box.right(); ++x) inked += shot.pixelColor(x, box.center().y()).lightness() < 160;
        EXPECT_GT(inked, 3);
        // Hidden, not closed, so the closing questions stay out of this test.
        wc->window()->hide();
    }
}

}  // namespace detection_window_test
}  // namespace quorin
