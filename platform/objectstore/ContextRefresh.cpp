// Refreshing: objects read again from the store, one at a time or a batch of rows at a time.

#include <algorithm>
#include <unordered_map>

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/SqlCompiler.h"
#include "platform/objectstore/SqlConnection.h"

namespace quorin::objectstore {

struct ManagedObjectContext::LocalEdits {
    std::map<std::string, Value> changed;
    std::vector<std::pair<std::size_t, Value>> changedAttributes;
    decltype(ManagedObject::toOne_) toOne;
    decltype(ManagedObject::toMany_) toMany;
    decltype(ManagedObject::transients_) transients;
};

void ManagedObjectContext::refresh(const std::shared_ptr<ManagedObject>& object, bool mergeChanges) {
    if (!object || object->context_ != this || object->inserted_) return;
    if (!mergeChanges) {
        if (object->deleted_) {
            object->deleted_ = false;
            deleted_.erase(object.get());
            noteRelatedObjectsOf(*object);
        }
        turnIntoFault(*object);
    } else if (object->state_ == ManagedObject::State::loaded) {
        auto edits = takeLocalEdits(*object);
        if (!fulfillFault(*object)) return;
        restoreLocalEdits(*object, edits);
    }
    noteRefreshed(object);
}

void ManagedObjectContext::refresh(const std::vector<std::shared_ptr<ManagedObject>>& objects, bool mergeChanges) {
    std::unordered_map<const ManagedObject*, bool> wasRead;
    if (mergeChanges && coordinator_) {
        // By entity, in the order the entities first come.
        std::vector<std::pair<const EntityDescription*, std::vector<ManagedObject*>>> byEntity;
        for (const auto& object : objects) {
            if (!object || object->context_ != this || object->inserted_ || object->state_ != ManagedObject::State::loaded ||
                object->id_.isTemporary() || !wasRead.emplace(object.get(), false).second) {
                continue;
            }
            const EntityDescription* entity = &object->entity();
            auto group = std::find_if(byEntity.begin(), byEntity.end(), [entity](const auto& g) { return g.first == entity; });
            if (group == byEntity.end()) group = byEntity.insert(byEntity.end(), {entity, {}});
            group->second.push_back(object.get());
        }
        for (const auto& [entity, members] : byEntity) reloadKeepingChanges(*entity, members, wasRead);
    }
    // Told of in the order given, as one refresh after another tells of them.
    for (const auto& object : objects) {
        auto read = wasRead.find(object.get());
        if (read == wasRead.end()) {
            refresh(object, mergeChanges);
        } else if (read->second) {
            noteRefreshed(object);
        }
    }
}

void ManagedObjectContext::reloadKeepingChanges(const EntityDescription& entity, const std::vector<ManagedObject*>& objects,
                                                std::unordered_map<const ManagedObject*, bool>& wasRead) {
    std::vector<LocalEdits> edits;
    std::vector<std::int64_t> keys;
    std::vector<std::shared_ptr<ManagedObject>> awoken;
    for (std::size_t start = 0; start < objects.size(); start += kKeysPerStatement) {
        const std::size_t end = std::min(objects.size(), start + kKeysPerStatement);
        edits.clear();
        keys.clear();
        awoken.clear();
        for (std::size_t i = start; i < end; ++i) {
            edits.push_back(takeLocalEdits(*objects[i]));
            keys.push_back(objects[i]->id_.pk());
        }
        // Each row is loaded into its object as it comes (the objects are faults now); the objects
        // wake and take their changes back once the store is let go, as after a single load. The
        // rows are read whole: the objects still hold their values, which are compared with them.
        const auto read = readRowsWhereKeyIn(entity, "pk", keys, RowColumns::whole, awoken, [](const std::shared_ptr<ManagedObject>&, Statement&) {});
        for (std::size_t i = start; i < end; ++i) {
            ManagedObject& object = *objects[i];
            if (object.state_ != ManagedObject::State::loaded) {
                // A row that is gone leaves the object unusable; a store that cannot be read leaves it a fault.
                if (read) makeUnusable(object);
                continue;
            }
            object.awakeFromFetch();
            restoreLocalEdits(object, edits[i - start]);
            wasRead[&object] = true;
        }
    }
}

ManagedObjectContext::LocalEdits ManagedObjectContext::takeLocalEdits(ManagedObject& object) {
    LocalEdits edits{object.changedValues(), {}, object.toOne_, object.toMany_, object.transients_};
    for (const auto& [key, value] : edits.changed) {
        int i = object.entity().attributeIndex(key);
        if (i >= 0) edits.changedAttributes.emplace_back(static_cast<std::size_t>(i), value);
    }
    object.state_ = ManagedObject::State::fault;
    return edits;
}

void ManagedObjectContext::restoreLocalEdits(ManagedObject& object, LocalEdits& edits) {
    for (const auto& [i, value] : edits.changedAttributes) {
        // The unsaved value stays over the one just loaded.
        if (object.values_[i] == value) continue;
        object.keepCommittedValuesBeforeChange();
        object.values_[i] = value;
        object.storedValueChanged(i);
    }
    // Keep the local relationship edits: only attribute values are reloaded under them.
    const auto& relationships = object.entity().relationships();
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        if (relationships[i].isToMany) {
            if (edits.toMany[i].changed) object.toMany_[i] = edits.toMany[i];
        } else if (edits.changed.count(relationships[i].name)) {
            object.toOne_[i].target = edits.toOne[i].target;
            object.toOne_[i].pendingPk = edits.toOne[i].pendingPk;
        }
    }
    object.transients_ = std::move(edits.transients);
    if (!edits.changed.empty()) {
        object.updated_ = true;
        updated_.insert(&object);
        notePendingMembership(object);
    }
}

void ManagedObjectContext::noteRefreshed(const std::shared_ptr<ManagedObject>& object) {
    if (pending_.seenRefreshed.insert(object.get()).second) pending_.refreshed.push_back(object);
    noteChange();
}

}  // namespace quorin::objectstore
