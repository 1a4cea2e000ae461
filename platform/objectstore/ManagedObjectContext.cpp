/*
 * Keeps one graph of objects in step with its undo manager, its listeners and the saves of other
 * contexts. Edits end in setValueOf, setToOneOf, changeToManyOf, insertNewObject or
 * deleteCascading, which change the object, register the reverse step and record the object in
 * pending_. processPendingChanges later turns pending_ into a single notice: at the end of the
 * turn on the main queue, after the block of perform or performAndWait on another, and at
 * checkpoints of undo and redo. mergeChanges feeds saves made elsewhere into the same pending_.
 * The table registered_ keeps the objects alive, while the sets of inserted, updated and deleted
 * objects hold plain pointers, so an object must leave those sets before it leaves the table.
 */
#include "platform/objectstore/ManagedObjectContext.h"

#include <algorithm>

#include "platform/objectstore/StoreError.h"

namespace quorin::objectstore {

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(std::shared_ptr<PersistentStoreCoordinator> coordinator,
                                                                   std::shared_ptr<ContextQueue> queue) {
    std::shared_ptr<ManagedObjectContext> context(new ManagedObjectContext(coordinator, std::move(queue)));
    // Registered only once a shared pointer owns the context, which is why this is not done in the
    // constructor. A context without a coordinator is allowed, but insertNewObject then returns
    // null.
    if (coordinator) coordinator->registerContext(context);
    return context;
}

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator,
                                           std::shared_ptr<ContextQueue> queue)
    : coordinator_(std::move(coordinator)), queue_(std::move(queue)) {}

ManagedObjectContext::~ManagedObjectContext() {
    // Callers may still hold objects after the context is gone, so each loses its pointer to it
    // here. No fault hooks run and no notice is posted.
    for (auto& [id, object] : registered_) {
        object->context_ = nullptr;
        object->state_ = ManagedObject::State::unusable;
        object->clearLoadedState();
    }
}

void ManagedObjectContext::perform(std::function<void()> work) {
    std::weak_ptr<ManagedObjectContext> weakSelf = weak_from_this();
    // The context is held weakly, so work still queued when the context ends is dropped without
    // running.
    queue_->async([weakSelf, work = std::move(work)] {
        auto self = weakSelf.lock();
        if (!self) return;
        work();
        // On the main queue noteChange has already scheduled the notice for the end of the turn;
        // other queues have no such moment, so the end of the block stands in for it.
        if (!self->queue_->isMainQueue()) self->processPendingChanges();
    });
}

void ManagedObjectContext::performAndWait(const std::function<void()>& work) {
    // Already on the queue, the work runs in place, since waiting on one's own queue would never
    // return. The changes are then left to the enclosing block or turn to post.
    if (queue_->isCurrent()) {
        work();
        return;
    }
    queue_->sync([&] {
        work();
        if (!queue_->isMainQueue()) processPendingChanges();
    });
}

void ManagedObjectContext::setUndoManager(std::shared_ptr<undo::UndoManager> undoManager) {
    // The former subscription goes before the manager is replaced, because its callback reads
    // undoManager_ and would otherwise judge one manager's event by another's state.
    undoSubscription_.reset();
    undoManager_ = std::move(undoManager);
    if (!undoManager_) return;
    undoSubscription_ = undoManager_->subscribe([this](undo::UndoManager::Event event) {
        // Changes made by undo and redo are posted while the manager still says it is undoing.
        if (event == undo::UndoManager::Event::checkpoint && (undoManager_->isUndoing() || undoManager_->isRedoing())) {
            processPendingChanges();
        }
    });
}

std::shared_ptr<ManagedObject> ManagedObjectContext::registerObject(const EntityDescription& entity, const ObjectID& id) {
    auto object = madeObject(entity, id);
    // The new object is a fault until a caller loads it or fills it in. An object already
    // registered under the same ID would be displaced, so callers look the ID up first or use a
    // new one.
    registered_[id] = object;
    return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::madeObject(const EntityDescription& entity, const ObjectID& id,
                                                                std::shared_ptr<ManagedObject> made) {
    // Adopts an object prepared by blankObject, or makes one, and ties it to this context without
    // entering it in the table.
    auto object = made ? std::move(made) : blankObject(entity);
    object->context_ = this;
    object->id_ = id;
    return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::blankObject(const EntityDescription& entity) {
    auto object = entity.makeObject();
    object->entity_ = &entity;
    // The relationship slots are sized from the entity, so they must be reset before anything
    // indexes them. The object has no context or ID yet.
    object->toOne_.reset(entity);
    object->toMany_.reset(entity);
    return object;
}

void ManagedObjectContext::unregister(ManagedObject& object) {
    // The sets hold plain pointers, and erasing the table entry may release the last reference, so
    // the sets come first. A caller that touches the object afterwards must hold a reference of
    // its own.
    inserted_.erase(&object);
    updated_.erase(&object);
    deleted_.erase(&object);
    auto it = registered_.find(object.id_);
    // Compared by address as well as ID, so that another object registered under the same ID
    // stays.
    if (it != registered_.end() && it->second.get() == &object) registered_.erase(it);
}

void ManagedObjectContext::makeUnusable(ManagedObject& object) {
    if (object.state_ == ManagedObject::State::unusable) return;
    // unregister may drop the last other reference, and context_ is still written after it.
    auto keep = object.shared_from_this();
    // Must run while the object is loaded: it walks the relationship slots, which clearLoadedState
    // empties. willTurnIntoFault likewise still sees the values.
    noteRelatedObjectsOf(object);
    object.willTurnIntoFault();
    object.clearLoadedState();
    object.state_ = ManagedObject::State::unusable;
    object.inserted_ = object.updated_ = false;
    object.didTurnIntoFault();
    unregister(object);
    object.context_ = nullptr;
}

void ManagedObjectContext::turnIntoFault(ManagedObject& object) {
    if (object.state_ != ManagedObject::State::loaded) return;
    object.willTurnIntoFault();
    // Unsaved values are dropped with the rest, so the object also leaves the updated set. Unlike
    // makeUnusable, this keeps the object registered with its context, and a later read can load
    // it again.
    object.clearLoadedState();
    object.state_ = ManagedObject::State::fault;
    object.updated_ = false;
    updated_.erase(&object);
    object.didTurnIntoFault();
}

void ManagedObjectContext::noteChange() {
    // One callback serves a whole turn: a hundred edits in a turn schedule it once. On other
    // queues nothing is scheduled.
    if (!queue_->isMainQueue() || endOfTurnScheduled_) return;
    endOfTurnScheduled_ = true;
    std::weak_ptr<ManagedObjectContext> weakSelf = weak_from_this();
    queue_->atEndOfTurn([weakSelf] {
        if (auto self = weakSelf.lock()) {
            // Cleared before the notice is posted, so that changes made by a listener schedule a
            // turn of their own instead of waiting for an unrelated edit.
            self->endOfTurnScheduled_ = false;
            self->processPendingChanges();
        }
    });
}

void ManagedObjectContext::noteRelatedObjectsOf(ManagedObject& object) {
    if (object.state_ != ManagedObject::State::loaded) return;
    const auto& relationships = object.entity().relationships();
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        const auto& r = relationships[i];
        // Without an inverse the other object keeps no relationship back to this one, so its count
        // has nothing to tell.
        if (r.inverseName.empty()) continue;
        if (r.isToMany) {
            for (const auto& weak : object.toMany_[i].targets) {
                if (auto member = weak.lock()) member->relationshipsChanged();
            }
            continue;
        }
        const auto& slot = object.toOne_[i];
        std::shared_ptr<ManagedObject> target;
        if (slot.isResolved()) {
            target = slot.target.lock();
        } else if (slot.pendingPk != 0) {
            // The key has not been looked up yet, so only the table is asked. A target that is not
            // registered has no count to move, and none is created for it.
            target = objectRegistered(ObjectID::permanent(*coordinator_->model().findEntity(r.destinationEntity), slot.pendingPk));
        }
        if (target) target->relationshipsChanged();
    }
}

void ManagedObjectContext::noteUpdated(ManagedObject& object, ChangedKeys keys) {
    // An inserted or deleted object stays in its own set, so it belongs to one kind of unsaved
    // change at a time.
    if (!object.inserted_ && !object.deleted_) {
        object.updated_ = true;
        updated_.insert(&object);
    }
    if (!object.inserted_) {
        // The map gives the object's position in two parallel lists. With two objects already
        // noted, a third gets position 2; a second change to it then adds its keys at
        // updatedKeys[2] instead of listing it twice.
        const auto [seen, isNew] = pending_.seenUpdated.try_emplace(&object, pending_.updated.size());
        if (isNew) {
            pending_.updated.push_back(object.shared_from_this());
            pending_.updatedKeys.push_back(keys);
        } else {
            pending_.updatedKeys[seen->second] |= keys;
        }
    }
    notePendingMembership(object);
    noteChange();
}

void ManagedObjectContext::notePendingMembership(ManagedObject& member) {
    // Only members with unsaved changes are noted: for the others the row in the store already
    // tells which owner they belong to.
    if (!member.inserted_ && !member.updated_) return;
    const auto& relationships = member.entity().relationships();
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        const auto& r = relationships[i];
        if (r.isToMany || r.inverseName.empty()) continue;
        const auto& slot = member.toOne_[i];
        if (slot.isResolved()) {
            // Noted under the owner's ID, not the owner, so a target whose key still waits in
            // pendingPk can be noted without creating its object.
            if (auto owner = slot.target.lock()) pendingMembership_.note(owner->id_, &member);
        } else if (slot.pendingPk != 0) {
            pendingMembership_.note(ObjectID::permanent(*coordinator_->model().findEntity(r.destinationEntity), slot.pendingPk), &member);
        }
    }
}

void ManagedObjectContext::registerUndoAction(ManagedObject& object, std::function<void(ManagedObject&)> action) {
    // An object whose saved deletion was undone has a successor: its changes apply to that.
    std::weak_ptr<ManagedObjectContext> weakSelf = weak_from_this();
    undoManager_->registerUndo<ManagedObject>(object.shared_from_this(), [weakSelf, action = std::move(action)](ManagedObject& o) {
        auto self = weakSelf.lock();
        auto successor = self ? self->successorOf(o.shared_from_this()) : nullptr;
        // With no successor the action gets the original object, which may have lost its context.
        // Each action therefore checks the context, or calls deleteObject, which does.
        action(successor ? *successor : o);
    });
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(const std::string& entityName) {
    const EntityDescription* entity = coordinator_ ? coordinator_->model().findEntity(entityName) : nullptr;
    if (!entity) return nullptr;
    auto object = registerObject(*entity, ObjectID::temporary(*entity, nextTemporaryTag_++));
    // Marked loaded at once, since no row exists that a fault could be read from. The to-many
    // slots are marked loaded below for the same reason: they start empty and must not be asked of
    // the store.
    object->state_ = ManagedObject::State::loaded;
    object->values_.reserve(entity->attributes().size());
    // Defaults are written straight into the values, without undo or change tracking; undoing the
    // insert removes the object as a whole.
    for (const auto& a : entity->attributes()) object->values_.push_back(a.defaultValue);
    object->committedValuesAreNone();
    for (auto& slot : object->toMany_) slot.loaded = true;
    object->inserted_ = true;
    inserted_.insert(object.get());
    pending_.seenInserted.insert(object.get());
    pending_.inserted.push_back(object);
    std::weak_ptr<ManagedObjectContext> weakSelf = weak_from_this();
    // Registered before awakeFromInsert, so that changes made in that hook are undone first and
    // the object is deleted last.
    registerUndo(*object, [weakSelf](ManagedObject& o) {
        if (auto self = weakSelf.lock()) (void)self->deleteObject(o.shared_from_this());
    });
    object->awakeFromInsert();
    noteChange();
    return object;
}

namespace {
// The objects a relationship of `object` reaches now (none, or one for a to-one).
std::vector<std::shared_ptr<ManagedObject>> relatedObjects(const ManagedObject& object, const RelationshipDescription& r) {
    // The result is a list of its own, so a caller can edit the relationship while going through
    // it, as deleteCascading does.
    if (r.isToMany) return object.toMany(r.name);
    auto target = object.toOne(r.name);
    if (!target) return {};
    return {std::move(target)};
}
}  // namespace

// What an object held when it was deleted: enough to bring it back once its row is gone.
struct ManagedObjectContext::DeletedState {
    // One per attribute, in the entity's order. They are complete because checkDeletable loads the
    // bytes left out whenever undo is being registered.
    std::vector<Value> values;
    // Per relationship, the objects it reached (at most one for a to-one).
    std::vector<std::vector<std::shared_ptr<ManagedObject>>> related;
};

Result<void> ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    // Null, an object of another context and one already deleted count as success and change
    // nothing.
    if (!object || object->context_ != this || object->deleted_) return {};
    std::set<const ManagedObject*> visited;
    // The whole cascade is checked before anything is edited, so a denial deep in it leaves every
    // object as it was.
    if (auto deletable = checkDeletable(*object, visited); !deletable) return deletable;
    deleteCascading(object);
    return {};
}

Result<void> ManagedObjectContext::checkDeletable(ManagedObject& object, std::set<const ManagedObject*>& visited) {
    // An object reached over two cascade paths is checked once; later visits succeed at once and
    // leave the verdict to the first.
    if (object.deleted_ || !visited.insert(&object).second) return {};
    if (!object.fire()) return storeError(StoreErrorCode::objectNotUsable, "the object's row no longer exists");
    // Undo of the deletion brings back every value, so none may stay in the row that goes.
    if (undoManager_ && undoManager_->isUndoRegistrationEnabled() && !loadEveryLeftOutValue(object)) {
        return storeError(StoreErrorCode::objectNotUsable, "the object's stored values cannot be read");
    }
    for (const auto& r : object.entity().relationships()) {
        if (r.deleteRule == DeleteRule::deny) {
            // One related object is enough to deny. If a parent cascades to ten children and one
            // of them has a deny relationship that reaches something, the parent's deletion fails
            // and all ten children stay.
            bool hasRelated = r.isToMany ? !object.toMany(r.name).empty() : object.toOne(r.name) != nullptr;
            if (hasRelated) return storeError(StoreErrorCode::deleteDenied, "delete denied by " + r.name);
        } else if (r.deleteRule == DeleteRule::cascade) {
            for (const auto& target : relatedObjects(object, r)) {
                if (auto deletable = checkDeletable(*target, visited); !deletable) return deletable;
            }
        }
    }
    return {};
}

void ManagedObjectContext::deleteCascading(const std::shared_ptr<ManagedObject>& object) {
    if (object->deleted_ || !object->fire()) return;
    noteRelatedObjectsOf(*object);
    const auto& relationships = object->entity().relationships();
    std::shared_ptr<DeletedState> state;
    if (undoManager_ && undoManager_->isUndoRegistrationEnabled()) {
        state = std::make_shared<DeletedState>();
        state->values = object->values_;
        // Recorded before the loop below, which empties the nullified relationships; read
        // afterwards they would come back with nothing in them.
        for (const auto& r : relationships) state->related.push_back(relatedObjects(*object, r));
    }
    for (const auto& r : relationships) {
        for (const auto& target : relatedObjects(*object, r)) {
            if (r.deleteRule == DeleteRule::cascade) {
                deleteCascading(target);
            } else if (r.deleteRule == DeleteRule::nullify) {
                if (r.isToMany) {
                    // Goes through the ordinary setters, so inverses follow and each unlink
                    // registers its own undo. Those come before the undo of the deletion, so
                    // undoing first brings the object back and then restores its links.
                    object->removeFromMany(r.name, target);
                } else {
                    object->setToOne(r.name, nullptr);
                }
            }
        }
    }
    object->deleted_ = true;
    object->updated_ = false;
    updated_.erase(object.get());
    // Remembered so that undo can return a never-saved object to the inserted set; otherwise it
    // would be taken for an update of a row that does not exist.
    bool wasInserted = object->inserted_;
    object->inserted_ = false;
    inserted_.erase(object.get());
    deleted_.insert(object.get());
    if (pending_.seenDeleted.insert(object.get()).second) pending_.deleted.push_back(object);
    if (state) {
        // Held, not targeted weakly: once the deletion is saved nothing else keeps the object.
        std::weak_ptr<ManagedObjectContext> weakSelf = weak_from_this();
        undoManager_->registerUndo([weakSelf, object, wasInserted, state] {
            auto self = weakSelf.lock();
            if (!self) return;
            // An object still in this context only needs its deletion mark taken back. One that
            // has left it, as after a saved deletion, is rebuilt from the recorded state as a new
            // object.
            if (object->context_ == self.get()) {
                object->inserted_ = wasInserted;
                self->undelete(object);
            } else {
                self->restoreSavedDeletion(object, *state);
            }
        });
    }
    noteChange();
}

std::shared_ptr<ManagedObject> ManagedObjectContext::successorOf(const std::shared_ptr<ManagedObject>& object) const {
    // Deleting, saving and undoing twice makes a chain: A is replaced by B, and B by C. Asked for
    // A, the loop passes A and B, which have no context, and returns C. Null means that no object
    // in the chain belongs to this context.
    for (auto candidate = object; candidate; candidate = candidate->replacement_.lock()) {
        if (candidate->context_ == this) return candidate;
    }
    return nullptr;
}

void ManagedObjectContext::link(ManagedObject& owner, std::size_t index, const std::shared_ptr<ManagedObject>& target) {
    if (owner.entity().relationships()[index].isToMany) {
        changeToManyOf(owner, index, target, true);
    } else {
        setToOneOf(owner, index, target);
    }
}

void ManagedObjectContext::restoreSavedDeletion(const std::shared_ptr<ManagedObject>& deleted, const DeletedState& state) {
    // The row is gone: a new object takes the deleted one's place. Its own undo (registered by the
    // insert) deletes it again, so redo works as for any insert.
    auto restored = insertNewObject(deleted->entity().name());
    if (!restored) return;
    // Written after the insert has run awakeFromInsert, so the recorded values win over the
    // defaults and over whatever that hook set. The committed values stay none, and a save sees
    // the object as new.
    restored->values_ = state.values;
    restored->valuesChanged();
    deleted->replacement_ = restored;
    // The links are part of the insert: deleting the object again (redo) undoes them by its
    // delete rules, and records them for the next undo. Registered apart, redo would unlink the
    // object before deleting it, and that deletion would record it without its relationships.
    const bool registering = undoManager_ && undoManager_->isUndoRegistrationEnabled();
    if (registering) undoManager_->disableUndoRegistration();
    for (std::size_t i = 0; i < state.related.size(); ++i) {
        for (const auto& former : state.related[i]) {
            if (auto target = successorOf(former); target && !target->deleted_) {
                link(*restored, i, target);
            } else {
                // The other end has not been brought back yet. If A and B were linked and both
                // deletions were saved, restoring B finds no successor for A, so the link waits
                // under A's address until A is restored.
                pendingLinks_.emplace(former.get(), PendingLink{restored, i, former});
            }
        }
    }
    auto [first, last] = pendingLinks_.equal_range(deleted.get());
    std::vector<PendingLink> waiting;
    // Taken out of the table before use, so each waiting link is applied once. The other side may
    // have recorded the same link; setting it again finds the target in place and changes nothing.
    for (auto it = first; it != last; ++it) waiting.push_back(std::move(it->second));
    pendingLinks_.erase(first, last);
    for (const auto& pending : waiting) {
        auto owner = pending.owner.lock();
        if (owner && owner->context_ == this) link(*owner, pending.index, restored);
    }
    if (registering) undoManager_->enableUndoRegistration();
}

void ManagedObjectContext::undelete(const std::shared_ptr<ManagedObject>& object) {
    if (!object->deleted_) return;
    object->deleted_ = false;
    noteRelatedObjectsOf(*object);
    deleted_.erase(object.get());
    // The caller has set inserted_ to what it was before the deletion, and that decides which set
    // takes the object back.
    if (object->inserted_) {
        inserted_.insert(object.get());
        if (pending_.seenInserted.insert(object.get()).second) pending_.inserted.push_back(object);
        notePendingMembership(*object);
    } else {
        // Every key is named, since listeners that dropped the object must read all of it again.
        noteUpdated(*object, ChangedKeys::all());
    }
    std::weak_ptr<ManagedObjectContext> weakSelf = weak_from_this();
    // Run during undo, this becomes the redo step, which deletes the object again.
    registerUndo(*object, [weakSelf](ManagedObject& o) {
        if (auto self = weakSelf.lock()) (void)self->deleteObject(o.shared_from_this());
    });
    noteChange();
}

void ManagedObjectContext::setValueOf(ManagedObject& object, std::size_t index, Value value) {
    // The value replaced is compared with, kept as the committed one and kept for undo.
    if (object.isLeftOut(index) && !loadLeftOutValue(object, index)) return;
    // The types are compared first, so a value of another type counts as a change whatever
    // compareValues would say. An equal value returns early, with no undo step and no unsaved
    // change.
    if (object.values_[index].index() == value.index() && compareValues(object.values_[index], value) == 0) return;
    // Must precede the exchange below: the first change after a load or save is the last moment
    // the committed values can still be copied from values_.
    object.keepCommittedValuesBeforeChange();
    Value& current = object.values_[index];
    // The new value is stored inside the capture itself, which moves the old one out without a
    // copy. Changing 3 to 5 leaves 5 in the object and 3 in the undo step; undoing calls
    // setValueOf with 3, which in turn records 5 for redo.
    registerUndo(object, [index, old = std::exchange(current, std::move(value))](ManagedObject& o) {
        if (o.context_ && o.fire()) o.context_->setValueOf(o, index, old);
    });
    noteUpdated(object, ChangedKeys::attribute(index));
    object.storedValueChanged(index);
}

void ManagedObjectContext::setToOneOf(ManagedObject& object, std::size_t index, const std::shared_ptr<ManagedObject>& target) {
    auto old = object.resolvedToOne(index);
    if (old == target) return;
    const auto& r = object.entity().relationships()[index];
    object.primitiveSetToOne(index, target);
    // Held weakly, so an undo step does not keep the former target alive. If it is gone by then,
    // undo sets the relationship to none.
    std::weak_ptr<ManagedObject> weakOld = old;
    // Only this side is registered. Undo comes through setToOneOf again, which updates the inverse
    // of both targets, so separate steps for them would apply the change twice.
    registerUndo(object, [index, weakOld](ManagedObject& o) {
        if (!o.context_ || !o.fire()) return;
        auto old = weakOld.lock();
        o.context_->setToOneOf(o, index, old ? o.context_->successorOf(old) : nullptr);
    });
    noteUpdated(object, ChangedKeys::relationship(object.entity(), index));
    if (r.inverseName.empty()) return;
    // The model must name an existing destination entity and inverse here; neither lookup is
    // checked.
    const auto& destination = *coordinator_->model().findEntity(r.destinationEntity);
    auto inverseIndex = static_cast<std::size_t>(destination.relationshipIndex(r.inverseName));
    const auto& inverse = destination.relationships()[inverseIndex];
    // Moving an employee from department D1 to D2 removes it from D1's list here and adds it to
    // D2's below, each only if that list is loaded. All three objects are noted as updated. A
    // target whose row is gone is skipped.
    if (old && old->fire()) {
        old->relationshipsChanged();
        if (inverse.isToMany) {
            if (old->toMany_[inverseIndex].loaded) old->primitiveRemoveFromMany(inverseIndex, &object);
        } else {
            old->primitiveSetToOne(inverseIndex, nullptr);
        }
        noteUpdated(*old, ChangedKeys::relationship(destination, inverseIndex));
    }
    if (target && target->fire()) {
        target->relationshipsChanged();
        if (inverse.isToMany) {
            // An unloaded to-many is read from the store later, with this change applied then.
            if (target->toMany_[inverseIndex].loaded) target->primitiveAddToMany(inverseIndex, object.shared_from_this());
        } else {
            // In a one-to-one relationship the new target may already have a partner. That
            // partner's side is cleared first, or two objects would claim the same target.
            if (auto previous = target->resolvedToOne(inverseIndex); previous && previous.get() != &object) {
                previous->primitiveSetToOne(index, nullptr);
                noteUpdated(*previous, ChangedKeys::relationship(object.entity(), index));
            }
            target->primitiveSetToOne(inverseIndex, object.shared_from_this());
        }
        noteUpdated(*target, ChangedKeys::relationship(destination, inverseIndex));
    }
}

void ManagedObjectContext::changeToManyOf(ManagedObject& object, std::size_t index, const std::shared_ptr<ManagedObject>& target,
                                          bool add) {
    const auto& r = object.entity().relationships()[index];
    if (!r.inverseName.empty()) {
        // The to-one side holds the link; changing it keeps both sides and the undo in step.
        if (!target->fire()) return;
        if (add) {
            target->setToOne(r.inverseName, object.shared_from_this());
        } else if (target->toOne(r.inverseName).get() == &object) {
            target->setToOne(r.inverseName, nullptr);
        }
        return;
    }
    // Without an inverse this list is the only record of the link, so it has to be read before it
    // can be compared or edited.
    if (!object.toMany_[index].loaded) loadToMany(object, index);
    // A deleted or unusable target counts as absent even while the list still contains it.
    const bool present =
        object.toMany_[index].targets.contains(target) && target->state_ != ManagedObject::State::unusable && !target->deleted_;
    if (present == add) return;
    if (add) {
        object.primitiveAddToMany(index, target);
    } else {
        object.primitiveRemoveFromMany(index, target.get());
    }
    // Tells mergeChanges to keep this list: reading it again from the store would lose the unsaved
    // edit.
    object.toMany_[index].changed = true;
    std::weak_ptr<ManagedObject> weakTarget = target;
    registerUndo(object, [index, weakTarget, add](ManagedObject& o) {
        auto t = weakTarget.lock();
        if (!t || !o.context_ || !o.fire()) return;
        if (auto current = o.context_->successorOf(t)) o.context_->changeToManyOf(o, index, current, !add);
    });
    noteUpdated(object, ChangedKeys::relationship(object.entity(), index));
}

std::shared_ptr<ManagedObject> ManagedObjectContext::objectRegistered(const ObjectID& id) const {
    auto it = registered_.find(id);
    return it == registered_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<ManagedObject>> ManagedObjectContext::existingObject(const ObjectID& id) {
    if (!id.isValid()) return storeError(StoreErrorCode::objectNotUsable, "no object identity");
    std::shared_ptr<ManagedObject> object = objectRegistered(id);
    if (!object) {
        // A temporary ID has no row, so an unregistered one cannot be found anywhere. A permanent
        // one gets an object first, and fire() below then settles whether its row exists.
        if (id.isTemporary()) return storeError(StoreErrorCode::objectNotUsable, "unknown object " + id.description());
        object = objectForPk(*id.entity(), id.pk());
    }
    if (!object->fire()) return storeError(StoreErrorCode::objectNotUsable, "no row for " + id.description());
    return object;
}

namespace {
std::vector<std::shared_ptr<ManagedObject>> collect(const ChangedObjects& objects) {
    std::vector<std::shared_ptr<ManagedObject>> out;
    out.reserve(objects.size());
    // The plain pointers are still valid here because unregister takes an object out of these sets
    // before the table lets go of it.
    for (auto* o : objects) out.push_back(o->shared_from_this());
    return out;
}
}  // namespace

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::insertedObjects() const { return collect(inserted_); }
std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::updatedObjects() const { return collect(updated_); }
std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::deletedObjects() const { return collect(deleted_); }

void ManagedObjectContext::processPendingChanges() {
    // A listener may edit objects or run blocks that end up here again. The nested call returns,
    // and its changes wait in pending_ for the next round.
    if (processing_ || pending_.empty()) return;
    processing_ = true;
    PendingChanges changes = std::move(pending_);
    // Replaced before the listeners run, so their own changes are collected in a fresh set and not
    // in the notice being posted.
    pending_ = PendingChanges();
    ObjectsDidChange notice;
    notice.context = this;
    notice.inserted = std::move(changes.inserted);
    for (std::size_t position = 0; position < changes.updated.size(); ++position) {
        auto& o = changes.updated[position];
        // An object updated and then deleted in the same round is reported as deleted only;
        // likewise an inserted one is not also reported as updated. Objects and keys are skipped
        // together, so the notice's two lists stay parallel.
        if (changes.seenInserted.count(o.get()) || changes.seenDeleted.count(o.get())) continue;
        notice.updated.push_back(std::move(o));
        notice.updatedKeys.push_back(changes.updatedKeys[position]);
    }
    notice.deleted = std::move(changes.deleted);
    notice.refreshed = std::move(changes.refreshed);
    notice.invalidatedAll = changes.invalidatedAll;
    // Copied because a listener may subscribe another while the loop runs. A listener whose
    // subscription has ended no longer locks and is passed over.
    auto listeners = changeListeners_;
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock()) (*listener)(notice);
    }
    processing_ = false;
}

void ManagedObjectContext::refreshAllObjects() {
    std::vector<std::shared_ptr<ManagedObject>> objects;
    for (auto& [id, object] : registered_) {
        // Objects with unsaved changes are left alone. The rest are gathered first, so that
        // refreshing them cannot disturb the walk through the table.
        if (!object->hasChanges()) objects.push_back(object);
    }
    for (auto& object : objects) refresh(object, false);
}

void ManagedObjectContext::reset() {
    // Undo steps refer to objects that are about to become unusable, so they go first.
    if (undoManager_) undoManager_->removeAllActions();
    // A copy, because makeUnusable erases each object from the table being walked.
    auto objects = registered_;
    for (auto& [id, object] : objects) makeUnusable(*object);
    registered_.clear();
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    pendingMembership_.clear();
    pendingLinks_.clear();
    // Whatever was still waiting concerns objects that are now gone, so listeners get a single
    // notice that everything is invalid.
    pending_ = PendingChanges();
    pending_.invalidatedAll = true;
    processPendingChanges();
}

void ManagedObjectContext::forgetSavedObjects(const std::vector<std::shared_ptr<ManagedObject>>& objects) {
    // With an undo manager, registered steps may still need these objects, so nothing is
    // forgotten.
    if (undoManager_) return;
    for (const auto& object : objects) {
        // Only what the store can give back is let go: unsaved changes would be lost, and a
        // temporary ID has no row. Unlike makeUnusable, no fault hooks are called.
        if (!object || object->context_ != this || object->hasChanges() || object->id_.isTemporary()) continue;
        noteRelatedObjectsOf(*object);
        object->clearLoadedState();
        object->state_ = ManagedObject::State::unusable;
        unregister(*object);
        object->context_ = nullptr;
    }
}

ManagedObjectContext::Subscription ManagedObjectContext::onObjectsDidChange(ObjectsDidChangeListener listener) {
    auto shared = std::make_shared<ObjectsDidChangeListener>(std::move(listener));
    // The context's list refers to the listener weakly and the returned subscription keeps it
    // alive, so dropping the subscription ends the calls. onDidSave works the same way.
    changeListeners_.push_back(shared);
    return Subscription(shared);
}

ManagedObjectContext::Subscription ManagedObjectContext::onDidSave(DidSaveListener listener) {
    auto shared = std::make_shared<DidSaveListener>(std::move(listener));
    saveListeners_.push_back(shared);
    return Subscription(shared);
}

void ManagedObjectContext::postDidSave(const DidSaveNotice& notice) {
    auto listeners = saveListeners_;
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock()) (*listener)(notice);
    }
    // The context's own listeners hear of the save before the coordinator is told. The context
    // passes itself along as the source.
    if (coordinator_) coordinator_->postDidSave(this, notice);
}

void ManagedObjectContext::receiveDidSave(const DidSaveNotice& notice) {
    if (!mergesAutomatically_) return;
    std::weak_ptr<ManagedObjectContext> weakSelf = weak_from_this();
    // Merged later on this context's own queue, so the closure carries a copy of the notice and
    // holds the context only weakly.
    queue_->async([weakSelf, notice] {
        if (auto self = weakSelf.lock()) {
            self->mergeChanges(notice);
            if (!self->queue_->isMainQueue()) self->processPendingChanges();
        }
    });
}

void ManagedObjectContext::mergeChanges(const DidSaveNotice& notice) {
    for (const auto& id : notice.deleted) {
        auto object = objectRegistered(id);
        if (!object) continue;
        // Listed before it is made unusable; the list also keeps the object alive until listeners
        // have been told. Unsaved changes of a deleted object are lost.
        if (pending_.seenDeleted.insert(object.get()).second) pending_.deleted.push_back(object);
        makeUnusable(*object);
    }
    // The loaded objects the save updated take their rows in a batch at a time, not one query each.
    std::vector<std::shared_ptr<ManagedObject>> updated;
    for (const auto& id : notice.updated) {
        auto object = objectRegistered(id);
        // Faults are skipped: they hold no values that could be out of date.
        if (object && object->state_ == ManagedObject::State::loaded) updated.push_back(std::move(object));
    }
    refresh(updated, true);
    for (const auto& object : updated) {
        const auto named = notice.changedKeys.find(object->id_);
        // A save that does not name the changed keys of an object is taken to have changed all of
        // them.
        const auto keys = named == notice.changedKeys.end() ? ChangedKeys::all() : ChangedKeys::named(object->entity(), named->second);
        // Noted here and not through noteUpdated, which would mark the object as having unsaved
        // changes although its new values came from the store.
        const auto [seen, isNew] = pending_.seenUpdated.try_emplace(object.get(), pending_.updated.size());
        if (isNew) {
            pending_.updated.push_back(object);
            pending_.updatedKeys.push_back(keys);
        } else {
            pending_.updatedKeys[seen->second] |= keys;
        }
    }
    for (const auto& id : notice.inserted) {
        if (objectRegistered(id)) continue;
        auto object = objectForPk(*id.entity(), id.pk());
        if (pending_.seenInserted.insert(object.get()).second) pending_.inserted.push_back(object);
    }
    // Loaded to-manys may have gained or lost members: read them again when next asked.
    for (auto& [id, object] : registered_) {
        // Every registered object is visited, since a row changed elsewhere can join or leave the
        // list of an owner the notice does not name. Lists with unsaved edits are kept, and so are
        // those of inserted objects, which have no row to read from.
        for (auto& slot : object->toMany_) {
            if (slot.changed || object->inserted_ || !slot.loaded) continue;
            slot.loaded = false;
            object->relationshipsChanged();
        }
    }
    noteChange();
}

}  // namespace quorin::objectstore
