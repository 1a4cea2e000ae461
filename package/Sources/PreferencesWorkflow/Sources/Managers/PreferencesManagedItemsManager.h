#pragma once
// The manager of one list of the preferences store: keeps the list's entries in `order` (through a
// fetched list of the entity), tells its owner after every change and after the first fetch, loads
// the defaults document's member into a new or migrated store, and runs the list's edits as named
// undoable actions on the context's undo manager (no undo manager: the edit is skipped). Main thread
// only, on the controller's main-queue context.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PreferencesWorkflow/Sources/Controller/PreferencesSpecification.h"
#include "Tools/Sources/Version.h"
#include "platform/objectstore/FetchedListController.h"
#include "platform/undo/UndoGrouping.h"

namespace quorin {

// How a manager loads the defaults document's member: update adds the entries added in a version
// later than the one carried; noMigration adds nothing; reset replaces every entry.
struct PreferencesManagedItemsManagerMigrationMode {
    enum class Kind { update, noMigration, reset };
    Kind kind = Kind::noMigration;
    std::optional<Version> version;  // update only

    static PreferencesManagedItemsManagerMigrationMode update(Version version) { return {Kind::update, std::move(version)}; }
    static PreferencesManagedItemsManagerMigrationMode noMigration() { return {Kind::noMigration, std::nullopt}; }
    static PreferencesManagedItemsManagerMigrationMode reset() { return {Kind::reset, std::nullopt}; }
    // Whether loading in this mode skips a document entry.
    bool skips(const Value& entry) const;
};

class PreferencesManagedItemsManager {
public:
    using MigrationMode = PreferencesManagedItemsManagerMigrationMode;
    virtual ~PreferencesManagedItemsManager() = default;
    PreferencesManagedItemsManager(const PreferencesManagedItemsManager&) = delete;
    PreferencesManagedItemsManager& operator=(const PreferencesManagedItemsManager&) = delete;

    // The name used in messages ("node ignore item") and the defaults document's member.
    virtual std::string itemName() const = 0;
    virtual std::string memberName() const = 0;

    const std::shared_ptr<objectstore::ManagedObjectContext>& managedObjectContext() const { return context_; }
    const std::shared_ptr<const PreferencesSpecification>& specification() const { return specification_; }
    // True from creation until the first fetch of the list finished, whatever its outcome.
    bool isLoading() const { return isLoading_; }
    // Why the first fetch failed (the store cannot be read: a damaged page); the list is then empty
    // and its owner told as after any change.
    const std::optional<Error>& firstFetchFailure() const { return firstFetchFailure_; }
    const std::vector<std::shared_ptr<objectstore::ManagedObject>>& objects() const { return list_->arrangedObjects(); }

    // Loads the defaults document's member with the mode; entries that cannot be read are reported
    // on standard output and dropped. Fails only when the document lacks the member (reset and
    // update need it) or the list cannot be fetched again (the entries it held are kept).
    Result<void> load(const MigrationMode& mode);

protected:
    PreferencesManagedItemsManager(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                   std::shared_ptr<const PreferencesSpecification> specification, std::string entityName);
    // Makes the list and starts its first fetch; the subclass calls it once it is complete.
    void start();
    virtual void didChangeItems() = 0;
    virtual Result<void> fillItem(objectstore::ManagedObject& item, const Value& entry) = 0;
    virtual std::int64_t orderOf(const objectstore::ManagedObject& item) const = 0;

    // One more than the largest order of the entries, or `whenEmpty`.
    std::int64_t nextOrder(std::int64_t whenEmpty) const;
    // Runs `edit` as one undoable action named with the localized `nameKey`; false (and nothing
    // done) without an undo manager.
    bool performUndoable(const std::string& nameKey, const std::function<void()>& edit);
    // Expires when the manager goes: work scheduled on the context's queue checks it first.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

private:
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
    std::shared_ptr<objectstore::ManagedObjectContext> context_;
    std::shared_ptr<const PreferencesSpecification> specification_;
    std::string entityName_;
    std::shared_ptr<objectstore::FetchedListController> list_;
    objectstore::ManagedObjectContext::Subscription listSubscription_;
    bool isLoading_ = true;
    std::optional<Error> firstFetchFailure_;
};

// A manager whose entries are of class Item; the callback gets them after every change.
template <typename Item>
class ManagedItemsManager : public PreferencesManagedItemsManager {
public:
    using ItemsChangedCallback = std::function<void(const std::vector<std::shared_ptr<Item>>&)>;

    const std::vector<std::shared_ptr<Item>>& items() const { return items_; }

protected:
    ManagedItemsManager(std::shared_ptr<objectstore::ManagedObjectContext> context,
                        std::shared_ptr<const PreferencesSpecification> specification, ItemsChangedCallback callback)
        : PreferencesManagedItemsManager(std::move(context), std::move(specification), objectstore::entityName<Item>()),
          itemsChangedCallback_(std::move(callback)) {
        start();
    }

    void didChangeItems() override {
        items_.clear();
        for (const auto& object : objects()) {
            if (auto item = std::dynamic_pointer_cast<Item>(object)) items_.push_back(std::move(item));
        }
        if (itemsChangedCallback_) itemsChangedCallback_(items_);
    }
    std::int64_t orderOf(const objectstore::ManagedObject& item) const override {
        return static_cast<const Item&>(item).order();
    }
    std::shared_ptr<Item> insertItem() { return managedObjectContext()->template insertNewObject<Item>(); }

private:
    ItemsChangedCallback itemsChangedCallback_;
    std::vector<std::shared_ptr<Item>> items_;
};

}  // namespace quorin
