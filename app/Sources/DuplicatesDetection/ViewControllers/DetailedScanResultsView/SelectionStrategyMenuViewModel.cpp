/*
 * Builds the ordered entries of a strategy menu and moves them into a QMenu. The view model
 * creates every action under a private holder object; refreshMenu reparents those it adds to the
 * menu, and the rest die with the holder. refreshStrategiesMenuOnShow ties both steps to the
 * menu's opening, asking for the current strategies each time and discarding the view model after
 * the fill.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SelectionStrategyMenuViewModel.h"

#include <QMenu>

#include "app/Sources/Application/Providers/QuorinModule.h"

namespace quorin::app {

DisabledMenuAction::DisabledMenuAction(const QString& text, QObject* parent) : QAction(text, parent) {
    setEnabled(false);
    setCheckable(false);
    // Making the action checkable fires changed, and this undoes it at once. Undoing it fires
    // changed again; the isCheckable test ends the recursion on that second pass.
    connect(this, &QAction::changed, this, [this] {
        if (isCheckable()) setCheckable(false);
    });
}

SelectionStrategyMenuViewModel::SelectionStrategyMenuViewModel(std::vector<StrategyProviderPtr> models, bool header,
                                                               bool separator, bool forSimilars)
    : actionsHolder_(std::make_unique<QObject>()),
      models_(std::move(models)),
      header_(header),
      separator_(separator),
      forSimilars_(forSimilars) {
    // Runs last because it needs the holder as parent and reads the models and flags.
    buildMenuItems();
}

SelectionStrategyMenuViewModel::~SelectionStrategyMenuViewModel() = default;

QString SelectionStrategyMenuViewModel::title(bool forSimilars) {
    return QString::fromStdString(QuorinModule::localized(forSimilars ? "Select Similars" : "Select Duplicates"));
}

QAction* SelectionStrategyMenuViewModel::newAction(const QString& text) { return new QAction(text, actionsHolder_.get()); }

QAction* SelectionStrategyMenuViewModel::newSeparator() {
    auto* action = new QAction(actionsHolder_.get());
    action->setSeparator(true);
    return action;
}

// The order is fixed here and does not follow models_. With providers for none and older and both
// flags set, the result is title, separator, disabled Automatic, older, separator, none.
void SelectionStrategyMenuViewModel::buildMenuItems() {
    if (header_) {
        menuItems_.push_back({new DisabledMenuAction(title(forSimilars_) + QLatin1Char(':'), actionsHolder_.get()), nullptr, true});
        menuItems_.push_back({newSeparator(), nullptr, false});
    }
    auto modelOf = [this](SelectionStrategy strategy) -> StrategyProviderPtr {
        for (const auto& model : models_) {
            // Null providers are skipped, and the first match wins over later duplicates.
            if (model && model->strategy() == strategy) return model;
        }
        return nullptr;
    };
    for (const SelectionStrategy strategy : {SelectionStrategy::automatic, SelectionStrategy::manual, SelectionStrategy::older,
                                             SelectionStrategy::newer, SelectionStrategy::random}) {
        if (auto model = modelOf(strategy)) {
            menuItems_.push_back({newAction(QString::fromStdString(model->name())), model, false});
        } else if (strategy == SelectionStrategy::automatic) {
            const QString title = QString::fromStdString(selectionStrategyTitle(SelectionStrategy::automatic));
            // Marked as a header although it stands among the strategies, so that refreshMenu adds
            // it as it is, without asking the handlers about it.
            menuItems_.push_back({new DisabledMenuAction(title, actionsHolder_.get()), nullptr, true});
        }
    }
    if (separator_) menuItems_.push_back({newSeparator(), nullptr, false});
    if (auto model = modelOf(SelectionStrategy::none)) {
        menuItems_.push_back({newAction(QString::fromStdString(model->name())), model, false});
    }
}

// A view model serves one fill only: clear() deletes the actions that an earlier fill gave to the
// menu, while menuItems() would still point at them.
void refreshMenu(QMenu& menu, SelectionStrategyMenuViewModel& viewModel, const StrategySelectionHandler& selectionHandler,
                 const StrategySetupHandler& setupHandler) {
    menu.clear();
    for (const auto& item : viewModel.menuItems()) {
        if (item.isSeparator() || item.isHeader) {
            item.menuItem->setParent(&menu);
            menu.addAction(item.menuItem);
            continue;
        }
        // Asked for each strategy entry, including those then left out, because being current can
        // bring in an entry users may not otherwise choose. Without a handler nothing counts as
        // current.
        const bool selected = selectionHandler && selectionHandler(item);
        if (!item.backingObject) continue;
        if (!item.backingObject->isAvailableForUserChoose() && !selected) continue;
        QAction& action = *item.menuItem;
        action.setParent(&menu);
        action.setShortcut(item.backingObject->shortcut());
        menu.addAction(&action);
        if (selected && item.isCheckable()) {
            action.setCheckable(true);
            action.setChecked(true);
        }
        // Comes last, so the handler sees the finished entry and can override its shortcut or
        // check state.
        if (setupHandler) setupHandler(action, item);
    }
}

void refreshStrategiesMenuOnShow(QMenu& menu, std::function<std::set<SelectionStrategy>()> strategies,
                                 std::function<bool()> forSimilars, StrategySelectionHandler selectionHandler,
                                 StrategySetupHandler setupHandler) {
    // Call this once per menu, as each call adds another connection and so another refill per
    // opening. The callbacks are stored with the connection, so whatever they refer to must stay
    // valid as long as the menu.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu,
                     [menu = &menu, strategies = std::move(strategies), forSimilars = std::move(forSimilars),
                      selectionHandler = std::move(selectionHandler), setupHandler = std::move(setupHandler)] {
                         std::vector<SelectionStrategyBox::Ptr> boxes;
                         // strategies must be callable, whereas an empty forSimilars counts as
                         // false. The order of the set does not matter, since the view model sorts
                         // the entries.
                         for (const SelectionStrategy strategy : strategies()) {
                             boxes.push_back(std::make_shared<const SelectionStrategyBox>(strategy));
                         }
                         SelectionStrategyMenuViewModel viewModel(strategyProviders(boxes), true, true,
                                                                  forSimilars && forSimilars());
                         refreshMenu(*menu, viewModel, selectionHandler, setupHandler);
                     });
}

}  // namespace quorin::app
