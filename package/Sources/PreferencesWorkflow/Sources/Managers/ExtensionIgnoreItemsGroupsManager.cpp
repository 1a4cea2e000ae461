/*
 * Keeps the groups of ignored path extensions and turns them into the rules by extension. Imported
 * URLs are reduced to folded extensions, filtered against the current groups and stored as one new
 * group in an undoable step. Lookups and rule keys go through the same case folding, so the case
 * in which an extension was stored does not matter.
 */
#include "PreferencesWorkflow/Sources/Managers/ExtensionIgnoreItemsGroupsManager.h"

#include <algorithm>

#include "FileModel/Sources/Text/CaseFolding.h"

namespace quorin {

std::string foldedPathExtension(const FileUrl& url) { return caseFolded(url.pathExtension()); }

std::unique_ptr<ExtensionIgnoreItemsGroupsManager> ExtensionIgnoreItemsGroupsManager::make(
    std::shared_ptr<objectstore::ManagedObjectContext> context, std::shared_ptr<const PreferencesSpecification> specification,
    ItemsChangedCallback callback) {
    return std::unique_ptr<ExtensionIgnoreItemsGroupsManager>(
        new ExtensionIgnoreItemsGroupsManager(std::move(context), std::move(specification), std::move(callback)));
}

// Disabled groups count too: with "jpg" in a disabled group, "JPG" is still refused.
bool ExtensionIgnoreItemsGroupsManager::canAddPathExtension(const std::string& pathExtension) const {
    if (pathExtension.empty()) return false;
    const auto folded = caseFolded(pathExtension);
    return std::none_of(items().begin(), items().end(), [&](const auto& group) {
        // Held in a local so that begin and end belong to the same container.
        const auto extensions = group->pathExtensions();
        return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) { return caseFolded(extension) == folded; });
    });
}

std::vector<FileUrl> ExtensionIgnoreItemsGroupsManager::acceptableItemsToImport(const std::vector<FileUrl>& urls) const {
    std::vector<FileUrl> acceptable;
    for (const auto& url : urls) {
        if (canAddPathExtension(foldedPathExtension(url))) acceptable.push_back(url);
    }
    return acceptable;
}

void ExtensionIgnoreItemsGroupsManager::importItems(const std::vector<FileUrl>& urls) {
    std::vector<std::string> collected;
    for (const auto& url : acceptableItemsToImport(urls)) collected.push_back(foldedPathExtension(url));
    // Without this check, an import with nothing acceptable would leave an empty group and an undo
    // step.
    if (!collected.empty()) addGroup(collected, true);
}

void ExtensionIgnoreItemsGroupsManager::addGroup(const std::vector<std::string>& pathExtensions, bool enabled) {
    // Taken before the new group is inserted, so the group cannot influence its own number.
    const auto order = nextOrder(1);
    performUndoable("Add Group of Path Extensions to Ignore", [&] {
        auto group = insertItem();
        group->setEditable(true);
        group->setPathExtensions(pathExtensions);
        group->setEnabled(enabled);
        group->setHidden(false);
        group->setRawMembershipMode(std::string(containerMembershipModeId(ContainerMembershipMode::untouchable)));
        group->setOrder(order);
    });
}

void ExtensionIgnoreItemsGroupsManager::removeGroups(const std::vector<std::shared_ptr<QNExtensionIgnoreItemGroup>>& groups) {
    // One step for the whole list, so a single undo covers the groups removed together.
    performUndoable("Remove Extension Groups", [&] {
        for (const auto& group : groups) (void)managedObjectContext()->deleteObject(group);
    });
}

std::map<std::string, ExclusionRulePtr> ExtensionIgnoreItemsGroupsManager::exclusionRulesByPathExtension() const {
    std::map<std::string, ExclusionRulePtr> rules;
    for (const auto& group : items()) {
        if (!group->enabled()) continue;
        // One rule object is shared by the extensions of the group. Its path list stays empty, as
        // a group here supplies no paths.
        auto rule = std::make_shared<const ExclusionRule>(group->hidden(), group->membershipModeValue(), std::vector<std::string>());
        for (const auto& extension : group->pathExtensions()) {
            // Later groups overwrite earlier ones key by key. If the first group lists jpg and png
            // and the second lists JPG, jpg takes the second group's rule while png keeps the
            // first's.
            rules.insert_or_assign(caseFolded(extension), rule);
        }
    }
    return rules;
}

// The cast relies on this manager's items being of the type named in its base class argument.
Result<void> ExtensionIgnoreItemsGroupsManager::fillItem(objectstore::ManagedObject& item, const Value& entry) {
    return static_cast<QNExtensionIgnoreItemGroup&>(item).setupWithJSON(entry);
}

}  // namespace quorin
