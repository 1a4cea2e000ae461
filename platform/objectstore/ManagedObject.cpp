/*
 * Gives access to an object whose content its context loads on demand. Reads first make sure the
 * object is loaded, then fetch a left-out value or an unloaded to-many by itself when it is asked
 * for. The attribute and relationship setters check their arguments and pass the change to the
 * context, while the primitive ones alter only this object's slots. Change checks compare the
 * current state with the committed values and keys kept beside it.
 */
#include "platform/objectstore/ManagedObject.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <unordered_set>

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/Predicate.h"

namespace quorin::objectstore {

ManagedObject::~ManagedObject() = default;

// Tells whether the content can be used, loading it if needed. Callers treat false as "no value"
// rather than as an error. Loading counts as const, hence the cast.
bool ManagedObject::fire() const {
    if (state_ == State::loaded) return true;
    if (state_ == State::unusable || !context_) return false;
    return context_->fulfillFault(const_cast<ManagedObject&>(*this));
}

Value ManagedObject::value(std::string_view key) const { return valueReference(key); }

namespace {
// Lets the accessors that return a reference answer "nothing" without referring to a temporary.
const Value kNone;
}  // namespace

const Value& ManagedObject::loadedValue(std::size_t index) const {
    if (isLeftOut(index) && !context_->loadLeftOutValue(const_cast<ManagedObject&>(*this), index)) return kNone;
    return values_[index];
}

// The reference points into this object's own values, so it must not be kept across
// clearLoadedState(), which empties them.
const Value& ManagedObject::valueReference(std::string_view key) const {
    int index = entity_->attributeIndex(key);
    if (index < 0 || !fire()) return kNone;
    return loadedValue(static_cast<std::size_t>(index));
}

Value ManagedObject::committedValue(std::string_view key) const {
    int index = entity_->attributeIndex(key);
    if (index < 0 || !fire()) return {};
    const auto i = static_cast<std::size_t>(index);
    // Goes through loadedValue() even when the snapshot is returned, so that a left-out value is
    // loaded before either copy is read.
    const Value& value = loadedValue(i);
    return hasCommittedSnapshot() ? committedValues_[i] : value;
}

// Avoids loading left-out bytes just to compare them. Gives nothing for an attribute without a
// fingerprint function, an object that cannot be loaded or a value that is not bytes.
std::optional<std::uint64_t> ManagedObject::fingerprint(std::string_view key) const {
    const int index = entity_->attributeIndex(key);
    if (index < 0) return std::nullopt;
    const auto i = static_cast<std::size_t>(index);
    const auto& attribute = entity_->attributes()[i];
    if (!attribute.fingerprint || !fire()) return std::nullopt;
    // Left out with the bytes in the row, the value is their fingerprint, made as the row was read.
    if (isLeftOut(i)) return static_cast<std::uint64_t>(std::get<std::int64_t>(values_[i]));
    const auto* bytes = std::get_if<Bytes>(&values_[i]);
    if (!bytes) return std::nullopt;
    return attribute.fingerprint(*bytes);
}

// Has to run before the first write. Later calls keep the first snapshot: a value going from 1 to
// 2 to 3 still has 1 as its committed value.
void ManagedObject::keepCommittedValuesBeforeChange() {
    if (hasCommittedSnapshot()) return;
    committedValues_ = std::make_unique<Value[]>(values_.size());
    std::copy(values_.begin(), values_.end(), committedValues_.get());
}

void ManagedObject::setValue(std::string_view key, Value value) {
    int index = entity_->attributeIndex(key);
    // An unknown key, an object that cannot be loaded and a deleted object are all ignored
    // silently.
    if (index < 0 || !fire() || deleted_) return;
    context_->setValueOf(*this, static_cast<std::size_t>(index), std::move(value));
}

std::shared_ptr<ManagedObject> ManagedObject::resolvedToOne(std::size_t index) const {
    ToOneSlot& slot = toOne_[index];
    if (!slot.isResolved()) {
        // The slot holds the stored key until the first read. With 42 pending, the key is set to 0
        // and object 42 becomes the target, so later reads skip the lookup.
        const std::int64_t pk = std::exchange(slot.pendingPk, 0);
        slot.target = context_->objectForPk(*context_->coordinator_->model().findEntity(entity_->relationships()[index].destinationEntity), pk);
    }
    auto target = slot.target.lock();
    if (target && target->state_ == State::unusable) return nullptr;
    return target;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::loadedToMany(std::size_t index) const {
    std::vector<std::shared_ptr<ManagedObject>> out;
    appendLoadedToMany(index, out);
    return out;
}

// Adds to `out` without clearing it. Targets that are gone, unusable or deleted are skipped, so
// the result can be shorter than the stored list.
void ManagedObject::appendLoadedToMany(std::size_t index, std::vector<std::shared_ptr<ManagedObject>>& out) const {
    if (!toMany_[index].loaded && context_) context_->loadToMany(const_cast<ManagedObject&>(*this), index);
    for (const auto& weak : toMany_[index].targets) {
        auto target = weak.lock();
        if (target && target->state_ != State::unusable && !target->deleted_) out.push_back(std::move(target));
    }
}

std::pair<const RelationshipDescription*, std::size_t> ManagedObject::relationshipNamed(std::string_view key) const {
    int index = entity_->relationshipIndex(key);
    // The null pointer marks an unknown key. Callers must test it before using the index, as 0 is
    // also a valid one.
    if (index < 0) return {nullptr, 0};
    const auto i = static_cast<std::size_t>(index);
    return {&entity_->relationships()[i], i};
}

std::shared_ptr<ManagedObject> ManagedObject::toOne(std::string_view key) const {
    const auto [r, index] = relationshipNamed(key);
    if (!r || r->isToMany || !fire()) return nullptr;
    auto target = resolvedToOne(index);
    // resolvedToOne() still returns a deleted target; it is hidden only here.
    return target && !target->deleted_ ? target : nullptr;
}

void ManagedObject::setToOne(std::string_view key, const std::shared_ptr<ManagedObject>& target) {
    const auto [r, index] = relationshipNamed(key);
    if (!r || r->isToMany || !fire() || deleted_) return;
    // A target must live in the same context and be of exactly the destination entity. Null passes
    // and clears the relationship.
    if (target && (target->context_ != context_ || target->entity_->name() != r->destinationEntity)) return;
    context_->setToOneOf(*this, index, target);
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::toMany(std::string_view key) const {
    const auto [r, index] = relationshipNamed(key);
    if (!r || !r->isToMany || !fire()) return {};
    return loadedToMany(index);
}

void ManagedObject::addToMany(std::string_view key, const std::shared_ptr<ManagedObject>& target) {
    const auto [r, index] = relationshipNamed(key);
    if (!r || !r->isToMany || !target || !fire() || deleted_) return;
    if (target->context_ != context_ || target->entity_->name() != r->destinationEntity) return;
    context_->changeToManyOf(*this, index, target, true);
}

void ManagedObject::removeFromMany(std::string_view key, const std::shared_ptr<ManagedObject>& target) {
    const auto [r, index] = relationshipNamed(key);
    if (!r || !r->isToMany || !target || !fire() || deleted_) return;
    context_->changeToManyOf(*this, index, target, false);
}

// Applies the difference instead of clearing first: with A, B, C present and B, D wanted, A and C
// are removed, then B and D are passed to addToMany(). The loop runs over the copy toMany()
// returns, so removing does not disturb it.
void ManagedObject::setToMany(std::string_view key, const std::vector<std::shared_ptr<ManagedObject>>& targets) {
    std::unordered_set<const ManagedObject*> wanted;
    wanted.reserve(targets.size());
    for (const auto& target : targets) wanted.insert(target.get());
    for (const auto& current : toMany(key)) {
        if (!wanted.count(current.get())) removeFromMany(key, current);
    }
    for (const auto& target : targets) addToMany(key, target);
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::fetchedProperty(std::string_view key) const {
    const auto* f = entity_->fetchedProperty(key);
    if (!f || !fire()) return {};
    FetchRequest request;
    request.entityName = f->destinationEntity;
    request.predicate = f->predicate(*this);
    // Fetched anew on each call. A failed fetch looks the same as one without matches.
    auto result = context_->execute(request);
    return result ? *result : std::vector<std::shared_ptr<ManagedObject>>();
}

// On an inserted object every attribute counts as changed. Without a snapshot nothing has been
// changed, and a left-out slot has no real value to compare.
bool ManagedObject::attributeChanged(std::size_t index) const {
    if (inserted_) return true;
    if (!hasCommittedSnapshot() || isLeftOut(index)) return false;
    const Value& value = values_[index];
    const Value& committed = committedValues_[index];
    // A different type is a change whatever compareValues() says. Setting 3 to 5 and back to 3 is
    // no change, although the snapshot remains.
    return value.index() != committed.index() || compareValues(value, committed) != 0;
}

bool ManagedObject::relationshipChanged(std::size_t index) const {
    if (entity_->relationships()[index].isToMany) return toMany_[index].changed;
    const ToOneSlot& slot = toOne_[index];
    // A key still pending was neither followed nor replaced, so it is the stored one.
    if (!slot.isResolved()) return false;
    auto target = slot.target.lock();
    std::int64_t pk = target ? target->id_.pk() : 0;
    bool targetIsNew = target && target->id_.isTemporary();
    // With committed key 7, a target with key 7 is unchanged, while key 9 or a cleared target,
    // counted as 0, is a change. A target with a temporary id counts as changed whatever its key.
    return targetIsNew || pk != slot.committedPk;
}

std::map<std::string, Value> ManagedObject::changedValues() const {
    std::map<std::string, Value> changed;
    if (state_ != State::loaded) return changed;
    const auto& attributes = entity_->attributes();
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (attributeChanged(i)) changed[attributes[i].name] = values_[i];
    }
    const auto& relationships = entity_->relationships();
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        // Relationships appear by name with an empty value, so the caller has to read the new
        // targets from the object.
        if (relationshipChanged(i)) changed[relationships[i].name] = Value();
    }
    return changed;
}

// Uses the same tests as changedValues() but stops at the first hit and copies no values. A fault
// answers false without being loaded.
bool ManagedObject::hasChangedValues() const {
    if (state_ != State::loaded) return false;
    for (std::size_t i = 0; i < entity_->attributes().size(); ++i) {
        if (attributeChanged(i)) return true;
    }
    for (std::size_t i = 0; i < entity_->relationships().size(); ++i) {
        if (relationshipChanged(i)) return true;
    }
    return false;
}

bool ManagedObject::hasChangedValue(std::string_view key) const {
    if (state_ != State::loaded) return false;
    // Attributes are looked up first, then relationships. An unknown key counts as unchanged.
    if (int index = entity_->attributeIndex(key); index >= 0) return attributeChanged(static_cast<std::size_t>(index));
    if (int index = entity_->relationshipIndex(key); index >= 0) return relationshipChanged(static_cast<std::size_t>(index));
    return false;
}

namespace {

// Transient slots are named by a handful of constant keys. Each is copied once for the process's
// life, so a slot refers to that copy instead of holding its own: keys longer than a short string
// cost every object of a large store an allocation per slot. Never destroyed, so no object that
// outlives the statics can be left with a dangling key.
std::string_view keptTransientKey(std::string_view key) {
    static std::mutex mutex;
    static auto* const keys = new std::set<std::string, std::less<>>();
    const std::lock_guard lock(mutex);
    auto it = keys->find(key);
    if (it == keys->end()) it = keys->emplace(key).first;
    // The view stays valid after the lock is released: std::set does not move its elements, and
    // none is erased here.
    return *it;
}

}  // namespace

// A key has one slot per object, and setting it again replaces the value in place. Only a key new
// to this object goes through the shared, locked set.
void ManagedObject::setTransient(std::string_view key, std::any value) {
    for (auto& [slotKey, slotValue] : transients_) {
        if (slotKey == key) {
            slotValue = std::move(value);
            return;
        }
    }
    transients_.emplace_back(keptTransientKey(key), std::move(value));
}

// Null when the key was not set. The pointer leads into the slot, so do not keep it while slots
// are added or cleared.
const std::any* ManagedObject::transient(std::string_view key) const {
    auto it = std::find_if(transients_.begin(), transients_.end(), [key](const auto& slot) { return slot.first == key; });
    return it == transients_.end() ? nullptr : &it->second;
}

// Walks level by level: one object with three targets, one of which lacks the next to-one, goes
// from 1 to 3 to 2 objects. Duplicates stay, so two objects sharing a target give it twice. No
// components give the object itself.
std::vector<std::shared_ptr<ManagedObject>> ManagedObject::objectsAlongKeyPath(const std::vector<std::string>& components) const {
    std::vector<std::shared_ptr<ManagedObject>> current{std::const_pointer_cast<ManagedObject>(shared_from_this())};
    for (const auto& component : components) {
        std::vector<std::shared_ptr<ManagedObject>> next;
        for (const auto& object : current) {
            const auto* r = object->entity_->relationship(component);
            // One unknown relationship drops the whole result, including what other objects on
            // this level gave.
            if (!r) return {};
            if (r->isToMany) {
                auto targets = object->toMany(component);
                next.insert(next.end(), targets.begin(), targets.end());
            } else if (auto target = object->toOne(component)) {
                next.push_back(std::move(target));
            }
        }
        current = std::move(next);
    }
    return current;
}

std::vector<Value> ManagedObject::valuesAlongKeyPath(const std::vector<std::string>& components) const {
    if (components.empty()) return {};
    // All but the last component are relationships, and the last is read as an attribute. A single
    // component leaves an empty path, which reads this object's own value.
    std::vector<std::string> path(components.begin(), components.end() - 1);
    std::vector<Value> out;
    for (const auto& object : objectsAlongKeyPath(path)) out.push_back(object->value(components.back()));
    return out;
}

void ManagedObject::primitiveSetToOne(std::size_t index, const std::shared_ptr<ManagedObject>& target) {
    ToOneSlot& slot = toOne_[index];
    // Without this a later read would look up the stored key and overwrite the new target.
    // committedPk is kept, so relationshipChanged() can see the difference.
    slot.pendingPk = 0;
    slot.target = target;
    relationshipsChanged();
}

// Changes this side only, and leaves the slot's loaded and changed flags as they were.
void ManagedObject::primitiveAddToMany(std::size_t index, const std::shared_ptr<ManagedObject>& target) {
    toMany_[index].targets.add(target);
    relationshipsChanged();
}

void ManagedObject::primitiveRemoveFromMany(std::size_t index, const ManagedObject* target) {
    toMany_[index].targets.removeIf([target](const std::weak_ptr<ManagedObject>& weak) {
        auto t = weak.lock();
        // Entries whose object is gone are swept out in the same pass.
        return !t || t.get() == target;
    });
    relationshipsChanged();
}

void ManagedObject::storedValueChanged(std::size_t index) {
    valuesChanged();
    storedValueDidChange(entity_->attributes()[index].name);
}

// Leaves state_ alone. With values_ empty, an object still marked loaded would be indexed out of
// range, so the caller has to see to the state as well.
void ManagedObject::clearLoadedState() {
    values_.clear();
    leftOut_ = 0;
    valuesChanged();
    committedValues_.reset();
    // The slots are reset, not removed, because they are indexed by relationship without a bounds
    // check.
    for (auto& slot : toOne_) slot = ToOneSlot{};
    for (auto& slot : toMany_) slot = ToManySlot{};
    relationshipsChanged();
    transients_ = {};
}

}  // namespace quorin::objectstore
