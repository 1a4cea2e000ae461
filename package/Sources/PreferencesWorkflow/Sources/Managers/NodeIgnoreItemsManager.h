#pragma once
// The ignored files and folders ("ignored nodes" in the defaults document), by abbreviated path.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/ExclusionRule.h"
#include "PreferencesWorkflow/Sources/Items/QNIgnoreItem.h"
#include "PreferencesWorkflow/Sources/Managers/PreferencesManagedItemsManager.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

// A location (or a list of extensions) to add, with its enabled flag.
struct PreferencesItem {
    FileUrl url;
    bool enabled = true;
};

// The other spelling of a path that the scan may meet: a folder path is entered with and without
// its final slash. Paths of fewer than two characters, "~" and "/" have none.
std::optional<std::string> pathTwin(const std::string& path);

class NodeIgnoreItemsManager final : public ManagedItemsManager<QNNodeIgnoreItem> {
public:
    static std::unique_ptr<NodeIgnoreItemsManager> make(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                         std::shared_ptr<const PreferencesSpecification> specification,
                                                         ItemsChangedCallback callback);

    std::string itemName() const override { return "node ignore item"; }
    std::string memberName() const override { return "ignored nodes"; }

    // The URL's abbreviated path when it is not empty and no item has exactly that path.
    std::optional<std::string> canAcceptItemURL(const FileUrl& url) const;
    // The first editable item with exactly this path.
    std::shared_ptr<QNNodeIgnoreItem> editableItem(const std::string& path) const;

    void addItems(const std::vector<FileUrl>& urls, bool enableUndo);
    // New untouchable, editable items after the current ones; duplicates of the call and paths
    // already listed are dropped. With undo one named action, without it nothing is registered.
    void addPreferencesItems(const std::vector<PreferencesItem>& preferencesItems, bool enableUndo);
    // Removes the editable items of these URLs as one named undoable action; false when none matched.
    bool removeItems(const std::vector<FileUrl>& urls);
    // Deletes the items (the body of the undoable removal).
    void removeItems(const std::vector<std::shared_ptr<QNNodeIgnoreItem>>& items);

    // Path (and its twin) → the rule of the last enabled item with that path.
    std::map<std::string, ExclusionRulePtr> exclusionRulesByPath() const;

private:
    using ManagedItemsManager::ManagedItemsManager;
    Result<void> fillItem(objectstore::ManagedObject& item, const Value& entry) override;
    std::optional<std::string> abbreviatedPath(const FileUrl& url) const;
};

}  // namespace quorin
