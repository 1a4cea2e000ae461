// Taking in parts of a key range whose rows were decoded off the context's queue.

#include "platform/objectstore/DecodedRows.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin::objectstore {

void ManagedObjectContext::loadDecodedRow(ManagedObject& object, DecodedRows& rows, std::size_t index) {
    auto& row = rows.rows[index];
    object.version_ = row.version;
    object.valuesAreCommitted();
    object.values_ = std::move(row.values);
    object.leftOut_ = row.leftOut;
    const std::int64_t* toOneKeys = rows.toOneKeys.data() + index * object.entity().toOneCount();
    finishLoad(object, [&](std::size_t relationshipIndex) { return toOneKeys[object.entity().relationshipSlot(relationshipIndex)]; });
}

void ManagedObjectContext::makeObjectsForRows(const EntityDescription& entity, DecodedRows& rows) {
    rows.objects.resize(rows.size());
    for (auto& object : rows.objects) {
        if (!object) object = blankObject(entity);
    }
}

std::optional<ManagedObjectContext::StoredKeyRangePart> ManagedObjectContext::takeInKeyRangePart(DecodedKeyRangePart& part) {
    if (!coordinator_ || !part.membersRead || !coordinator_->storeIsStill(part.storeVersion)) return std::nullopt;
    const EntityDescription& entity = *part.entity;
    const std::size_t index = part.relationshipIndex;
    const auto& relationship = entity.relationships()[index];
    const EntityDescription& destination = *coordinator_->model().findEntity(relationship.destinationEntity);
    // Unsaved changes of either entity decide which rows a read here keeps and how members join
    // their owners; they are rare while a store is read, so such a part is simply read here.
    for (const auto* changed : {&inserted_, &updated_, &deleted_}) {
        if (changed->hasMemberOf(entity) || changed->hasMemberOf(destination)) return std::nullopt;
    }
    // An owner loaded here keeps what it holds, its members too, which a read here tells apart.
    for (const auto& row : part.owners.rows) {
        auto registered = registered_.find(ObjectID::permanent(entity, row.pk));
        if (registered != registered_.end() && registered->second->state_ != ManagedObject::State::fault) return std::nullopt;
    }

    // From here on as fetchStoredInKeyRange and its prefetch make the objects of the rows they read.
    StoredKeyRangePart taken;
    taken.lastKeyRead = part.lastKeyRead;
    std::vector<std::shared_ptr<ManagedObject>> awoken;
    awoken.reserve(part.owners.size());
    for (std::size_t r = 0; r < part.owners.size(); ++r) {
        auto object = objectForPk(entity, part.owners.rows[r].pk, part.owners.takeObject(r));
        loadDecodedRow(*object, part.owners, r);
        awoken.push_back(object);
        taken.objects.push_back(std::move(object));
    }
    for (auto& object : awoken) object->awakeFromFetch();
    awoken.clear();
    if (taken.objects.empty()) return taken;

    std::vector<ManagedObject*> owners;
    for (auto& o : taken.objects) {
        if (o->state_ == ManagedObject::State::loaded && !o->toMany_[index].loaded) owners.push_back(o.get());
    }
    const ToManyFill fill(owners, index);
    auto addMember = [&fill](const std::shared_ptr<ManagedObject>& member, std::int64_t ownerPk) { fill.addMember(member, ownerPk); };
    std::vector<std::pair<std::shared_ptr<ManagedObject>, std::int64_t>> members;
    std::size_t batchStart = 0;
    for (const std::size_t batchEnd : part.batchEnds) {
        members.clear();
        const std::size_t firstAwoken = awoken.size();
        for (std::size_t m = batchStart; m < batchEnd; ++m) {
            // A member of an owner that is none here is not read here either.
            if (!fill.hasOwner(part.ownerOfMember[m])) continue;
            auto member = objectForPk(destination, part.members.rows[m].pk, part.members.takeObject(m));
            if (member->state_ == ManagedObject::State::fault) {
                loadDecodedRow(*member, part.members, m);
                awoken.push_back(member);
            }
            members.emplace_back(std::move(member), part.ownerOfMember[m]);
        }
        handOverInKeyOrder(members, awoken, firstAwoken, addMember);
        batchStart = batchEnd;
    }
    if (hasChanges()) overlayPendingMembers(owners, index);
    for (auto& member : awoken) member->awakeFromFetch();
    return taken;
}

}  // namespace quorin::objectstore
