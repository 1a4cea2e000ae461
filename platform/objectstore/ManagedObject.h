#pragma once
// One object of an entity, registered in exactly one context and used only on that context's
// queue. Reading a fault loads its row; an object whose row was deleted (here, by a merged save,
// or by a failed fault) or whose context was reset stops being usable: it reads as empty, takes
// no changes and answers canBeUsed() false, and nothing of it dangles.
//
// Every change goes through the context, which tracks it for saving, for objects-did-change and
// on its undo manager. Relationships keep their inverses in step.
//
// The bytes of an attribute the model loads on first read are left out when the object is read
// from its row; the first read of the attribute (its value, its committed value, a change of it,
// a copy of every value for undo) loads them from that row, by its key and row version, so the
// object never holds values of two versions of its row. When another context's save changed or
// deleted the row since, the object first takes the store's row as a merge of that save would
// (refresh with merge: its unsaved changes stay), or stops being usable when the row is gone, as
// a fault of a deleted row does. A value left out is unchanged by definition: a change loads it
// first, and nothing loaded ever replaces a changed value.
//
// Entity classes derive from ManagedObject, declare `static constexpr const char* className`
// and are named to the model with EntityDescription::objectClass<T>().

#include <algorithm>
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/objectstore/Model.h"
#include "platform/objectstore/ObjectID.h"
#include "platform/objectstore/ToManyMembers.h"
#include "platform/objectstore/Value.h"

namespace quorin::objectstore {

class ManagedObjectContext;

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    ManagedObject() = default;
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *entity_; }
    const ObjectID& objectID() const { return id_; }
    // The owning context; none once the object stopped being usable.
    ManagedObjectContext* managedObjectContext() const { return context_; }

    bool isFault() const { return state_ != State::loaded; }
    bool canBeUsed() const { return context_ != nullptr && state_ == State::loaded; }
    bool isInserted() const { return inserted_; }
    bool isDeleted() const { return deleted_; }
    bool isUpdated() const { return updated_; }
    bool hasChanges() const { return inserted_ || deleted_ || updated_; }

    // Attributes. Unknown keys are programming errors and read as no value. Keys here and below are
    // views: a read with a literal key builds no string (reads of stored values are the hot path of
    // every change to the results).
    Value value(std::string_view key) const;
    // The stored value itself, without a copy: valid until the object's values next change (a
    // first read of bytes left out may be such a change: see above).
    const Value& valueReference(std::string_view key) const;
    // Grows whenever an attribute value of the object may have changed: a setter, undo or redo, a
    // merge, a refresh, a load or a turn into a fault. Equal counts mean unchanged values, so state
    // derived from them needs no comparison of the values themselves. Read it after the value: a
    // read of a fault loads it first.
    std::uint64_t valuesChangeCount() const { return valuesChangeCount_; }
    template <typename T>
    std::optional<T> get(std::string_view key) const {
        if (auto* p = std::get_if<T>(&valueReference(key))) return *p;
        return std::nullopt;
    }
    void setValue(std::string_view key, Value value);
    // The fingerprint the model names for the bytes attribute `key` holds (AttributeDescription::
    // fingerprint), without loading bytes the fetch left out; none when it holds no bytes, the
    // model names no fingerprint for it or the object cannot be used.
    std::optional<std::uint64_t> fingerprint(std::string_view key) const;

    // Relationships.
    std::shared_ptr<ManagedObject> toOne(std::string_view key) const;
    void setToOne(std::string_view key, const std::shared_ptr<ManagedObject>& target);
    std::vector<std::shared_ptr<ManagedObject>> toMany(std::string_view key) const;
    void setToMany(std::string_view key, const std::vector<std::shared_ptr<ManagedObject>>& targets);
    void addToMany(std::string_view key, const std::shared_ptr<ManagedObject>& target);
    void removeFromMany(std::string_view key, const std::shared_ptr<ManagedObject>& target);
    // Grows whenever the objects a relationship of this object reaches may have changed: an edit of
    // either side of it (also by undo or redo, a merge, a refresh, a save that takes the store's
    // keys), a reload of a to-many, a turn into a fault, and the deletion, undeletion or end of an
    // object it reaches, or that reaches it, over a relationship with an inverse. Equal counts mean
    // the same members and targets, so state derived from them needs no new walk of them. Not
    // moved when a target reached only over a relationship without an inverse is deleted, nor when
    // an object that is a fault ends (its own valuesChangeCount() moves then).
    std::uint64_t relationshipsChangeCount() const { return relationshipsChangeCount_; }

    // A fetched property: fetched anew on every read.
    std::vector<std::shared_ptr<ManagedObject>> fetchedProperty(std::string_view key) const;

    // Values changed since the last save (or fetch). A changed relationship appears with no value.
    std::map<std::string, Value> changedValues() const;
    // Whether changedValues() would be non-empty, or name `key`, without copying any value.
    bool hasChangedValues() const;
    bool hasChangedValue(std::string_view key) const;
    // The values as of the last save (or fetch).
    Value committedValue(std::string_view key) const;

    // Per-object slots for transient state (view models, caches); emptied when the object turns
    // into a fault.
    void setTransient(std::string_view key, std::any value);
    const std::any* transient(std::string_view key) const;

    // For predicates: the values (or objects) reached along a key path, any-of through to-manys.
    std::vector<Value> valuesAlongKeyPath(const std::vector<std::string>& components) const;
    std::vector<std::shared_ptr<ManagedObject>> objectsAlongKeyPath(const std::vector<std::string>& components) const;

protected:
    // Hooks for entity classes, called on the context's queue.
    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void willTurnIntoFault() {}
    virtual void didTurnIntoFault() {}
    // Right after the value of the attribute `key` changed, whatever changed it: a setter, undo or
    // redo, a merge of another context's save, a refresh or refetch, the store's values taken in at
    // a save. Not called when a fault loads (it held no values). It may run while the store is
    // being read, so it only drops state derived from the value (decoded caches); it never reads
    // or changes objects.
    virtual void storedValueDidChange(const std::string& /*key*/) {}

private:
    friend class ManagedObjectContext;
    enum class State : std::uint8_t { fault, loaded, unusable };

    // A target read from a row is looked up only when first asked for. Until then its key waits in
    // pendingPk; once looked up (or set), pendingPk is 0 and `target` alone tells. A flag for this
    // cost every slot 8 bytes, two slots in every copy of a large store.
    struct ToOneSlot {
        std::int64_t pendingPk = 0;     // from the row, still to be looked up; 0: none waits
        std::weak_ptr<ManagedObject> target;
        std::int64_t committedPk = 0;   // as of the last save or fetch, 0: none
        bool isResolved() const { return pendingPk == 0; }
    };
    struct ToManySlot {
        bool loaded = false;
        bool changed = false;
        ToManyMembers targets;
    };
    // The slots of one kind of relationship, looked up by relationship index like
    // entity().relationships(); the relationships of the other kind have none, and an entity with
    // none of a kind costs its objects no allocation for it. Most entities of a large store have
    // only to-ones, and a slot of each kind for every relationship cost each of their objects an
    // allocation and over a hundred bytes it never used. The count comes from the entity, so a
    // block is a pointer and no more: every object of a store carries two.
    template <typename Slot, std::size_t (EntityDescription::*countOfKind)() const>
    class SlotsOfKind {
    public:
        SlotsOfKind() = default;
        SlotsOfKind(const SlotsOfKind& other) : entity_(other.entity_), slots_(other.copiedSlots()) {}
        SlotsOfKind& operator=(const SlotsOfKind& other) {
            if (this != &other) {
                slots_ = other.copiedSlots();
                entity_ = other.entity_;
            }
            return *this;
        }
        // A slot for each relationship of the kind, each as a new one is: empty, nothing loaded.
        void reset(const EntityDescription& entity) {
            entity_ = &entity;
            const std::size_t count = (entity.*countOfKind)();
            slots_.reset(count == 0 ? nullptr : new Slot[count]());
        }
        Slot& operator[](std::size_t relationshipIndex) { return slots_[entity_->relationshipSlot(relationshipIndex)]; }
        const Slot& operator[](std::size_t relationshipIndex) const { return slots_[entity_->relationshipSlot(relationshipIndex)]; }
        Slot* begin() { return slots_.get(); }
        Slot* end() { return slots_.get() + size(); }

    private:
        std::size_t size() const { return entity_ ? (entity_->*countOfKind)() : 0; }
        std::unique_ptr<Slot[]> copiedSlots() const {
            if (!slots_) return nullptr;
            std::unique_ptr<Slot[]> copy(new Slot[size()]);
            std::copy(slots_.get(), slots_.get() + size(), copy.get());
            return copy;
        }

        const EntityDescription* entity_ = nullptr;
        std::unique_ptr<Slot[]> slots_;
    };

    bool fire() const;  // loads a fault; false when the object cannot be used
    // The value of attribute `index` of a loaded object, its bytes loaded first when they were left
    // out; none when the object cannot be used once they are asked for.
    const Value& loadedValue(std::size_t index) const;
    bool isLeftOut(std::size_t index) const { return (leftOut_ >> index) & 1u; }
    void markLeftOut(std::size_t index) { leftOut_ |= std::uint32_t(1) << index; }
    void markLoaded(std::size_t index) { leftOut_ &= ~(std::uint32_t(1) << index); }
    // The relationship named `key` with its index; null when the entity has none of that name.
    std::pair<const RelationshipDescription*, std::size_t> relationshipNamed(std::string_view key) const;
    // Changed since the last save (or fetch), as changedValues() tells; on a loaded object only.
    bool attributeChanged(std::size_t index) const;
    bool relationshipChanged(std::size_t index) const;
    std::shared_ptr<ManagedObject> resolvedToOne(std::size_t index) const;
    std::vector<std::shared_ptr<ManagedObject>> loadedToMany(std::size_t index) const;
    // The same members, added to the end of `out` (no list of their own per owner).
    void appendLoadedToMany(std::size_t index, std::vector<std::shared_ptr<ManagedObject>>& out) const;
    // Relationship edits without undo or inverse upkeep.
    void primitiveSetToOne(std::size_t index, const std::shared_ptr<ManagedObject>& target);
    void primitiveAddToMany(std::size_t index, const std::shared_ptr<ManagedObject>& target);
    void primitiveRemoveFromMany(std::size_t index, const ManagedObject* target);
    void clearLoadedState();
    // The committed values are kept apart only once a value changes after a load or save: most
    // objects are read and never changed, and a second copy of every row (node archives are
    // hundreds of bytes each) doubled the cost of fetching and saving many objects.
    bool hasCommittedSnapshot() const { return committedValues_ != nullptr; }
    void keepCommittedValuesBeforeChange();
    // A new object: every committed value is none, whatever it is given.
    void committedValuesAreNone() { committedValues_ = std::make_unique<Value[]>(entity_->attributes().size()); }
    void valuesAreCommitted() { committedValues_.reset(); }
    // Counted after values_ changed as a whole (a load, a restore, a turn into a fault); after one
    // value changed, storedValueChanged also tells the entity class (storedValueDidChange).
    void valuesChanged() { ++valuesChangeCount_; }
    void storedValueChanged(std::size_t index);
    void relationshipsChanged() { ++relationshipsChangeCount_; }

    ManagedObjectContext* context_ = nullptr;
    const EntityDescription* entity_ = nullptr;
    ObjectID id_;
    State state_ = State::fault;
    bool inserted_ = false;
    bool deleted_ = false;
    bool updated_ = false;
    // One bit per attribute (by index) whose bytes the row read left out; its value meanwhile is
    // the fingerprint of the bytes (an integer), or none without one. Kept in what was padding.
    std::uint32_t leftOut_ = 0;
    std::int64_t version_ = 0;
    std::vector<Value> values_;
    std::uint64_t valuesChangeCount_ = 0;
    std::uint64_t relationshipsChangeCount_ = 0;
    // None while the values are the committed ones (see keepCommittedValuesBeforeChange); else one
    // value for each attribute, like values_.
    std::unique_ptr<Value[]> committedValues_;
    mutable SlotsOfKind<ToOneSlot, &EntityDescription::toOneCount> toOne_;
    mutable SlotsOfKind<ToManySlot, &EntityDescription::toManyCount> toMany_;
    // Looked up by view, among a handful at most; the keys are views of the process's copies (see
    // setTransient). A list, not a tree: an empty map was 48 bytes in every object of a store.
    std::vector<std::pair<std::string_view, std::any>> transients_;
    // The object an undone, saved deletion of this one brought back in its place: relationships
    // that reached this object reach that one instead.
    std::weak_ptr<ManagedObject> replacement_;
};

}  // namespace quorin::objectstore
