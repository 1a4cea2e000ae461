#pragma once
// A scratch pad of objects over a coordinator's store, bound to one queue (the main executor or a
// private serial queue) and used only there.
//
// Guarantees:
// - Identity map: one object per identity in a context.
// - Fetches compile typed predicates to SQL with bound parameters (key paths checked against the
//   model); pending inserts that match are included and pending deletes left out; limit 0 means
//   all; to-many relationships can be prefetched in batches.
// - save() writes every change in one transaction, only changed columns, and detects rows that
//   another context changed or deleted since they were read: with MergePolicy::error the save
//   fails, rolls back and leaves the context as it was; with propertyObjectTrump the context's
//   changed properties win and the rest take the store's values; with storeTrump a property the
//   other save changed keeps the store's value and the context's other changes are written. Inserted objects get permanent
//   identities. Other contexts of the coordinator hear a DidSaveNotice and, when they merge
//   automatically, take the changes in on their own queue.
// - processPendingChanges() posts ObjectsDidChange (inserted, updated, deleted, refreshed). It runs
//   at the end of each main-loop turn for main-queue contexts, at the end of each perform block for
//   private ones, before a save, and inside undo and redo while the undo manager says so.
// - Every insert, delete, attribute and relationship change is registered on the context's undo
//   manager when it is made (unless registration is off). Undoing a deletion that was saved
//   brings the object back as a new object with the values and relationships it had when it was
//   deleted (relationships to objects brought back with it reach their new objects).
// - A delete is all or nothing: when a deny rule anywhere in its cascade refuses, nothing changes.

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/ChangedObjects.h"
#include "platform/objectstore/ContextQueue.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Notifications.h"
#include "platform/objectstore/PendingMembership.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SmallBlockPool.h"
#include "platform/undo/UndoManager.h"

namespace quorin::objectstore {

class Statement;
enum class RowColumns;  // SqlCompiler.h
struct DecodedRows;
struct DecodedKeyRangePart;

enum class MergePolicy { error, propertyObjectTrump, storeTrump };

class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
public:
    using ObjectsDidChangeListener = std::function<void(const ObjectsDidChange&)>;
    using DidSaveListener = std::function<void(const DidSaveNotice&)>;

    // Keeps a listener registered while it lives.
    class Subscription {
    public:
        Subscription() = default;
        void reset() { token_.reset(); }
        // A subscription that keeps `token` (a listener held weakly elsewhere) alive.
        static Subscription holding(std::shared_ptr<void> token) { return Subscription(std::move(token)); }

    private:
        friend class ManagedObjectContext;
        explicit Subscription(std::shared_ptr<void> token) : token_(std::move(token)) {}
        std::shared_ptr<void> token_;
    };

    // A context without a coordinator has no store: it can hold inserted objects but not fetch or save.
    static std::shared_ptr<ManagedObjectContext> create(std::shared_ptr<PersistentStoreCoordinator> coordinator,
                                                        std::shared_ptr<ContextQueue> queue);
    ~ManagedObjectContext();

    PersistentStoreCoordinator* persistentStoreCoordinator() const { return coordinator_.get(); }
    ContextQueue& queue() const { return *queue_; }

    // Runs work on the context's queue. perform() returns at once; performAndWait() blocks, and runs
    // inline when already on the queue. Private-queue contexts process pending changes after each block.
    void perform(std::function<void()> work);
    void performAndWait(const std::function<void()>& work);

    undo::UndoManager* undoManager() const { return undoManager_.get(); }
    void setUndoManager(std::shared_ptr<undo::UndoManager> undoManager);

    MergePolicy mergePolicy() const { return mergePolicy_; }
    void setMergePolicy(MergePolicy policy) { mergePolicy_ = policy; }
    void setAutomaticallyMergesChangesFromStore(bool merges) { mergesAutomatically_ = merges; }

    std::map<std::string, std::any>& userInfo() { return userInfo_; }

    // Objects.
    std::shared_ptr<ManagedObject> insertNewObject(const std::string& entityName);
    template <typename T>
    std::shared_ptr<T> insertNewObject() {
        return std::dynamic_pointer_cast<T>(insertNewObject(entityName<T>()));
    }
    // Applies the delete rules (deny refuses while related objects exist).
    Result<void> deleteObject(const std::shared_ptr<ManagedObject>& object);

    Result<std::vector<std::shared_ptr<ManagedObject>>> execute(const FetchRequest& request);
    template <typename T>
    Result<std::vector<std::shared_ptr<T>>> fetch(FetchRequest request) {
        request.entityName = entityName<T>();
        auto objects = execute(request);
        if (!objects) return objects.error();
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(objects->size());
        for (auto& o : *objects) typed.push_back(std::dynamic_pointer_cast<T>(o));
        return typed;
    }
    Result<std::size_t> count(const FetchRequest& request);
    // The identities of the saved objects the request's predicate and order select, without making
    // objects: for reading a large store a slice at a time. Pending changes, the window and
    // prefetching play no part; an in-memory predicate is refused.
    Result<std::vector<ObjectID>> fetchStoredObjectIDs(const FetchRequest& request);
    // The identities of an entity's saved rows whose keys come after `afterKey` and are at most
    // `lastKey`, in key order, at most `limit` (at least 1) of them, without making objects or
    // reading their other columns. Pending changes play no part.
    Result<std::vector<ObjectID>> fetchStoredObjectIDsInKeyRange(const std::string& entityName, std::int64_t afterKey,
                                                                 std::int64_t lastKey, std::size_t limit);
    // The objects of an entity's saved rows whose keys come after `afterKey` and are at most
    // `lastKey`, in key order, at most `limit` (at least 1) rows of them, with the relationships of
    // `prefetchKeyPaths` loaded as a fetch request's prefetching loads them: a large store read a
    // part at a time, each part continuing after `lastKeyRead` of the one before, costs O(limit)
    // per part however many keys came before. Objects deleted here and not yet saved are read but
    // left out, so a part may hold fewer objects than rows; unsaved inserts have no key and take
    // no part.
    struct StoredKeyRangePart {
        std::vector<std::shared_ptr<ManagedObject>> objects;
        std::int64_t lastKeyRead = 0;  // the last key read, `afterKey` when none was
    };
    Result<StoredKeyRangePart> fetchStoredInKeyRange(const std::string& entityName, std::int64_t afterKey, std::int64_t lastKey,
                                                     std::size_t limit, const std::vector<std::string>& prefetchKeyPaths = {});
    // The part fetchStoredInKeyRange(part.entity's name, part.afterKey, ..., {the part's relationship})
    // would give now, made from rows decoded elsewhere (DecodedRows.h), whose values it takes; none
    // when they may not be what a read here gives now, and the part is to be read here instead:
    // the store changed since their snapshot (by whichever connection), the context has unsaved
    // changes of the entity or of its members, an object of a row is loaded here already, or the
    // members were left unread. O(rows); reads no row, only the store's version.
    std::optional<StoredKeyRangePart> takeInKeyRangePart(DecodedKeyRangePart& part);
    // Makes an object, for no context yet, for each row of `rows` (rows of `entity`), which
    // takeInKeyRangePart makes the object of its row when the context has none for it: the memory
    // of a large fetch's objects is then taken, and first touched, on the thread that decodes
    // their rows rather than on the context's queue. Touches no context: safe on any thread, as
    // the constructors of the entities' classes are (they touch nothing shared).
    static void makeObjectsForRows(const EntityDescription& entity, DecodedRows& rows);
    // The largest key an entity's saved rows hold, 0 when it has none; read in a few pages. A key
    // is never given again, even after its row is deleted, so the rows saved later have larger keys.
    Result<std::int64_t> largestStoredKey(const std::string& entityName);
    // Makes room in the identity map for every stored row of these entities, for a caller about to
    // load most of a large store a slice at a time: the map then never rehashes all it holds inside
    // one slice (about 190 ms at 700,000 objects). An unknown entity name is an error.
    Result<void> reserveForStoredRowsOf(const std::vector<std::string>& entityNames);

    std::shared_ptr<ManagedObject> objectRegistered(const ObjectID& id) const;
    // The object with this identity, loaded; an error when its row no longer exists.
    Result<std::shared_ptr<ManagedObject>> existingObject(const ObjectID& id);

    bool hasChanges() const { return !inserted_.empty() || !updated_.empty() || !deleted_.empty(); }
    std::vector<std::shared_ptr<ManagedObject>> insertedObjects() const;
    std::vector<std::shared_ptr<ManagedObject>> updatedObjects() const;
    std::vector<std::shared_ptr<ManagedObject>> deletedObjects() const;
    std::size_t registeredObjectCount() const { return registered_.size(); }

    Result<void> save();
    // Without merge the object drops its changes and turns into a fault; with merge it keeps its
    // changed properties and takes the store's values for the rest.
    void refresh(const std::shared_ptr<ManagedObject>& object, bool mergeChanges);
    // Refreshes each of `objects` in turn and leaves them, and tells of them, as refresh() one after
    // another would; an object named twice is read once. The rows of the loaded objects refreshed
    // with merge are read in one query per batch of objects of an entity, not one query each.
    void refresh(const std::vector<std::shared_ptr<ManagedObject>>& objects, bool mergeChanges);
    void refreshAllObjects();
    // Forgets every object (they stop being usable) and all undo actions.
    void reset();
    // Lets go of saved objects the caller needs no more: each stops being usable, as when its
    // context ends (no fault hooks run), and the context holds it no longer, so a large insert saved a part at a
    // time holds one part. An object with unsaved changes or of another context stays as it is, and
    // a context with an undo manager forgets nothing (its actions may name the objects). Nothing
    // stored changes, so nobody is told. O(objects).
    void forgetSavedObjects(const std::vector<std::shared_ptr<ManagedObject>>& objects);
    void processPendingChanges();

    // Takes another context's save in: updated objects are refreshed with merge, deleted ones stop
    // being usable, inserted ones are registered.
    void mergeChanges(const DidSaveNotice& notice);

    Subscription onObjectsDidChange(ObjectsDidChangeListener listener);
    Subscription onDidSave(DidSaveListener listener);

private:
    friend class ManagedObject;
    friend class PersistentStoreCoordinator;
    struct PendingChanges;
    struct SavePlan;

    ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator, std::shared_ptr<ContextQueue> queue);

    // Objects and change tracking (ManagedObjectContext.cpp).
    std::shared_ptr<ManagedObject> registerObject(const EntityDescription& entity, const ObjectID& id);
    // A new object of `entity` in this context under `id`, not yet in the identity map: `made`
    // when given (an object blankObject made), else a new one.
    std::shared_ptr<ManagedObject> madeObject(const EntityDescription& entity, const ObjectID& id,
                                              std::shared_ptr<ManagedObject> made = nullptr);
    // An object of `entity` with its relationships' slots, for no context and under no identity yet.
    static std::shared_ptr<ManagedObject> blankObject(const EntityDescription& entity);
    void unregister(ManagedObject& object);
    void makeUnusable(ManagedObject& object);
    void turnIntoFault(ManagedObject& object);
    // Records `object` as updated in the pending changes, having changed `keys`.
    void noteUpdated(ManagedObject& object, ChangedKeys keys);
    // Records the owners the to-one keys of a changed (inserted or updated) object reach now.
    void notePendingMembership(ManagedObject& member);
    void noteChange();
    // Moves the relationships count of the objects `object` is linked with over relationships with
    // an inverse (they see it come or go), as it is deleted, undeleted or ends. Only the links it
    // holds loaded are followed: a fault holds none.
    void noteRelatedObjectsOf(ManagedObject& object);
    // The action is made into an undo action only while undo is registered: a context without an
    // undo manager (a scan's writer, millions of setters) builds none.
    template <typename Action>
    void registerUndo(ManagedObject& object, Action&& action) {
        if (undoManager_ && undoManager_->isUndoRegistrationEnabled()) registerUndoAction(object, std::forward<Action>(action));
    }
    void registerUndoAction(ManagedObject& object, std::function<void(ManagedObject&)> action);
    void setValueOf(ManagedObject& object, std::size_t index, Value value);
    void setToOneOf(ManagedObject& object, std::size_t index, const std::shared_ptr<ManagedObject>& target);
    void changeToManyOf(ManagedObject& object, std::size_t index, const std::shared_ptr<ManagedObject>& target, bool add);
    void undelete(const std::shared_ptr<ManagedObject>& object);
    // Deletion (ManagedObjectContext.cpp): the deny rules over the whole cascade first, then the
    // delete itself, which can no longer be refused.
    Result<void> checkDeletable(ManagedObject& object, std::set<const ManagedObject*>& visited);
    void deleteCascading(const std::shared_ptr<ManagedObject>& object);
    struct DeletedState;
    void restoreSavedDeletion(const std::shared_ptr<ManagedObject>& deleted, const DeletedState& state);
    // The object of this context that stands for `object` now: itself while it belongs here,
    // else what an undone saved deletion brought back in its place; null when neither.
    std::shared_ptr<ManagedObject> successorOf(const std::shared_ptr<ManagedObject>& object) const;
    void link(ManagedObject& owner, std::size_t index, const std::shared_ptr<ManagedObject>& target);
    void receiveDidSave(const DidSaveNotice& notice);
    void postDidSave(const DidSaveNotice& notice);

    // Refreshing (ContextRefresh.cpp). A refresh with merge of a loaded object takes its unsaved
    // changes, turns it into a fault holding its values, loads its row, and puts the changes back.
    struct LocalEdits;
    LocalEdits takeLocalEdits(ManagedObject& object);
    void restoreLocalEdits(ManagedObject& object, LocalEdits& edits);
    // That refresh of loaded objects of one entity, their rows read a batch at a time; `wasRead`
    // tells of each whether its row was read (else it is gone, or the store could not be read).
    void reloadKeepingChanges(const EntityDescription& entity, const std::vector<ManagedObject*>& objects,
                              std::unordered_map<const ManagedObject*, bool>& wasRead);
    void noteRefreshed(const std::shared_ptr<ManagedObject>& object);

    // Reading (ContextFetch.cpp).
    // Main-queue contexts read through the store's read connection, so they never wait for a save.
    Result<void> readStore(const std::function<Result<void>(SqlConnection&)>& work);
    bool fulfillFault(ManagedObject& object);
    // Loads the bytes of attribute `index` a row read left out, from the same version of the row
    // (see ManagedObject.h for a row changed or deleted since). False when the value is not there
    // after all: the object stopped being usable, or the store could not be read.
    bool loadLeftOutValue(ManagedObject& object, std::size_t index);
    // The same for every value left out, before all of them are copied.
    bool loadEveryLeftOutValue(ManagedObject& object);
    void loadToMany(ManagedObject& object, std::size_t index);
    void overlayPendingMembers(const std::vector<ManagedObject*>& owners, std::size_t index);
    // The owners whose to-many `index` one read fills: each one's slot is emptied and marked loaded
    // as the read starts, and the members it reads join their owners through it. One entry per
    // owner, dropped together when the read ends.
    class ToManyFill {
    public:
        ToManyFill(const std::vector<ManagedObject*>& owners, std::size_t index);
        bool hasOwner(std::int64_t pk) const { return byPk_.count(pk) > 0; }
        // A member of no owner here is left out.
        void addMember(const std::shared_ptr<ManagedObject>& member, std::int64_t ownerPk) const;

    private:
        std::size_t index_;
        std::pmr::monotonic_buffer_resource entries_;
        std::pmr::unordered_map<std::int64_t, ManagedObject*> byPk_{&entries_};
    };
    // The object of the row `pk` of `entity`: the one registered, or else a new one, `made` when given.
    std::shared_ptr<ManagedObject> objectForPk(const EntityDescription& entity, std::int64_t pk,
                                               std::shared_ptr<ManagedObject> made = nullptr);
    Result<std::vector<std::shared_ptr<ManagedObject>>> fetchFromStore(const FetchRequest& request,
                                                                       const EntityDescription& entity,
                                                                       bool applyWindow);
    Result<void> prefetch(const std::vector<std::shared_ptr<ManagedObject>>& objects, const std::string& keyPath);
    // A row read for faults (RowColumns::forFaults) only ever loads an object that holds no values.
    void loadRow(ManagedObject& object, Statement& row, bool overwriteChanges, RowColumns columns);
    // Loads the fault `object` from row `index` of `rows`, taking its values.
    void loadDecodedRow(ManagedObject& object, DecodedRows& rows, std::size_t index);
    // What every load does after the values: the to-ones from `toOneKey(relationship index)`, the
    // to-manys not loaded, the object loaded with nothing unsaved.
    template <typename ToOneKey>
    void finishLoad(ManagedObject& object, const ToOneKey& toOneKey);
    // Hands the members read for one batch of owners to `onMember` in key order, and puts those
    // woken among them (`awoken` from `firstAwoken` on) in key order too.
    static void handOverInKeyOrder(std::vector<std::pair<std::shared_ptr<ManagedObject>, std::int64_t>>& members,
                                   std::vector<std::shared_ptr<ManagedObject>>& awoken, std::size_t firstAwoken,
                                   const std::function<void(const std::shared_ptr<ManagedObject>&, std::int64_t)>& onMember);
    // The object of a row read with selectColumns(`columns`), loaded from it when it was a fault
    // (rows for faults only for faults that hold no values).
    std::shared_ptr<ManagedObject> materialise(const EntityDescription& entity, Statement& row, RowColumns columns,
                                               std::vector<std::shared_ptr<ManagedObject>>& awoken);
    // Rows whose `keyColumn` is one of `keys`, in batches (one query per batch, never one per key),
    // read with selectColumns(`columns`).
    Result<void> readRowsWhereKeyIn(const EntityDescription& entity, const std::string& keyColumn, const std::vector<std::int64_t>& keys,
                                    RowColumns columns,
                                    std::vector<std::shared_ptr<ManagedObject>>& awoken,
                                    const std::function<void(const std::shared_ptr<ManagedObject>&, Statement&)>& onRow);
    // The members of a keyed to-many of the owners `owners` (primary keys), reached by their to-one
    // `ownerRelationship`, with the owner's key of each, in batches of owners, each batch in the
    // members' key order; members the context holds loaded stay as they are. This one reads their
    // keys first (the owner-key index alone answers that), then whole rows only of members that
    // are still faults: for members the context may well hold already.
    Result<void> readMembersWhereOwnerIn(const EntityDescription& entity, std::size_t ownerRelationship,
                                         const std::vector<std::int64_t>& owners, std::vector<std::shared_ptr<ManagedObject>>& awoken,
                                         const std::function<void(const std::shared_ptr<ManagedObject>&, std::int64_t)>& onMember);
    // The same in one query per batch that reads every member's whole row: for members that are
    // mostly faults, each looked up once instead of twice.
    Result<void> readMemberRowsWhereOwnerIn(const EntityDescription& entity, std::size_t ownerRelationship,
                                            const std::vector<std::int64_t>& owners, std::vector<std::shared_ptr<ManagedObject>>& awoken,
                                            const std::function<void(const std::shared_ptr<ManagedObject>&, std::int64_t)>& onMember);
    Result<std::int64_t> storedRowCount(const EntityDescription& entity);
    // Whether `objects` of the entity are at least half of its stored rows.
    Result<bool> isMostOfStoredRows(const EntityDescription& entity, std::size_t objects);
    // Every row of the member table in one pass, in key order; rows whose owner key (column
    // `ownerKeyColumn`) `isOwner` refuses are skipped before anything is made of them.
    Result<void> readMembersInOnePass(const EntityDescription& entity, int ownerKeyColumn,
                                      const std::function<bool(std::int64_t)>& isOwner,
                                      std::vector<std::shared_ptr<ManagedObject>>& awoken,
                                      const std::function<void(const std::shared_ptr<ManagedObject>&, std::int64_t)>& onMember);

    // Writing (ContextSave.cpp).
    Result<void> writeChanges(SqlConnection& connection, SavePlan& plan);
    void applySaved(SavePlan& plan);

    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<ContextQueue> queue_;
    std::shared_ptr<undo::UndoManager> undoManager_;
    undo::UndoManager::Subscription undoSubscription_;
    MergePolicy mergePolicy_ = MergePolicy::error;
    std::atomic<bool> mergesAutomatically_{false};
    std::map<std::string, std::any> userInfo_;

    // The identity map's entries, one per object the context holds, come from a pool of its own
    // instead of one malloc each. Entries given back stay in the pool for the next objects until
    // the context ends; the iteration order is the map's own, whatever the pool.
    SmallBlockPool registeredEntries_;
    std::pmr::unordered_map<ObjectID, std::shared_ptr<ManagedObject>, ObjectIDHash> registered_{&registeredEntries_};
    ChangedObjects inserted_;
    ChangedObjects updated_;
    ChangedObjects deleted_;
    PendingMembership pendingMembership_;
    std::uint64_t nextTemporaryTag_ = 1;
    // Relationships of objects brought back whose target was deleted and is not back yet, by that
    // target: linked when it comes back. The target is held, so its address stays its key.
    struct PendingLink {
        std::weak_ptr<ManagedObject> owner;
        std::size_t index;
        std::shared_ptr<ManagedObject> formerTarget;
    };
    std::unordered_multimap<const ManagedObject*, PendingLink> pendingLinks_;

    struct PendingChanges {
        std::vector<std::shared_ptr<ManagedObject>> inserted, updated, deleted, refreshed;
        // At the position of each object of `updated`, the keys it changed.
        std::vector<ChangedKeys> updatedKeys;
        std::unordered_set<const ManagedObject*> seenInserted, seenDeleted, seenRefreshed;
        // Each object of `updated` with its position there.
        std::unordered_map<const ManagedObject*, std::size_t> seenUpdated;
        bool invalidatedAll = false;
        bool empty() const { return inserted.empty() && updated.empty() && deleted.empty() && refreshed.empty() && !invalidatedAll; }
    };
    PendingChanges pending_;
    bool endOfTurnScheduled_ = false;
    bool processing_ = false;

    std::vector<std::weak_ptr<ObjectsDidChangeListener>> changeListeners_;
    std::vector<std::weak_ptr<DidSaveListener>> saveListeners_;
};

template <typename ToOneKey>
void ManagedObjectContext::finishLoad(ManagedObject& object, const ToOneKey& toOneKey) {
    const auto& relationships = object.entity().relationships();
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        if (relationships[i].isToMany) {
            object.toMany_[i] = ManagedObject::ToManySlot{};
            continue;
        }
        const std::int64_t pk = toOneKey(i);
        object.toOne_[i] = ManagedObject::ToOneSlot{pk, {}, pk};
    }
    object.relationshipsChanged();
    object.state_ = ManagedObject::State::loaded;
    object.updated_ = false;
    updated_.erase(&object);
    // Counted whether or not a value differs: a fault held none to compare with.
    object.valuesChanged();
}

}  // namespace quorin::objectstore
