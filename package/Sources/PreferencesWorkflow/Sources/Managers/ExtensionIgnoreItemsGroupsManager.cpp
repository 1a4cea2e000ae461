#include "PreferencesWorkflow/Sources/Managers/ExtensionIgnoreItemsGroupsManager.h"

#include <algorithm>

#include <QString>

namespace quorin {

std::string lowercasePathExtension(const FileUrl& url) {
    return QString::fromStdString(url.pathExtension()).toLower().toStdString();
}

std::unique_ptr<ExtensionIgnoreItemsGroupsManager> ExtensionIgnoreItemsGroupsManager::make(
    std::shared_ptr<objectstore::ManagedObjectContext> context, std::shared_ptr<const PreferencesSpecification> specification,
    ItemsChangedCallback callback) {
    return std::unique_ptr<ExtensionIgnoreItemsGroupsManager>(
        new ExtensionIgnoreItemsGroupsManager(std::move(context), std::move(specification), std::move(callback)));
}

bool ExtensionIgnoreItemsGroupsManager::canAddPathExtension(const std::string& pathExtension) const {
    if (pathExtension.empty()) return false;
    return std::none_of(items().begin(), items().end(), [&](const auto& group) {
        const auto extensions = group->pathExtensions();
        return std::find(extensions.begin(), extensions.end(), pathExtension) != extensions.end();
    });
}

std::vector<FileUrl> ExtensionIgnoreItemsGroupsManager::acceptableItemsToImport(const std::vector<FileUrl>& urls) const {
    std::vector<FileUrl> acceptable;
    for (const auto& url : urls) {
        if (canAddPathExtension(lowercasePathExtension(url))) acceptable.push_back(url);
    }
    return acceptable;
}

void ExtensionIgnoreItemsGroupsManager::importItems(const std::vector<FileUrl>& urls) {
    std::vector<std::string> collected;
    for (const auto& url : acceptableItemsToImport(urls)) collected.push_back(lowercasePathExtension(url));
    if (!collected.empty()) addGroup(collected, true);
}

void ExtensionIgnoreItemsGroupsManager::addGroup(const std::vector<std::string>& pathExtensions, bool enabled) {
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
    performUndoable("Remove Extension Groups", [&] {
        for (const auto& group : groups) (void)managedObjectContext()->deleteObject(group);
    });
}

std::map<std::string, ExclusionRulePtr> ExtensionIgnoreItemsGroupsManager::exclusionRulesByPathExtension() const {
    std::map<std::string, ExclusionRulePtr> rules;
    for (const auto& group : items()) {
        if (!group->enabled()) continue;
        auto rule = std::make_shared<const ExclusionRule>(group->hidden(), group->membershipModeValue(), std::vector<std::string>());
        for (const auto& extension : group->pathExtensions()) {
            rules.insert_or_assign(QString::fromStdString(extension).toLower().toStdString(), rule);
        }
    }
    return rules;
}

Result<void> ExtensionIgnoreItemsGroupsManager::fillItem(objectstore::ManagedObject& item, const Value& entry) {
    return static_cast<QNExtensionIgnoreItemGroup&>(item).setupWithJSON(entry);
}

}  // namespace quorin
