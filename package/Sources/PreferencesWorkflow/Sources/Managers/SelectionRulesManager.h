#pragma once
// The always-select and never-select location rules ("always selection rules", "never selection
// rules" in the defaults document).

#include <string>
#include <vector>

#include "PreferencesWorkflow/Sources/Items/QNSelectionRule.h"
#include "PreferencesWorkflow/Sources/Managers/NodeIgnoreItemsManager.h"
#include "PreferencesWorkflow/Sources/Managers/PreferencesManagedItemsManager.h"

namespace quorin {

template <typename Rule>
class SelectionRulesManager : public ManagedItemsManager<Rule> {
public:
    // The paths of the enabled rules, in order.
    std::vector<std::string> enabledPaths() const {
        std::vector<std::string> paths;
        for (const auto& rule : this->items()) {
            if (rule->enabled()) paths.push_back(rule->path());
        }
        return paths;
    }

    // Scheduled on the context's queue: the locations whose abbreviated path is not empty and not
    // a rule's path yet become enabled rules after the current ones, as one undoable action named
    // "Add Selection Rules" (nothing without an undo manager).
    void selectLocationURLs(const std::vector<FileUrl>& urls) {
        std::vector<PreferencesItem> items;
        for (const auto& url : urls) items.push_back({url, true});
        selectLocations(items);
    }
    void selectLocations(std::vector<PreferencesItem> items);

protected:
    using ManagedItemsManager<Rule>::ManagedItemsManager;
    Result<void> fillItem(objectstore::ManagedObject& item, const Value& entry) override {
        return static_cast<Rule&>(item).setupWithJSON(entry);
    }
};

class AlwaysSelectionRulesManager final : public SelectionRulesManager<QNAlwaysSelectionRule> {
public:
    static std::unique_ptr<AlwaysSelectionRulesManager> make(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                              std::shared_ptr<const PreferencesSpecification> specification,
                                                              ItemsChangedCallback callback);
    std::string itemName() const override { return "always selection rule"; }
    std::string memberName() const override { return "always selection rules"; }
    void alwaysSelectLocationURLs(const std::vector<FileUrl>& urls) { selectLocationURLs(urls); }

private:
    using SelectionRulesManager::SelectionRulesManager;
};

class NeverSelectionRulesManager final : public SelectionRulesManager<QNNeverSelectionRule> {
public:
    static std::unique_ptr<NeverSelectionRulesManager> make(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                             std::shared_ptr<const PreferencesSpecification> specification,
                                                             ItemsChangedCallback callback);
    std::string itemName() const override { return "never selection rule"; }
    std::string memberName() const override { return "never selection rules"; }
    void neverSelectLocationURLs(const std::vector<FileUrl>& urls) { selectLocationURLs(urls); }

private:
    using SelectionRulesManager::SelectionRulesManager;
};

extern template class SelectionRulesManager<QNAlwaysSelectionRule>;
extern template class SelectionRulesManager<QNNeverSelectionRule>;

}  // namespace quorin
