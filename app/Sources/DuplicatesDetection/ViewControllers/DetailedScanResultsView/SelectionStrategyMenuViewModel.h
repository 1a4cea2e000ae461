#pragma once
// The one way menus of selection strategies are built: an ordered list of entries made from
// strategy providers, and the routine that pours it into a QMenu.
//
// Entries, in order: with a header, a disabled title ("Select Duplicates:" or "Select Similars:")
// and a separator; then automatic, manual, oldest, newest, random (those among the providers; when
// automatic is not among them a disabled "Automatic" stands in its place, so it always shows);
// with a separator, a separator; then none. Of several providers of one strategy the first counts;
// the title and the stand-in never show a check mark.
//
// refreshMenu: clears the menu, adds headers and separators as they are and each strategy entry
// that a user may choose or that is the current one (so manual shows only while current), with its
// shortcut; the current entry is checked unless it is none (deselecting is an act, not a state);
// the set-up handler sees every strategy entry added. The view model is built anew for every fill:
// the actions belong to the menu once added, and those never added go with the view model.

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QAction>

#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/StrategyProvider.h"

class QMenu;

namespace quorin::app {

// A menu entry whose check state always reads off, whatever is asked of it.
class DisabledMenuAction final : public QAction {
    Q_OBJECT
public:
    DisabledMenuAction(const QString& text, QObject* parent);
};

struct SelectionStrategyMenuItem {
    QAction* menuItem = nullptr;
    StrategyProviderPtr backingObject;
    bool isHeader = false;

    bool isSeparator() const { return menuItem && menuItem->isSeparator(); }
    bool isCheckable() const { return backingObject && backingObject->strategy() != SelectionStrategy::none; }
};

class SelectionStrategyMenuViewModel {
public:
    SelectionStrategyMenuViewModel(std::vector<StrategyProviderPtr> models, bool header, bool separator, bool forSimilars);
    ~SelectionStrategyMenuViewModel();
    SelectionStrategyMenuViewModel(const SelectionStrategyMenuViewModel&) = delete;
    SelectionStrategyMenuViewModel& operator=(const SelectionStrategyMenuViewModel&) = delete;

    const std::vector<SelectionStrategyMenuItem>& menuItems() const { return menuItems_; }
    const std::vector<StrategyProviderPtr>& models() const { return models_; }
    bool header() const { return header_; }
    bool separator() const { return separator_; }
    bool forSimilars() const { return forSimilars_; }

    // "Select Similars" or "Select Duplicates", localised.
    static QString title(bool forSimilars);

private:
    void buildMenuItems();
    QAction* newAction(const QString& text);
    QAction* newSeparator();

    std::unique_ptr<QObject> actionsHolder_;  // parent of the actions until a menu takes them
    std::vector<StrategyProviderPtr> models_;
    bool header_, separator_, forSimilars_;
    std::vector<SelectionStrategyMenuItem> menuItems_;
};

using StrategySelectionHandler = std::function<bool(const SelectionStrategyMenuItem&)>;
using StrategySetupHandler = std::function<void(QAction&, const SelectionStrategyMenuItem&)>;

void refreshMenu(QMenu& menu, SelectionStrategyMenuViewModel& viewModel, const StrategySelectionHandler& selectionHandler,
                 const StrategySetupHandler& setupHandler);

// Keeps `menu` filled with the strategies `strategies` answers at the moment the menu opens:
// the answer can change without notice (a category's strategies), so no copy is kept between
// openings. The connection lives as long as the menu.
void refreshStrategiesMenuOnShow(QMenu& menu, std::function<std::set<SelectionStrategy>()> strategies,
                                 std::function<bool()> forSimilars, StrategySelectionHandler selectionHandler,
                                 StrategySetupHandler setupHandler);

}  // namespace quorin::app
