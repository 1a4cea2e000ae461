#pragma once
// The selection state of the previewed groups: how many of their copies are selected and how many
// they have, captioned for duplicates or for similars, and a pop-up through which the user picks
// how the copies are selected. For one group the pop-up lists the group's strategies with the
// current one checked; for several it lists the strategies the router allows at the moment the
// menu opens (read then, as nothing announces a change of them), none checked. A border shows
// while the pointer is over the hosting preview.
//
// A strategy chosen for several groups is applied as one batch: the caller's batch runner wraps it
// (one undo step), and the counters and the menu are computed once after it, not once per group.
// Main thread only, like the groups it observes.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QMenu>
#include <QWidget>

#include "FileModel/Sources/Selection/SelectionStrategyBox.h"
#include "platform/kv/Subscription.h"

class QLabel;
class QToolButton;

namespace quorin {
class EquivalenceViewModel;
}

namespace quorin::app {

class DetailedScanResultsAnalyticsSender;

// One represented group as the control needs it.
class SelectionStateGroup {
public:
    virtual ~SelectionStateGroup() = default;
    virtual bool hasModel() const = 0;
    virtual std::int64_t selectedDuplicatesCount() const = 0;
    virtual std::int64_t duplicatesCount() const = 0;
    virtual bool isSimilar() const = 0;
    virtual std::set<SelectionStrategy> availableSelectionStrategies() const = 0;
    virtual SelectionStrategy currentSelectionStrategy() const = 0;
    virtual void setCurrentSelectionStrategy(SelectionStrategy strategy) = 0;
    virtual void setCurrentSelectionStrategyModel(const SelectionStrategyBox::Ptr& box) = 0;
    // The router's strategies for a reselection of several groups.
    virtual std::set<SelectionStrategy> validReselectionStrategies() const = 0;
    // `changed` runs after a change of the group's configuration, selection or copies.
    virtual std::vector<kv::Subscription> observeSelection(std::function<void()> changed) = 0;
};
using SelectionStateGroupPtr = std::shared_ptr<SelectionStateGroup>;

// A group view model as a represented group.
SelectionStateGroupPtr selectionStateGroupOf(const std::shared_ptr<EquivalenceViewModel>& group);
// Runs a batch over several groups' view models as one undo step on the first group's context.
void runAsOneSelectionStep(const std::vector<SelectionStateGroupPtr>& groups, const std::function<void()>& batch);

class EquivalenceSelectionStateViewController final : public QWidget {
    Q_OBJECT
public:
    using BatchRunner = std::function<void(const std::vector<SelectionStateGroupPtr>&, const std::function<void()>&)>;
    static constexpr double kNumberPoints = 33;

    EquivalenceSelectionStateViewController(std::shared_ptr<DetailedScanResultsAnalyticsSender> analyticsSender, bool isInGridView,
                                            QWidget* parent = nullptr);
    ~EquivalenceSelectionStateViewController() override;

    const std::vector<SelectionStateGroupPtr>& representedGroups() const { return groups_; }
    // An empty list represents no groups: the counters keep their last values.
    void setRepresentedGroups(std::vector<SelectionStateGroupPtr> groups);
    void setBatchRunner(BatchRunner runner) { batchRunner_ = std::move(runner); }

    bool selectionHighlighted() const { return selectionHighlighted_; }
    void setSelectionHighlighted(bool highlighted);
    std::int64_t selectedDuplicatesCount() const { return selectedCount_; }
    std::int64_t duplicatesCount() const { return totalCount_; }
    QString selectedString() const;
    QString totalString() const;
    bool isInGridView() const { return isInGridView_; }
    // How often the counters were summed (a batch sums once).
    int countersComputations() const { return computations_; }

    QMenu& selectionMenu() { return menu_; }
    QToolButton& selectionPopupButton() const { return *popup_; }
    QWidget& hoverBorderedView() const { return *border_; }
    QLabel& selectedDuplicatesNumberTextField() const { return *selectedNumber_; }
    QLabel& totalDuplicatesNumberTextField() const { return *totalNumber_; }

    // The pop-up's actions: a configuration of the one group, a strategy for several.
    void changeSelectionConfiguration(QAction& item);
    void changeSelectionStrategyFromContextMenu(QAction& item);

private:
    void updateConfigurationsMenu();
    void recomputeCounters();
    void groupChanged();
    void showCounters();

    std::shared_ptr<DetailedScanResultsAnalyticsSender> analyticsSender_;
    const bool isInGridView_;
    std::vector<SelectionStateGroupPtr> groups_;
    std::vector<kv::Subscription> observations_;
    BatchRunner batchRunner_;
    bool inBatch_ = false;
    bool selectionHighlighted_ = false;
    std::int64_t selectedCount_ = 0;
    std::int64_t totalCount_ = 0;
    int computations_ = 0;

    QWidget* border_;
    QLabel* selectedNumber_;
    QLabel* selectedCaption_;
    QLabel* totalNumber_;
    QLabel* totalCaption_;
    QToolButton* popup_;
    QMenu menu_;
};

}  // namespace quorin::app
