/*
 * Checks which entries the selection strategy menus offer, how the button carrying such a menu
 * behaves, and which analytics events the user's choices send. In the menu tests, strategies are
 * wrapped in boxes, turned into providers and passed through a view model that fills a QMenu,
 * which is then compared as lines of text. The button takes the same boxes, and is triggered,
 * hovered and rendered to pixels. The analytics test calls a sender case by case and compares the
 * action and label pairs that were sent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <set>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/DetailedScanResultsAnalyticsSender.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SelectionStrategyButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SelectionStrategyMenuViewModel.h"
#include "app/tests/AnalyticsTestEnvironment.h"
#include "app/tests/DetailedResultsTestSupport.h"

namespace quorin::app {
namespace {

using S = SelectionStrategy;

// Order and repeats are kept as given, so sorting and dropping duplicates are left to the code
// under test.
std::vector<SelectionStrategyBox::Ptr> boxes(std::initializer_list<S> strategies) {
    std::vector<SelectionStrategyBox::Ptr> made;
    for (const S strategy : strategies) made.push_back(std::make_shared<const SelectionStrategyBox>(strategy));
    return made;
}

using testing::lines;
using Lines = std::vector<std::string>;
// The order differs from that of the menu, so a menu that merely copied its input would fail. The
// array behind a namespace-scope initializer_list lives as long as the variable, so passing the
// list by value is fine.
const std::initializer_list<S> kAllSix = {S::random, S::none, S::newer, S::manual, S::older, S::automatic};

// Builds a handler that marks one strategy as current. Items without a box yield false instead of
// being dereferenced, and the strategy is captured by value, so the handler can outlive this call.
StrategySelectionHandler current(S strategy) {
    return [strategy](const SelectionStrategyMenuItem& item) { return item.backingObject && item.backingObject->strategy() == strategy; };
}

TEST(DetailedResultsMenusTests, StrategyMenusListTheStrategiesInOneOrderWithShortcutsAndNoCheckOnNone) {
    // One menu set-up and the lines it must give, where --- is a separator, [x] a checked entry
    // and [off] a disabled one. A null selection handler means no entry is current.
    struct Case {
        const char* name;
        std::vector<SelectionStrategyBox::Ptr> strategies;
        bool header, separator, forSimilars;
        StrategySelectionHandler selection;
        Lines expected;
    } cases[] = {
        {"all six, manual current", boxes(kAllSix), true, true, false, current(S::manual),
         {"Select Duplicates: [off]", "---", "Automatic Ctrl+Shift+A", "Manual [x]", "Oldest", "Newest", "Random Ctrl+Shift+R", "---",
          "None Ctrl+Shift+D"}},
        {"manual not current is left out", boxes(kAllSix), true, true, true, current(S::older),
         {"Select Similars: [off]", "---", "Automatic Ctrl+Shift+A", "Oldest [x]", "Newest", "Random Ctrl+Shift+R", "---",
          "None Ctrl+Shift+D"}},
        {"no automatic: a disabled stand-in; none current but unchecked", boxes({S::none, S::newer}), true, true, false,
         current(S::none), {"Select Duplicates: [off]", "---", "Automatic [off]", "Newest", "---", "None Ctrl+Shift+D"}},
        {"no header, no separator, duplicates dropped", boxes({S::random, S::automatic, S::random}), false, false, false, nullptr,
         {"Automatic Ctrl+Shift+A", "Random Ctrl+Shift+R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        // An entry from before the refresh, which must be gone afterwards: refreshing replaces the
        // menu's content instead of adding to it.
        menu.addAction(QStringLiteral("stale"));
        std::vector<S> setUp;
        SelectionStrategyMenuViewModel viewModel(strategyProviders(c.strategies), c.header, c.separator, c.forSimilars);
        refreshMenu(menu, viewModel, c.selection, [&](QAction&, const SelectionStrategyMenuItem& item) {
            // The box is used without a null check, so the handler must be called for real
            // strategy entries and not for the header, separators or the disabled Automatic entry.
            setUp.push_back(item.backingObject->strategy());
        });
        EXPECT_EQ(lines(menu), c.expected);
        std::size_t strategyEntries = 0;
        // Adds 1 for each line that is neither a separator nor disabled. With all six strategies
        // there are 9 lines, less 2 separators and 1 header, which gives 6; without automatic
        // there are 6 lines, less 2 separators and 2 disabled entries, which gives 2.
        for (const auto& line : c.expected) strategyEntries += line != "---" && line.find("[off]") == std::string::npos;
        EXPECT_EQ(setUp.size(), strategyEntries) << "the set-up handler sees every strategy entry added";
    }
}

TEST(DetailedResultsMenusTests, TheHeaderAndTheStandInNeverShowACheckAndConfigurationsHandOnBoxes) {
    SelectionStrategyMenuViewModel viewModel(strategyProviders(boxes({S::random})), true, true, false);
    const auto& header = viewModel.menuItems().front();
    ASSERT_TRUE(header.isHeader);
    // The check is forced on the action itself, past the view model, and still must not stick.
    header.menuItem->setCheckable(true);
    header.menuItem->setChecked(true);
    EXPECT_FALSE(header.menuItem->isChecked());
    EXPECT_FALSE(header.isCheckable());

    // A configuration is reduced to its strategy's box, so its provider has the same identifier
    // and shortcut as one made from the box directly.
    const auto configuration = std::make_shared<const SelectionConfiguration>(S::random, 7, SelectionConfiguration::IdentifierSet{});
    const auto providers = strategyProviders(std::vector<std::shared_ptr<const SelectionConfiguration>>{configuration});
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0]->strategyID(), "Random");
    EXPECT_EQ(providers[0]->representedObject()->boxed(), S::random);
    EXPECT_EQ(providers[0]->shortcut(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_R));
    // Manual is not something the user can pick, which fits the menu case above where it is listed
    // just while it is current.
    EXPECT_FALSE(SelectionStrategyBoxProvider(SelectionStrategyBox::manualBox()).isAvailableForUserChoose());
}

TEST(DetailedResultsMenusTests, TheRoutersStrategiesAreReadEachTimeTheMenuOpens) {
    std::set<S> offered = {S::automatic, S::none};
    QMenu menu;
    // The strategies are captured by reference, so assigning to the set is enough to change what
    // the next opening reads. The null handlers leave the menu without checks or per-entry set-up.
    refreshStrategiesMenuOnShow(menu, [&] { return offered; }, [] { return false; }, nullptr, nullptr);
    // Emitting the signal by hand runs the refresh without opening a popup.
    emit menu.aboutToShow();
    EXPECT_EQ(lines(menu), (Lines{"Select Duplicates: [off]", "---", "Automatic Ctrl+Shift+A", "---", "None Ctrl+Shift+D"}));
    // The category changed without a word to anyone: the next opening shows the new ones.
    offered = {S::newer, S::older};
    emit menu.aboutToShow();
    // Automatic was not offered, so its disabled entry takes the place, and the second separator
    // stays even though no None entry follows it.
    EXPECT_EQ(lines(menu), (Lines{"Select Duplicates: [off]", "---", "Automatic [off]", "Oldest", "Newest", "---"}));
}

struct ButtonRig {
    ButtonRig() {
        // A plain white background gives the pixel checks a known colour wherever the button
        // paints nothing.
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        window.resize(200, 40);
        button = new SelectionStrategyButton(&window);
        button->setGeometry(QRect(QPoint(10, 8), button->sizeHint()));
        // Earlier tests leave the pointer anywhere: a shown button asks where it is.
        QCursor::setPos(-1000, -1000);
    }
    // Sends the enter or leave event straight to the button, so hovering does not depend on the
    // real pointer, which the constructor has moved away.
    void hover(bool in) {
        if (in) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(button, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
        }
    }
    QWidget window;
    SelectionStrategyButton* button = nullptr;
};

TEST(DetailedResultsMenusTests, TheStrategyButtonsMenuHasNoShortcutsOrChecksAndReportsChoicesOnlyWhileShown) {
    ButtonRig rig;
    SelectionStrategyButton& button = *rig.button;
    EXPECT_EQ(button.text(), QStringLiteral("Select Duplicates \u25BE"));
    // Set before any strategies are bound; the menu built later still carries the title for
    // similars.
    button.setIsForSimilars(true);
    EXPECT_EQ(button.text(), QStringLiteral("Select Similars \u25BE"));
    EXPECT_TRUE(button.strategiesMenu().actions().isEmpty()) << "no strategies bound: the title only";

    // Manual is listed here although the test has not chosen it, and the entries carry neither
    // shortcuts nor checks.
    button.setStrategies(boxes(kAllSix));
    EXPECT_EQ(lines(button.strategiesMenu()),
              (Lines{"Select Similars: [off]", "---", "Automatic", "Manual", "Oldest", "Newest", "Random", "---", "None"}));

    QSignalSpy chosen(&button, &SelectionStrategyButton::strategyChosen);
    // Separators and the header count as actions: 0 is the header, 1 a separator, 2 Automatic, 3
    // Manual, 4 Oldest, 5 Newest and 6 Random.
    QAction* random = button.strategiesMenu().actions().at(6);
    // A choice made while hidden is stored but not announced, so selectedStrategy() changes and
    // the signal count stays 0.
    random->trigger();
    ASSERT_TRUE(button.selectedStrategy());
    EXPECT_EQ(button.selectedStrategy()->boxed(), S::random);
    EXPECT_EQ(chosen.count(), 0) << "the window is hidden";

    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    // The action is looked up again instead of reusing an earlier pointer, so the test holds even
    // if a choice rebuilds the menu. Index 4 is Oldest.
    button.strategiesMenu().actions().at(4)->trigger();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<SelectionStrategyBox::Ptr>()->boxed(), S::older);

    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_TRUE(button.strategiesMenu().isVisible()) << "Space opens the menu";
    // An open popup takes mouse and keyboard input, so it is closed before the rig goes away.
    button.strategiesMenu().close();
}

TEST(DetailedResultsMenusTests, TheStrategyButtonTurnsWhiteOnItsBezelWhileHovered) {
    ButtonRig rig;
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    const QColor tint = QColor::fromRgb(SelectionStrategyButton::kTintColor);
    // A point 2 pixels in from the left edge at half height, clear of the text, so it shows the
    // bezel or the window behind it. For a button at (10, 8) that is 24 high, it is (12, 20).
    const QPointF corner(rig.button->x() + 2, rig.button->y() + rig.button->height() / 2.0);
    QImage image = testkit::renderWidget(rig.window, 1);
    EXPECT_EQ(testkit::colorAt(image, corner), QColor(Qt::white)) << "no bezel";
    testkit::saveGallery(rig.window, QStringLiteral("strategy-button"));
    rig.hover(true);
    // Checked before the pixels, so a failure in hover tracking is told apart from one in
    // painting.
    ASSERT_TRUE(rig.button->isHovered());
    image = testkit::renderWidget(rig.window, 1);
    EXPECT_EQ(testkit::colorAt(image, corner), tint);
    testkit::saveGallery(rig.window, QStringLiteral("strategy-button-hovered"));
    rig.hover(false);
    EXPECT_EQ(testkit::colorAt(testkit::renderWidget(rig.window, 1), corner), QColor(Qt::white));
}

// A fixed answer to what was clicked in the ordering control. In the cases below type 0 reports
// the criterion, type 1 the direction, and type 2 sends nothing.
class OrderingClick final : public OrderingButtonState {
public:
    OrderingClick(int type, std::optional<OrderingCriterion> criterion, bool ascending)
        : type_(type), criterion_(criterion), ascending_(ascending) {}
    int clickedActionType() const override { return type_; }
    std::optional<OrderingCriterion> selectedCriterion() const override { return criterion_; }
    bool ascending() const override { return ascending_; }

private:
    int type_;
    // Empty means that no criterion is selected; the event is still sent, with nothing between the
    // two spaces of its label.
    std::optional<OrderingCriterion> criterion_;
    bool ascending_;
};

TEST(DetailedResultsMenusTests, AnalyticsOfTheDetailedResultsAreOptionalManualSelectionEvents) {
    testing::AnalyticsAppRig rig;
    DetailedScanResultsAnalyticsSender sender(rig.tracker);
    using Events = std::vector<std::pair<std::string, std::string>>;  // action, label
    // Calls are stored as functions and run later in the loop, so each one sends its events after
    // the rig has been emptied. They capture the sender by reference, which must therefore outlive
    // the loop.
    struct Case {
        const char* name;
        std::function<void()> send;
        // In order of sending. A picked strategy gives two events, one for the view and one under
        // Master Select, while a null strategy gives none. For a direct selection the first flag
        // picks grid or list and the second select or deselect: (true, false) gives Grid View UI
        // Stats with a Deselect label.
        Events expected;
    } cases[] = {
        {"direct", [&] { sender.trackDirectSelection(false, true); }, {{"List View UI Stats", "Select Via Duplicates Selected Used"}}},
        {"direct off", [&] { sender.trackDirectSelection(true, false); },
         {{"Grid View UI Stats", "Deselect Via Duplicates Selected Used"}}},
        {"indicator", [&] { sender.trackSelectionViaIndicator(true, "Select Newest"); },
         {{"Grid View UI Stats", "Select Via Indicator Used - Select Newest"}}},
        {"context menu", [&] { sender.trackSelectionViaEquivalenceContextMenu(false, "Deselect All"); },
         {{"List View UI Stats", "Select Via Contextual Menu Used - Deselect All"}}},
        {"menu", [&] { sender.trackDuplicateSelectionStrategyPicked(SelectionStrategyBox::randomBox(), false, false); },
         {{"List View UI Stats", "Select Duplicates Menu Used - Select Any"}, {"Master Select", "Select Any Used"}}},
        {"touch bar", [&] { sender.trackDuplicateSelectionStrategyPicked(SelectionStrategyBox::olderBox(), true, true); },
         {{"Grid View UI Stats", "Select Via Indicator Used on Touchbar - Select Oldest"}, {"Master Select", "Select Oldest Used"}}},
        {"no strategy", [&] { sender.trackDuplicateSelectionStrategyPicked(nullptr, false, false); }, {}},
        {"sort by", [&] { sender.trackOrderingChange(OrderingClick(0, OrderingCriterion::bySize, true), false); },
         {{"List View UI Stats", "Sort By Size Used"}}},
        {"sort by nothing", [&] { sender.trackOrderingChange(OrderingClick(0, std::nullopt, true), true); },
         {{"Grid View UI Stats", "Sort By  Used"}}},
        {"direction", [&] { sender.trackOrderingChange(OrderingClick(1, OrderingCriterion::byName, false), false); },
         {{"List View UI Stats", "Sort Descending Used"}}},
        {"unknown click", [&] { sender.trackOrderingChange(OrderingClick(2, OrderingCriterion::byName, true), false); }, {}},
        {"delete in file manager", [&] { sender.trackDeleteInFinder(); }, {{"Delete In Finder", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the call: hits left from the previous case would otherwise be counted
        // in this one.
        rig.forget();
        c.send();
        EXPECT_TRUE(rig.requestsTo(testing::kCollectURL).empty()) << "optional hits skip the required-only endpoint";
        // Compares the whole list, so an extra event, a missing one or a different order fails the
        // case. An empty list requires that nothing was sent in this category.
        EXPECT_EQ(testing::sentEvents(rig, testing::kDataHubURL, "Manual Selection"), c.expected);
    }
}

}  // namespace
}  // namespace quorin::app
