/*
 * Fills and maintains one ordered list of preferences entries in the object store, leaving the
 * entry type to subclasses. start() ties a fetched list, sorted by order, to didChangeItems().
 * load() walks the defaults document's array, inserts an object for each entry the migration mode
 * lets through, has fillItem() complete it, and then fetches the list again. Edits take their
 * position from nextOrder() and run through performUndoable(). start() must come first, since it
 * creates the list that the other steps read.
 */
#include "PreferencesWorkflow/Sources/Managers/PreferencesManagedItemsManager.h"

#include <iostream>

#include "Tools/Sources/JSONError.h"
#include "PreferencesWorkflow/Sources/PreferencesWorkflowModule.h"

namespace quorin {

// An update lets an entry through only when its version is strictly later than the one carried:
// with 2.0 carried, an entry added in 2.0 is skipped and one added in 2.1 is loaded. A missing or
// unreadable version on either side also means skip.
bool PreferencesManagedItemsManagerMigrationMode::skips(const Value& entry) const {
    if (kind != Kind::update) return false;
    if (!entry.isObject()) return true;
    auto text = entry["addedInVersion"].stringValue();
    if (!text) return true;
    auto added = Version::parse(*text);
    return !added || !version || !(*version < *added);
}

PreferencesManagedItemsManager::PreferencesManagedItemsManager(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                               std::shared_ptr<const PreferencesSpecification> specification,
                                                               std::string entityName)
    : context_(std::move(context)), specification_(std::move(specification)), entityName_(std::move(entityName)) {}

void PreferencesManagedItemsManager::start() {
    objectstore::FetchRequest request;
    request.entityName = entityName_;
    request.sortDescriptors = {objectstore::SortDescriptor{"order", true}};
    list_ = objectstore::FetchedListController::create(std::move(request));
    // Subscribed before the list is enabled, so that no change from the first fetch is missed.
    listSubscription_ = list_->onContentChange([this] { didChangeItems(); });
    list_->enableWithManagedObjectContext(context_, [this](const Result<void>& firstFetch) {
        isLoading_ = false;
        if (firstFetch.ok()) return;
        // Stored before the owner is told, so that it already finds the reason when
        // didChangeItems() runs.
        firstFetchFailure_ = firstFetch.error();
        didChangeItems();
    });
}

Result<void> PreferencesManagedItemsManager::load(const MigrationMode& mode) {
    if (mode.kind == MigrationMode::Kind::noMigration) return {};
    const Value member = specification_->defaultValuesInfo[memberName()];
    if (!member.isArray()) return JSONError::importFailed("The defaults document has no array \"" + memberName() + "\"");
    if (mode.kind == MigrationMode::Kind::reset) {
        // From the store, not the list: the list may not have had its first fetch yet.
        objectstore::FetchRequest everything;
        everything.entityName = entityName_;
        auto current = context_->execute(everything);
        if (!current) return current.error();
        for (const auto& object : *current) {
            if (auto deleted = context_->deleteObject(object); !deleted.ok()) return deleted;
        }
    }
    const auto entries = member.elements();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (mode.skips(entries[index])) continue;
        auto item = context_->insertNewObject(entityName_);
        // The order is the position in the document, counting skipped entries: when the first two
        // of three are skipped, the third still gets 2.
        item->setValue("order", static_cast<std::int64_t>(index));
        if (auto filled = fillItem(*item, entries[index]); !filled.ok()) {
            std::cout << "Did fail to deserialize " << itemName() << " with error " << filled.error().description() << std::endl;
            (void)context_->deleteObject(item);
        }
    }
    return list_->fetch();
}

std::int64_t PreferencesManagedItemsManager::nextOrder(std::int64_t whenEmpty) const {
    // From the context, so entries inserted earlier in this turn (not in the list until the turn
    // ends) count too; the list stands in when the store cannot be read.
    objectstore::FetchRequest request;
    request.entityName = entityName_;
    auto current = context_->execute(request);
    const auto& entries = current ? *current : objects();
    std::optional<std::int64_t> largest;
    for (const auto& object : entries) {
        const auto order = orderOf(*object);
        if (!largest || order > *largest) largest = order;
    }
    // Gaps are not filled: orders 0, 1 and 5 give 6.
    return largest ? *largest + 1 : whenEmpty;
}

bool PreferencesManagedItemsManager::performUndoable(const std::string& nameKey, const std::function<void()>& edit) {
    auto* undoManager = context_->undoManager();
    if (!undoManager) return false;
    undo::performActionNamed(*undoManager, PreferencesWorkflowModule::localized(nameKey), [&](undo::UndoManager&) { edit(); });
    return true;
}

}  // namespace quorin
