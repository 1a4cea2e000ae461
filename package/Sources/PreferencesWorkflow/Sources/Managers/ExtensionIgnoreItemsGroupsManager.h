#pragma once
// The ignored extension groups ("ignored extension" in the defaults document).

#include <map>
#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/ExclusionRule.h"
#include "PreferencesWorkflow/Sources/Items/QNIgnoreItem.h"
#include "PreferencesWorkflow/Sources/Managers/PreferencesManagedItemsManager.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class ExtensionIgnoreItemsGroupsManager final : public ManagedItemsManager<QNExtensionIgnoreItemGroup> {
public:
    static std::unique_ptr<ExtensionIgnoreItemsGroupsManager> make(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                                    std::shared_ptr<const PreferencesSpecification> specification,
                                                                    ItemsChangedCallback callback);

    std::string itemName() const override { return "extension ignore item group"; }
    std::string memberName() const override { return "ignored extension"; }

    // False for an empty text or one a current group lists (exact comparison; callers pass lower case).
    bool canAddPathExtension(const std::string& pathExtension) const;
    // The URLs whose lower-cased extension could be added, in order.
    std::vector<FileUrl> acceptableItemsToImport(const std::vector<FileUrl>& urls) const;
    // One new enabled group of the acceptable extensions, in URL order (checked against the groups
    // present before the import, so an extension met twice is collected twice).
    void importItems(const std::vector<FileUrl>& urls);
    void addGroup(const std::vector<std::string>& pathExtensions, bool enabled);
    void removeGroups(const std::vector<std::shared_ptr<QNExtensionIgnoreItemGroup>>& groups);

    // Lower-case extension → the rule of the last enabled group listing it.
    std::map<std::string, ExclusionRulePtr> exclusionRulesByPathExtension() const;

private:
    using ManagedItemsManager::ManagedItemsManager;
    Result<void> fillItem(objectstore::ManagedObject& item, const Value& entry) override;
};

// The path extension of a URL case-folded as the scan folds it (caseFolded).
std::string foldedPathExtension(const FileUrl& url);

}  // namespace quorin
