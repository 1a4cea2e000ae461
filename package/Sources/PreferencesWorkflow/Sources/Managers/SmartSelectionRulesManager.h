#pragma once
// The smart selection rules ("smart selection rules" in the defaults document).

#include "PreferencesWorkflow/Sources/Items/QNSmartSelectionRule.h"
#include "PreferencesWorkflow/Sources/Managers/PreferencesManagedItemsManager.h"

namespace quorin {

class SmartSelectionRulesManager final : public ManagedItemsManager<QNSmartSelectionRule> {
public:
    static std::unique_ptr<SmartSelectionRulesManager> make(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                             std::shared_ptr<const PreferencesSpecification> specification,
                                                             ItemsChangedCallback callback);

    std::string itemName() const override { return "smart selection rule"; }
    std::string memberName() const override { return "smart selection rules"; }

    // Appends the rule (order one more than the largest, 0 for the first) as one undoable action.
    void addRule(const SmartSelectionRuleInfo& info);
    void removeRule(const std::shared_ptr<QNSmartSelectionRule>& rule);

private:
    using ManagedItemsManager::ManagedItemsManager;
    Result<void> fillItem(objectstore::ManagedObject& item, const Value& entry) override;
};

}  // namespace quorin
