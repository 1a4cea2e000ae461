/*
 * Turns chosen locations into selection rules, with one template serving both the always and the
 * never lists. selectLocations() defers its work to the context's queue, drops locations without a
 * usable path or already listed, and inserts the rest inside a single undoable action. The
 * inserted rules then reach the owner through the base class's fetched list.
 */
#include "PreferencesWorkflow/Sources/Managers/SelectionRulesManager.h"

#include <algorithm>
#include <memory>

namespace quorin {

template <typename Rule>
void SelectionRulesManager<Rule>::selectLocations(std::vector<PreferencesItem> items) {
    this->managedObjectContext()->perform([this, alive = this->lifetime(), items = std::move(items)] {
        // The manager may be destroyed before the queue gets here, so this check must precede any
        // use of `this`.
        if (alive.expired()) return;
        const auto firstOrder = this->nextOrder(0);
        std::vector<std::pair<std::string, bool>> kept;
        for (const auto& item : items) {
            auto path = this->specification()->resolver->abbreviatedPathForURL(item.url);
            if (!path || path->empty()) continue;
            const auto& current = this->items();
            if (std::any_of(current.begin(), current.end(), [&](const auto& rule) { return rule->path() == *path; })) continue;
            kept.emplace_back(*path, item.enabled);
        }
        // Leaves before the undo manager is involved, so that no action without effect is
        // registered.
        if (kept.empty()) return;
        this->performUndoable("Add Selection Rules", [&] {
            for (std::size_t position = 0; position < kept.size(); ++position) {
                auto rule = this->insertItem();
                rule->setEnabled(kept[position].second);
                rule->setHidden(false);
                // Counted over the kept locations, so dropped ones leave no gap: with a largest
                // order of 4, three kept rules get 5, 6 and 7.
                rule->setOrder(firstOrder + static_cast<std::int64_t>(position));
                rule->setPath(kept[position].first);
            }
        });
    });
}

// selectLocations() is defined only in this file, so a further rule type needs its own
// instantiation here.
template class SelectionRulesManager<QNAlwaysSelectionRule>;
template class SelectionRulesManager<QNNeverSelectionRule>;

std::unique_ptr<AlwaysSelectionRulesManager> AlwaysSelectionRulesManager::make(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                                               std::shared_ptr<const PreferencesSpecification> specification,
                                                                               ItemsChangedCallback callback) {
    return std::unique_ptr<AlwaysSelectionRulesManager>(
        new AlwaysSelectionRulesManager(std::move(context), std::move(specification), std::move(callback)));
}

std::unique_ptr<NeverSelectionRulesManager> NeverSelectionRulesManager::make(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                                             std::shared_ptr<const PreferencesSpecification> specification,
                                                                             ItemsChangedCallback callback) {
    return std::unique_ptr<NeverSelectionRulesManager>(
        new NeverSelectionRulesManager(std::move(context), std::move(specification), std::move(callback)));
}

}  // namespace quorin
