/*
 * Adds, removes and loads smart selection rules on top of the shared list manager. Both edits go
 * through performUndoable(), so without an undo manager they change nothing, while loading fills
 * objects that the base class has already inserted.
 */
#include "PreferencesWorkflow/Sources/Managers/SmartSelectionRulesManager.h"

namespace quorin {

std::unique_ptr<SmartSelectionRulesManager> SmartSelectionRulesManager::make(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                                             std::shared_ptr<const PreferencesSpecification> specification,
                                                                             ItemsChangedCallback callback) {
    return std::unique_ptr<SmartSelectionRulesManager>(
        new SmartSelectionRulesManager(std::move(context), std::move(specification), std::move(callback)));
}

void SmartSelectionRulesManager::addRule(const SmartSelectionRuleInfo& info) {
    // Read before the insertion, so that the new rule's own order cannot count towards the
    // largest.
    const auto order = nextOrder(0);
    performUndoable("Add Smart Selection Rule", [&] {
        auto rule = insertItem();
        (void)rule->setRuleInfo(info);
        rule->setOrder(order);
    });
}

void SmartSelectionRulesManager::removeRule(const std::shared_ptr<QNSmartSelectionRule>& rule) {
    performUndoable("Remove Selection Rule", [&] { (void)managedObjectContext()->deleteObject(rule); });
}

// An import error goes back to load(), which deletes the unfinished object and continues with the
// next entry. The cast relies on load() creating the object from this manager's own entity name.
Result<void> SmartSelectionRulesManager::fillItem(objectstore::ManagedObject& item, const Value& entry) {
    auto info = SmartSelectionRuleInfo::importJSON(entry);
    if (!info) return info.error();
    return static_cast<QNSmartSelectionRule&>(item).setRuleInfo(**info);
}

}  // namespace quorin
