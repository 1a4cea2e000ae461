/*
 * Keeps the list of ignored locations and turns it into exclusion rules by path. URLs are first
 * shortened by the specification's resolver, and the resulting text is what items store and
 * comparisons use. Additions are filtered and deduplicated before the first insertion, and
 * removals are limited to editable items. Rules are entered under the path both with and without
 * its trailing slash, so a lookup succeeds with either spelling.
 */
#include "PreferencesWorkflow/Sources/Managers/NodeIgnoreItemsManager.h"

#include <algorithm>

#include "PreferencesWorkflow/Sources/PreferencesWorkflowModule.h"
#include "Tools/Sources/CoreData/CoreData.h"

namespace quorin {

// "~/Music" gives "~/Music/" and the reverse. The length check leaves "/" and the empty path
// without a twin, since removing the slash from "/" would leave an empty key.
std::optional<std::string> pathTwin(const std::string& path) {
    if (path.size() < 2) return std::nullopt;
    if (path.back() == '/') return path.substr(0, path.size() - 1);
    if (path == "~") return std::nullopt;
    return path + "/";
}

std::unique_ptr<NodeIgnoreItemsManager> NodeIgnoreItemsManager::make(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                                     std::shared_ptr<const PreferencesSpecification> specification,
                                                                     ItemsChangedCallback callback) {
    return std::unique_ptr<NodeIgnoreItemsManager>(new NodeIgnoreItemsManager(std::move(context), std::move(specification), std::move(callback)));
}

std::optional<std::string> NodeIgnoreItemsManager::abbreviatedPath(const FileUrl& url) const {
    auto path = specification()->resolver->abbreviatedPathForURL(url);
    if (!path || path->empty()) return std::nullopt;
    return path;
}

// Returns the shortened path to store, so callers need not compute it again. Disabled and
// non-editable items also count as listed.
std::optional<std::string> NodeIgnoreItemsManager::canAcceptItemURL(const FileUrl& url) const {
    auto path = abbreviatedPath(url);
    if (!path) return std::nullopt;
    const bool listed = std::any_of(items().begin(), items().end(), [&](const auto& item) { return item->path() == *path; });
    return listed ? std::nullopt : path;
}

// Items that are not editable are passed over, which keeps removeItems from deleting them.
std::shared_ptr<QNNodeIgnoreItem> NodeIgnoreItemsManager::editableItem(const std::string& path) const {
    for (const auto& item : items()) {
        if (item->editable() && item->path() == path) return item;
    }
    return nullptr;
}

void NodeIgnoreItemsManager::addItems(const std::vector<FileUrl>& urls, bool enableUndo) {
    std::vector<PreferencesItem> wrapped;
    for (const auto& url : urls) wrapped.push_back({url, true});
    addPreferencesItems(wrapped, enableUndo);
}

void NodeIgnoreItemsManager::addPreferencesItems(const std::vector<PreferencesItem>& preferencesItems, bool enableUndo) {
    if (preferencesItems.empty()) return;
    // Fixed before the insertions, since the new items are numbered upward from it.
    const auto firstOrder = nextOrder(1);
    std::vector<std::pair<std::string, bool>> kept;
    std::vector<FileUrl> seen;
    for (const auto& candidate : preferencesItems) {
        // The first occurrence of a URL decides: given once enabled and once disabled, it keeps
        // the flag that came first.
        if (std::find(seen.begin(), seen.end(), candidate.url) != seen.end()) continue;
        seen.push_back(candidate.url);
        if (auto path = canAcceptItemURL(candidate.url)) kept.emplace_back(*path, candidate.enabled);
    }
    // Captures by reference, so it has to run before this method returns. Both branches below use
    // it, and they differ in whether the insertion can be undone.
    auto insert = [&]() -> Result<void> {
        for (std::size_t j = 0; j < kept.size(); ++j) {
            auto item = insertItem();
            item->setPath(kept[j].first);
            item->setEditable(true);
            item->setEnabled(kept[j].second);
            item->setHidden(false);
            item->setForceWhitelistedPaths({});
            item->setRawMembershipMode(std::string(containerMembershipModeId(ContainerMembershipMode::untouchable)));
            // Numbers follow the kept list, so refused candidates leave no gap: with firstOrder 5
            // and three kept items, the orders are 5, 6 and 7.
            item->setOrder(firstOrder + static_cast<std::int64_t>(j));
        }
        return {};
    };
    if (enableUndo) {
        (void)performUndoable("Add Locations to Ignore", [&] { (void)insert(); });
    } else {
        (void)performBlockSync(*managedObjectContext(), undo::DisableUndo{}, insert);
    }
}

bool NodeIgnoreItemsManager::removeItems(const std::vector<FileUrl>& urls) {
    std::vector<std::shared_ptr<QNNodeIgnoreItem>> found;
    for (const auto& url : urls) {
        auto path = abbreviatedPath(url);
        if (!path) continue;
        // Two URLs can lead to the same item, which must be deleted once.
        if (auto item = editableItem(*path); item && std::find(found.begin(), found.end(), item) == found.end()) found.push_back(item);
    }
    // Returning here avoids an undo step that removes nothing.
    if (found.empty()) return false;
    return performUndoable("Remove Node Ignore Items", [&] { removeItems(found); });
}

// Opens no undo step itself; the overload taking URLs wraps it in one.
void NodeIgnoreItemsManager::removeItems(const std::vector<std::shared_ptr<QNNodeIgnoreItem>>& items) {
    for (const auto& item : items) (void)managedObjectContext()->deleteObject(item);
}

std::map<std::string, ExclusionRulePtr> NodeIgnoreItemsManager::exclusionRulesByPath() const {
    std::map<std::string, ExclusionRulePtr> rules;
    for (const auto& item : items()) {
        // A disabled item does not cancel an earlier enabled one with the same path.
        if (!item->enabled()) continue;
        auto rule = std::make_shared<const ExclusionRule>(item->hidden(), item->membershipModeValue(), item->forceWhitelistedPaths());
        const auto path = item->path();
        rules.insert_or_assign(path, rule);
        // The twin overwrites as well, so the last enabled item wins for both spellings: "~/A"
        // followed by "~/A/" leaves both keys with the second item's rule.
        if (auto twin = pathTwin(path)) rules.insert_or_assign(*twin, rule);
    }
    return rules;
}

// The cast relies on this manager holding items of type QNNodeIgnoreItem.
Result<void> NodeIgnoreItemsManager::fillItem(objectstore::ManagedObject& item, const Value& entry) {
    return static_cast<QNNodeIgnoreItem&>(item).setupWithJSON(entry);
}

}  // namespace quorin
