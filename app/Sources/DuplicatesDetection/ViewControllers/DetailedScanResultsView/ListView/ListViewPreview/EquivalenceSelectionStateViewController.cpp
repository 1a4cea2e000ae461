/*
 * Shows how many copies of the represented groups are selected and how many exist, and offers
 * selection strategies in a popup menu. setRepresentedGroups() computes both once and then
 * subscribes to the groups, whose changes come back through groupChanged(). With one group the
 * menu lists its available strategies and marks the current one; with several it lists the first
 * group's reselection strategies and marks none. A choice for several groups runs through
 * batchRunner_ with inBatch_ set, which holds back the updates until one pass at the end.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/EquivalenceSelectionStateViewController.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "app/Sources/Application/Providers/QuorinModule.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/DetailedScanResultsAnalyticsSender.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SelectionStrategyMenuViewModel.h"
#include "platform/undo/UndoGrouping.h"

namespace quorin::app {

namespace {

// Adapts a view model to the interface the view works with. The methods use group_ unchecked, so
// it must not be null; selectionStateGroupOf() makes sure of that.
class ViewModelGroup final : public SelectionStateGroup {
public:
    explicit ViewModelGroup(std::shared_ptr<EquivalenceViewModel> group) : group_(std::move(group)) {}
    bool hasModel() const override { return group_->hasModel(); }
    std::int64_t selectedDuplicatesCount() const override { return static_cast<std::int64_t>(group_->selectedDuplicates().size()); }
    std::int64_t duplicatesCount() const override { return static_cast<std::int64_t>(group_->duplicates().size()); }
    bool isSimilar() const override { return group_->isSimilar(); }
    std::set<SelectionStrategy> availableSelectionStrategies() const override { return group_->availableSelectionStrategies(); }
    SelectionStrategy currentSelectionStrategy() const override { return group_->currentSelectionStrategy(); }
    void setCurrentSelectionStrategy(SelectionStrategy strategy) override { group_->setCurrentSelectionStrategy(strategy); }
    void setCurrentSelectionStrategyModel(const SelectionStrategyBox::Ptr& box) override { group_->setCurrentSelectionStrategyModel(box); }
    std::set<SelectionStrategy> validReselectionStrategies() const override { return group_->router().validReselectionStrategies(); }
    // The three keys share one callback, so a single choice that changes more than one of them may
    // run it several times. The caller receives the subscriptions and must hold on to them for as
    // long as it wants to be told.
    std::vector<kv::Subscription> observeSelection(std::function<void()> changed) override {
        std::vector<kv::Subscription> made;
        for (const char* key : {"currentSelectionConfiguration", "selectedDuplicates", "duplicates"})
            made.push_back(group_->observe(key, {}, [changed](const kv::Change&) { changed(); }));
        return made;
    }
    const std::shared_ptr<EquivalenceViewModel>& group() const { return group_; }

private:
    std::shared_ptr<EquivalenceViewModel> group_;
};

QString caption(const char* key, std::int64_t count) {
    return QString::fromStdString(QuorinModule::instance().localizedFormat(key, {std::to_string(count)}));
}

QLabel* numberField(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPointSizeF(EquivalenceSelectionStateViewController::kNumberPoints);
    font.setWeight(QFont::Thin);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

// A null group gives a null result, which setRepresentedGroups() drops from its list.
SelectionStateGroupPtr selectionStateGroupOf(const std::shared_ptr<EquivalenceViewModel>& group) {
    return group ? std::make_shared<ViewModelGroup>(group) : nullptr;
}

// Runs the batch exactly once, inside a named undo step if an undo manager can be found. Only the
// first group is asked for it, which relies on the groups sharing one. If the group is of another
// kind, or has no model, context or manager, the batch runs without the enclosing step.
void runAsOneSelectionStep(const std::vector<SelectionStateGroupPtr>& groups, const std::function<void()>& batch) {
    undo::UndoManager* undoManager = nullptr;
    if (!groups.empty())
        if (const auto* first = dynamic_cast<const ViewModelGroup*>(groups.front().get()))
            if (const auto model = first->group()->model())
                if (auto* context = model->managedObjectContext()) undoManager = context->undoManager();
    if (!undoManager) {
        batch();
        return;
    }
    // The groups' own named steps fold into this one: one undo takes the whole choice back.
    undo::performActionNamed(*undoManager, QuorinModule::localized("Change Selection"), [&](undo::UndoManager&) { batch(); });
}

EquivalenceSelectionStateViewController::EquivalenceSelectionStateViewController(
    std::shared_ptr<DetailedScanResultsAnalyticsSender> analyticsSender, bool isInGridView, QWidget* parent)
    : QWidget(parent),
      analyticsSender_(std::move(analyticsSender)),
      isInGridView_(isInGridView),
      batchRunner_(runAsOneSelectionStep),
      border_(new QWidget(this)),
      selectedNumber_(numberField(this, "selectedDuplicatesNumberTextField")),
      selectedCaption_(new QLabel(this)),
      totalNumber_(numberField(this, "totalDuplicatesNumberTextField")),
      totalCaption_(new QLabel(this)),
      popup_(new QToolButton(this)) {
    setObjectName(QStringLiteral("QNEquivalenceSelectionStateViewController"));
    border_->setObjectName(QStringLiteral("hoverBorderedView"));
    // The frame is raised above the other widgets when highlighted and would otherwise take the
    // clicks meant for the popup button.
    border_->setAttribute(Qt::WA_TransparentForMouseEvents);
    border_->setStyleSheet(QStringLiteral("#hoverBorderedView { border: 1px solid rgba(0, 0, 0, 40); border-radius: 6px; }"));
    border_->hide();

    popup_->setObjectName(QStringLiteral("selectionPopupButton"));
    popup_->setPopupMode(QToolButton::InstantPopup);
    popup_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    popup_->setFocusPolicy(Qt::StrongFocus);
    // setMenu() doesn't take ownership: menu_ is a member and lives as long as this view.
    popup_->setMenu(&menu_);
    menu_.setObjectName(QStringLiteral("selectionMenu"));
    // Several groups: the router's strategies as they are when the menu opens.
    connect(&menu_, &QMenu::aboutToShow, this, [this] { updateConfigurationsMenu(); });

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->addWidget(selectedNumber_, 0, 0);
    grid->addWidget(selectedCaption_, 0, 1);
    grid->addWidget(totalNumber_, 1, 0);
    grid->addWidget(totalCaption_, 1, 1);
    grid->addWidget(popup_, 2, 0, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    // Fills the captions and accessible names before there is a group; the wording is then the one
    // for duplicates.
    showCounters();
}

// The callbacks capture this, so they are dropped before the other members are destroyed.
EquivalenceSelectionStateViewController::~EquivalenceSelectionStateViewController() { observations_.clear(); }

void EquivalenceSelectionStateViewController::setSelectionHighlighted(bool highlighted) {
    selectionHighlighted_ = highlighted;
    // The frame is not part of the grid, so it is given the view's current rectangle by hand.
    border_->setGeometry(rect());
    border_->setVisible(highlighted);
    border_->raise();
}

void EquivalenceSelectionStateViewController::setRepresentedGroups(std::vector<SelectionStateGroupPtr> groups) {
    // The old groups are unsubscribed first, so that none of them can call back while the list is
    // being replaced.
    observations_.clear();
    std::erase(groups, nullptr);
    groups_ = std::move(groups);
    // Without groups the menu and the counters keep what they last showed.
    if (groups_.empty()) return;
    updateConfigurationsMenu();
    recomputeCounters();
    // Subscribing comes after the first fill, so nothing that happens during the fill is reported
    // back to this view.
    for (const auto& group : groups_) {
        for (auto& subscription : group->observeSelection([this] { groupChanged(); })) observations_.push_back(std::move(subscription));
    }
}

void EquivalenceSelectionStateViewController::groupChanged() {
    if (inBatch_) return;  // the batch computes once when it ends
    updateConfigurationsMenu();
    recomputeCounters();
}

// Adds up the groups: one with 1 of 3 copies selected and one with 2 of 4 show 3 selected and 7 in
// total. computations_ goes up by one for each full pass, however many groups there are.
void EquivalenceSelectionStateViewController::recomputeCounters() {
    if (groups_.empty()) return;
    ++computations_;
    std::int64_t selected = 0, total = 0;
    for (const auto& group : groups_) {
        selected += group->selectedDuplicatesCount();
        total += group->duplicatesCount();
    }
    selectedCount_ = selected;
    totalCount_ = total;
    showCounters();
}

QString EquivalenceSelectionStateViewController::selectedString() const {
    // The first group decides the wording for all of them, so groups of copies and groups of
    // similar files are not expected to be mixed. Without groups the duplicates wording is used.
    const bool similar = !groups_.empty() && groups_.front()->isSimilar();
    return caption(similar ? "similars.selected.key" : "duplicates.selected.key", selectedCount_);
}

QString EquivalenceSelectionStateViewController::totalString() const {
    const bool similar = !groups_.empty() && groups_.front()->isSimilar();
    return caption(similar ? "similars.found.key" : "duplicates.found.key", totalCount_);
}

void EquivalenceSelectionStateViewController::showCounters() {
    selectedNumber_->setText(QString::number(selectedCount_));
    totalNumber_->setText(QString::number(totalCount_));
    selectedCaption_->setText(selectedString());
    totalCaption_->setText(totalString());
    // The number and its caption read as one phrase ("2 duplicates selected").
    selectedNumber_->setAccessibleName(QString::number(selectedCount_) + u' ' + selectedString());
    totalNumber_->setAccessibleName(QString::number(totalCount_) + u' ' + totalString());
    // With several groups the button is announced by the menu's title, otherwise by the phrase for
    // the selected copies. That phrase is read from selectedNumber_, so its accessible name has to
    // be set first.
    popup_->setAccessibleName(groups_.size() > 1 ? SelectionStrategyMenuViewModel::title(!groups_.empty() && groups_.front()->isSimilar())
                                                 : selectedNumber_->accessibleName());
}

void EquivalenceSelectionStateViewController::updateConfigurationsMenu() {
    if (groups_.empty()) return;
    const auto& first = groups_.front();
    std::vector<SelectionStrategyBox::Ptr> boxes;
    if (groups_.size() == 1) {
        // A group without a model has no strategies to ask for, so the menu and the button's text
        // stay as they are.
        if (!first->hasModel()) return;
        for (const SelectionStrategy strategy : first->availableSelectionStrategies())
            boxes.push_back(std::make_shared<const SelectionStrategyBox>(strategy));
        const SelectionStrategy current = first->currentSelectionStrategy();
        SelectionStrategyMenuViewModel viewModel(strategyProviders(boxes), true, true, first->isSimilar());
        refreshMenu(
            menu_, viewModel,
            [current](const SelectionStrategyMenuItem& item) { return item.backingObject && item.backingObject->strategy() == current; },
            [this](QAction& action, const SelectionStrategyMenuItem& item) {
                action.setShortcut({});
                // The action carries only the strategy's identifier; the handler turns it back
                // into a strategy when the item is chosen.
                action.setData(QString::fromStdString(item.backingObject->strategyID()));
                // Capturing the action by reference is sound because the connection ends with the
                // action that sends the signal.
                connect(&action, &QAction::triggered, this, [this, &action] { changeSelectionConfiguration(action); });
            });
        popup_->setText(QString::fromStdString(SelectionStrategyBox(current).title()));
    } else {
        // The first group stands for all of them here, and the handler checks the choice against
        // the same group.
        for (const SelectionStrategy strategy : first->validReselectionStrategies())
            boxes.push_back(std::make_shared<const SelectionStrategyBox>(strategy));
        SelectionStrategyMenuViewModel viewModel(strategyProviders(boxes), true, true, first->isSimilar());
        // No item is marked, since the groups may each have a different current strategy. For the
        // same reason the button shows the menu's title and not a strategy.
        refreshMenu(
            menu_, viewModel, [](const SelectionStrategyMenuItem&) { return false; },
            [this](QAction& action, const SelectionStrategyMenuItem& item) {
                action.setShortcut({});
                action.setData(QString::fromStdString(item.backingObject->strategyID()));
                connect(&action, &QAction::triggered, this, [this, &action] { changeSelectionStrategyFromContextMenu(action); });
            });
        popup_->setText(SelectionStrategyMenuViewModel::title(first->isSimilar()));
    }
}

// Handles a choice for a single group. An identifier that matches no strategy is ignored.
void EquivalenceSelectionStateViewController::changeSelectionConfiguration(QAction& item) {
    const auto strategy = selectionStrategyWithID(item.data().toString().toStdString());
    if (!strategy || groups_.empty()) return;
    groups_.front()->setCurrentSelectionStrategy(*strategy);
    // The mark and the button's text are updated directly instead of waiting for a notification.
    // This may replace the menu's actions, so item must not be used after it; strategy was taken
    // from it beforehand.
    updateConfigurationsMenu();
    if (analyticsSender_) analyticsSender_->trackSelectionViaIndicator(isInGridView_, SelectionStrategyBox(*strategy).analyticsIdentifier());
}

// Handles a choice for several groups. The groups' own notifications are ignored while it runs,
// and the view is brought up to date once afterwards.
void EquivalenceSelectionStateViewController::changeSelectionStrategyFromContextMenu(QAction& item) {
    const auto strategy = selectionStrategyWithID(item.data().toString().toStdString());
    if (!strategy || groups_.empty()) return;
    // What the router allows now: an item left from an earlier opening may no longer apply.
    if (!groups_.front()->validReselectionStrategies().contains(*strategy)) return;
    // One box is shared by all the groups, so they receive the very same choice.
    const auto box = std::make_shared<const SelectionStrategyBox>(*strategy);
    // A copy of the list keeps the groups alive and the loop valid even if a change during the
    // batch leads to setRepresentedGroups().
    const auto groups = groups_;
    // Without this flag each reported change would rebuild the menu and add up all groups again:
    // 50 groups that each report a change would cost at least 50 passes instead of one.
    inBatch_ = true;
    batchRunner_(groups, [&] {
        for (const auto& group : groups) group->setCurrentSelectionStrategyModel(box);
    });
    // Must be reset once the batch is over, or groupChanged() would ignore every later change.
    inBatch_ = false;
    // Makes up for the updates that groupChanged() skipped during the batch.
    updateConfigurationsMenu();
    recomputeCounters();
}

}  // namespace quorin::app
