// Reading: faults, to-many loads, fetch requests and prefetching.

#include <algorithm>
#include <limits>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/MembersInKeyRun.h"
#include "platform/objectstore/SqlCompiler.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSchema.h"
#include "platform/objectstore/StoredRowReading.h"

namespace quorin::objectstore {

namespace {

// The entity `name` of the model of `coordinator`'s store, or why there is none to read.
Result<const EntityDescription*> storedEntity(const std::shared_ptr<PersistentStoreCoordinator>& coordinator, const std::string& name) {
    if (!coordinator) return storeError(StoreErrorCode::storeClosed, "the context has no store");
    const EntityDescription* entity = coordinator->model().findEntity(name);
    if (!entity) return storeError(StoreErrorCode::invalidKeyPath, "no entity named \"" + name + "\"");
    return entity;
}

// Appends the keys `stmt` reads in its first column, as permanent identities of `entity`.
Result<void> appendStoredKeys(Statement& stmt, const EntityDescription& entity, std::vector<ObjectID>& ids) {
    for (;;) {
        auto row = stmt.step();
        if (!row) return row.error();
        if (!*row) return {};
        ids.push_back(ObjectID::permanent(entity, stmt.columnInt(0)));
    }
}

int compareForSort(const ManagedObject& a, const ManagedObject& b, const std::vector<SortDescriptor>& sorts) {
    for (const auto& sort : sorts) {
        int c = compareValues(a.value(sort.key), b.value(sort.key));
        if (c != 0) return sort.ascending ? c : -c;
    }
    const ObjectID& x = a.objectID();
    const ObjectID& y = b.objectID();
    if (x.isTemporary() != y.isTemporary()) return x.isTemporary() ? 1 : -1;
    if (x.isTemporary()) return x.temporaryTag() < y.temporaryTag() ? -1 : (x.temporaryTag() > y.temporaryTag() ? 1 : 0);
    return x.pk() < y.pk() ? -1 : (x.pk() > y.pk() ? 1 : 0);
}

// Whether bytes a fault load left out (`leftOut`: their fingerprint, or none) may differ from
// those its row holds now (`stored`): never within one version of the row; by their fingerprint
// where the model keeps one, which is all that state derived from bytes left out can rest on.
bool leftOutValueMayDiffer(const AttributeDescription& attribute, const Value& leftOut, const Value& stored, bool sameVersion) {
    if (sameVersion) return false;
    const auto* bytes = std::get_if<Bytes>(&stored);
    if (!attribute.fingerprint || !bytes) return true;
    return static_cast<std::uint64_t>(std::get<std::int64_t>(leftOut)) != attribute.fingerprint(*bytes);
}

}  // namespace

void ManagedObjectContext::loadRow(ManagedObject& object, Statement& row, bool overwriteChanges, RowColumns columns) {
    if (object.state_ == ManagedObject::State::loaded && !overwriteChanges) return;
    const auto& entity = object.entity();
    const std::int64_t version = row.columnInt(1);
    const bool sameVersion = object.version_ == version;
    object.version_ = version;
    const auto& attributes = entity.attributes();
    object.valuesAreCommitted();
    // A refreshed or refetched object still holds its values; a fault holds none.
    const bool hadValues = object.values_.size() == attributes.size();
    std::vector<std::size_t> changed;
    if (hadValues) {
        // Held values are compared with the row's, so the row is taken whole, bytes left out
        // before included.
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            Value loaded = row.column(2 + static_cast<int>(i), attributes[i].type);
            const bool differs = object.isLeftOut(i) ? leftOutValueMayDiffer(attributes[i], object.values_[i], loaded, sameVersion)
                                                     : object.values_[i] != loaded;
            if (differs) changed.push_back(i);
            object.values_[i] = std::move(loaded);
        }
        object.leftOut_ = 0;
    } else {
        // Each value is made in its place, over none.
        object.values_.clear();
        object.values_.resize(attributes.size());
        object.leftOut_ = readFaultValues(entity, row, columns, object.values_);
    }
    finishLoad(object, [&](std::size_t index) { return row.columnInt(foreignKeyColumnIndex(entity, index)); });
    for (std::size_t i : changed) object.storedValueDidChange(attributes[i].name);
}

std::shared_ptr<ManagedObject> ManagedObjectContext::objectForPk(const EntityDescription& entity, std::int64_t pk,
                                                                 std::shared_ptr<ManagedObject> made) {
    const ObjectID id = ObjectID::permanent(entity, pk);
    // One lookup of the identity map for a new object as for a known one: a fetch of a large store
    // makes most of its objects here.
    auto [entry, added] = registered_.try_emplace(id);
    if (added) entry->second = madeObject(entity, id, std::move(made));
    return entry->second;
}

Result<void> ManagedObjectContext::readStore(const std::function<Result<void>(SqlConnection&)>& work) {
    if (queue_->isMainQueue()) return coordinator_->withReadConnection(work);
    return coordinator_->withConnection(work);
}

bool ManagedObjectContext::fulfillFault(ManagedObject& object) {
    if (object.state_ == ManagedObject::State::loaded) return true;
    if (object.state_ == ManagedObject::State::unusable || object.id_.isTemporary() || !coordinator_) return false;
    bool found = false;
    const auto& entity = object.entity();
    auto read = readStore([&](SqlConnection& connection) -> Result<void> {
        auto stmt = connection.prepare("SELECT " + selectColumns(entity, coordinator_->storedFingerprints(entity)) + " FROM " +
                                       quoted(entity.name()) + " WHERE pk = ?");
        if (!stmt) return stmt.error();
        (*stmt)->bind(1, object.id_.pk());
        auto row = (*stmt)->step();
        if (!row) return row.error();
        if (*row) {
            found = true;
            loadRow(object, **stmt, true, RowColumns::whole);
        }
        (*stmt)->reset();
        return {};
    });
    if (!read) return false;  // the store cannot be read now: the object stays a fault
    if (!found) {
        makeUnusable(object);
        return false;
    }
    object.awakeFromFetch();
    return true;
}

bool ManagedObjectContext::loadLeftOutValue(ManagedObject& object, std::size_t index) {
    const auto& entity = object.entity();
    const auto& attribute = entity.attributes()[index];
    // A walk over fetched objects reads the bytes of one after another, mostly in key order, up or
    // down (a group's copies were saved together): the bytes of the objects with the nearest keys
    // on either side come in the same query, so a walk costs a query per half batch whichever way
    // it goes, and a single read loads a bounded few more. At most half a batch of rows lie below
    // the key, so the object's own row is always among those read.
    auto read = readStore([&](SqlConnection& connection) -> Result<void> {
        auto stmt = connection.prepare("SELECT pk, _version, " + quoted(attribute.name) + " FROM " + quoted(entity.name()) +
                                       " WHERE pk >= ? ORDER BY pk LIMIT ?");
        if (!stmt) return stmt.error();
        const auto half = static_cast<std::int64_t>(kKeysPerStatement / 2);
        (*stmt)->bind(1, std::max<std::int64_t>(object.id_.pk() - half, 0));
        (*stmt)->bind(2, static_cast<std::int64_t>(kKeysPerStatement));
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return row.error();
            if (!*row) return {};
            auto registered = registered_.find(ObjectID::permanent(entity, (*stmt)->columnInt(0)));
            if (registered == registered_.end()) continue;
            ManagedObject& neighbour = *registered->second;
            // Only bytes of the very version of the row the object read: never a newer one under
            // older values.
            if (neighbour.state_ != ManagedObject::State::loaded || !neighbour.isLeftOut(index) ||
                neighbour.version_ != (*stmt)->columnInt(1)) {
                continue;
            }
            neighbour.markLoaded(index);
            neighbour.values_[index] = (*stmt)->column(2, attribute.type);
            if (neighbour.hasCommittedSnapshot()) neighbour.committedValues_[index] = neighbour.values_[index];
        }
    });
    if (!read) return false;  // the store cannot be read now: the bytes stay left out
    if (!object.isLeftOut(index)) return true;
    // Another save changed or deleted the row since the object read it: the bytes it read then
    // are gone, so the object takes the row as a merge of that save would.
    refresh(object.shared_from_this(), true);
    return object.state_ == ManagedObject::State::loaded && !object.isLeftOut(index);
}

bool ManagedObjectContext::loadEveryLeftOutValue(ManagedObject& object) {
    for (std::size_t i = 0; object.leftOut_ != 0 && i < object.entity().attributes().size(); ++i) {
        if (object.isLeftOut(i) && !loadLeftOutValue(object, i)) return false;
    }
    return true;
}

void ManagedObjectContext::overlayPendingMembers(const std::vector<ManagedObject*>& owners, std::size_t index) {
    // Unsaved changes of the members' to-one keys win over the rows just read. Only the changed
    // objects noted with an owner can have moved into its members: O(members + their changes).
    if (owners.empty()) return;
    const auto& r = owners.front()->entity().relationships()[index];
    const EntityDescription& destination = *coordinator_->model().findEntity(r.destinationEntity);
    auto inverseIndex = static_cast<std::size_t>(destination.relationshipIndex(r.inverseName));
    for (auto* owner : owners) {
        owner->relationshipsChanged();
        owner->toMany_[index].targets.removeIf([&](const std::weak_ptr<ManagedObject>& weak) {
            auto member = weak.lock();
            return !member || member->deleted_ || member->resolvedToOne(inverseIndex).get() != owner;
        });
        const auto candidates = pendingMembership_.candidatesOf(owner->id_);
        for (const auto* changed : {&inserted_, &updated_}) {
            for (auto* candidate : candidates) {
                // Membership first: a stale entry's address may no longer hold an object.
                if (!changed->contains(candidate) || &candidate->entity() != &destination) continue;
                if (candidate->resolvedToOne(inverseIndex).get() == owner) owner->primitiveAddToMany(index, candidate->shared_from_this());
            }
        }
    }
}

void ManagedObjectContext::loadToMany(ManagedObject& object, std::size_t index) {
    auto& slot = object.toMany_[index];
    slot.loaded = true;
    slot.targets.clear();
    object.relationshipsChanged();
    const auto& r = object.entity().relationships()[index];
    const EntityDescription& destination = *coordinator_->model().findEntity(r.destinationEntity);
    std::vector<std::shared_ptr<ManagedObject>> awoken;
    if (!object.id_.isTemporary()) {
        (void)readStore([&](SqlConnection& connection) -> Result<void> {
            const auto columns = selectColumns(destination, coordinator_->storedFingerprints(destination), RowColumns::forFaults);
            std::string sql;
            if (usesJoinTable(r)) {
                sql = "SELECT " + columns + " FROM " + quoted(destination.name()) + " WHERE pk IN (SELECT target FROM " +
                      quoted(joinTableName(object.entity(), r)) + " WHERE owner = ?) ORDER BY pk";
            } else {
                sql = "SELECT " + columns + " FROM " + quoted(destination.name()) + " WHERE " +
                      quoted(foreignKeyColumn(*destination.relationship(r.inverseName))) + " = ? ORDER BY pk";
            }
            auto stmt = connection.prepare(sql);
            if (!stmt) return stmt.error();
            (*stmt)->bind(1, object.id_.pk());
            for (;;) {
                auto row = (*stmt)->step();
                if (!row) return row.error();
                if (!*row) break;
                slot.targets.add(materialise(destination, **stmt, RowColumns::forFaults, awoken));
            }
            return {};
        });
    }
    if (!r.inverseName.empty() && hasChanges()) overlayPendingMembers({&object}, index);
    for (auto& member : awoken) member->awakeFromFetch();
}

Result<std::vector<std::shared_ptr<ManagedObject>>> ManagedObjectContext::fetchFromStore(const FetchRequest& request,
                                                                                         const EntityDescription& entity,
                                                                                         bool applyWindow) {
    auto condition = compileCondition(coordinator_->model(), entity, request.predicate.value_or(Predicate()));
    if (!condition) return condition.error();
    auto order = compileOrderBy(entity, request.sortDescriptors);
    if (!order) return order.error();
    std::string sql = " FROM " + quoted(entity.name()) + " WHERE " + condition->sql + " ORDER BY " + *order;
    std::vector<Value> params = condition->params;
    if (applyWindow && (request.fetchLimit > 0 || request.fetchOffset > 0)) {
        sql += " LIMIT ? OFFSET ?";
        params.push_back(request.fetchLimit > 0 ? static_cast<std::int64_t>(request.fetchLimit) : std::int64_t(-1));
        params.push_back(static_cast<std::int64_t>(request.fetchOffset));
    }
    std::vector<std::shared_ptr<ManagedObject>> objects;
    std::vector<std::shared_ptr<ManagedObject>> awoken;
    // Only a refetch that refreshes loaded objects needs their bytes, to compare.
    const auto columns = request.shouldRefreshRefetchedObjects ? RowColumns::whole : RowColumns::forFaults;
    auto read = readStore([&](SqlConnection& connection) -> Result<void> {
        auto stmt = connection.prepare("SELECT " + selectColumns(entity, coordinator_->storedFingerprints(entity), columns) + sql);
        if (!stmt) return stmt.error();
        (*stmt)->bindAll(params);
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return row.error();
            if (!*row) break;
            auto object = objectForPk(entity, (*stmt)->columnInt(0));
            if (object->state_ == ManagedObject::State::fault) {
                loadRow(*object, **stmt, true, columns);
                awoken.push_back(object);
            } else if (request.shouldRefreshRefetchedObjects && object->state_ == ManagedObject::State::loaded && !object->hasChanges()) {
                loadRow(*object, **stmt, true, columns);
                if (pending_.seenRefreshed.insert(object.get()).second) pending_.refreshed.push_back(object);
            }
            objects.push_back(std::move(object));
        }
        return {};
    });
    if (!read) return read.error();
    for (auto& object : awoken) object->awakeFromFetch();
    return objects;
}

Result<std::vector<std::shared_ptr<ManagedObject>>> ManagedObjectContext::execute(const FetchRequest& request) {
    if (!coordinator_) return storeError(StoreErrorCode::storeClosed, "the context has no store");
    const EntityDescription* entity = coordinator_->model().findEntity(request.entityName);
    if (!entity) return storeError(StoreErrorCode::invalidKeyPath, "no entity named \"" + request.entityName + "\"");
    Predicate predicate = request.predicate.value_or(Predicate());
    bool pendingMatters = request.includesPendingChanges && (inserted_.hasMemberOf(*entity) || updated_.hasMemberOf(*entity) ||
                                                             deleted_.hasMemberOf(*entity));
    bool inMemory = pendingMatters || predicate.hasInMemoryPart();

    auto fetched = fetchFromStore(request, *entity, !inMemory);
    if (!fetched) return fetched.error();
    std::vector<std::shared_ptr<ManagedObject>> objects = std::move(*fetched);
    if (inMemory) {
        // The pending objects kept from the rows: only pending objects are looked for below, and
        // a set of every row's object cost an allocation each.
        std::unordered_set<const ManagedObject*> present;
        std::vector<std::shared_ptr<ManagedObject>> kept;
        for (auto& object : objects) {
            if (object->state_ != ManagedObject::State::loaded) continue;
            if (request.includesPendingChanges && object->deleted_) continue;
            bool changedHere = object->updated_ && request.includesPendingChanges;
            if ((changedHere || predicate.hasInMemoryPart()) && !predicate.evaluate(*object)) continue;
            if (request.includesPendingChanges && (inserted_.contains(object.get()) || updated_.contains(object.get()))) {
                present.insert(object.get());
            }
            kept.push_back(std::move(object));
        }
        if (request.includesPendingChanges) {
            for (auto* candidates : {&inserted_, &updated_}) {
                for (auto* candidate : *candidates) {
                    if (&candidate->entity() != entity || present.count(candidate)) continue;
                    if (!predicate.evaluate(*candidate)) continue;
                    present.insert(candidate);
                    kept.push_back(candidate->shared_from_this());
                }
            }
        }
        const auto before = [&](const auto& a, const auto& b) { return compareForSort(*a, *b, request.sortDescriptors) < 0; };
        // The rows come in the order asked for, and pending changes seldom move one: a check in one
        // pass spares sorting them all again (the sort would leave sorted objects as they are).
        if (!std::is_sorted(kept.begin(), kept.end(), before)) std::stable_sort(kept.begin(), kept.end(), before);
        std::size_t begin = std::min(request.fetchOffset, kept.size());
        std::size_t end = request.fetchLimit == 0 ? kept.size() : std::min(kept.size(), begin + request.fetchLimit);
        objects.assign(kept.begin() + static_cast<std::ptrdiff_t>(begin), kept.begin() + static_cast<std::ptrdiff_t>(end));
    }
    for (const auto& keyPath : request.relationshipKeyPathsForPrefetching) {
        auto p = prefetch(objects, keyPath);
        if (!p) return p.error();
    }
    return objects;
}

Result<std::size_t> ManagedObjectContext::count(const FetchRequest& request) {
    FetchRequest plain = request;
    plain.relationshipKeyPathsForPrefetching.clear();
    auto objects = execute(plain);
    if (!objects) return objects.error();
    return objects->size();
}

Result<std::vector<ObjectID>> ManagedObjectContext::fetchStoredObjectIDs(const FetchRequest& request) {
    auto found = storedEntity(coordinator_, request.entityName);
    if (!found) return found.error();
    const EntityDescription* entity = *found;
    const Predicate predicate = request.predicate.value_or(Predicate());
    if (predicate.hasInMemoryPart()) return storeError(StoreErrorCode::invalidKeyPath, "an in-memory condition cannot select stored identities");
    auto condition = compileCondition(coordinator_->model(), *entity, predicate);
    if (!condition) return condition.error();
    auto order = compileOrderBy(*entity, request.sortDescriptors);
    if (!order) return order.error();
    // In key order, the keys are read in whatever order is cheapest and sorted here: the table's
    // own order walks every page of its rows (at 400,000 groups, hundreds of megabytes of archived
    // values, most of a second), where an index on any column holds every key in a few megabytes.
    const bool inKeyOrder = request.sortDescriptors.empty();
    std::vector<ObjectID> ids;
    auto read = readStore([&](SqlConnection& connection) -> Result<void> {
        auto stmt = connection.prepare("SELECT pk FROM " + quoted(entity->name()) + " WHERE " + condition->sql +
                                       (inKeyOrder ? std::string() : " ORDER BY " + *order));
        if (!stmt) return stmt.error();
        (*stmt)->bindAll(condition->params);
        return appendStoredKeys(**stmt, *entity, ids);
    });
    if (!read) return read.error();
    if (inKeyOrder) std::sort(ids.begin(), ids.end(), [](const ObjectID& a, const ObjectID& b) { return a.pk() < b.pk(); });
    return ids;
}

Result<std::vector<ObjectID>> ManagedObjectContext::fetchStoredObjectIDsInKeyRange(const std::string& entityName, std::int64_t afterKey,
                                                                                   std::int64_t lastKey, std::size_t limit) {
    auto found = storedEntity(coordinator_, entityName);
    if (!found) return found.error();
    const EntityDescription& entity = **found;
    std::vector<ObjectID> ids;
    if (lastKey <= afterKey) return ids;
    auto read = readStore([&](SqlConnection& connection) -> Result<void> {
        auto stmt = prepareKeyRange(connection, entity, "pk", afterKey, lastKey, limit);
        if (!stmt) return stmt.error();
        return appendStoredKeys(**stmt, entity, ids);
    });
    if (!read) return read.error();
    return ids;
}

Result<ManagedObjectContext::StoredKeyRangePart> ManagedObjectContext::fetchStoredInKeyRange(const std::string& entityName,
                                                                                             std::int64_t afterKey, std::int64_t lastKey,
                                                                                             std::size_t limit,
                                                                                             const std::vector<std::string>& prefetchKeyPaths) {
    auto found = storedEntity(coordinator_, entityName);
    if (!found) return found.error();
    const EntityDescription& entity = **found;
    StoredKeyRangePart part;
    part.lastKeyRead = afterKey;
    if (lastKey <= afterKey) return part;
    // The rows themselves, not their keys first: listing the keys walked the same pages again, and
    // the keys then came back as a condition to compile.
    std::vector<std::shared_ptr<ManagedObject>> awoken;
    auto read = readStore([&](SqlConnection& connection) -> Result<void> {
        auto stmt = prepareKeyRange(connection, entity, selectColumns(entity, coordinator_->storedFingerprints(entity), RowColumns::forFaults),
                                    afterKey, lastKey, limit);
        if (!stmt) return stmt.error();
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return row.error();
            if (!*row) return {};
            auto object = materialise(entity, **stmt, RowColumns::forFaults, awoken);
            part.lastKeyRead = object->id_.pk();
            if (object->state_ == ManagedObject::State::loaded && !object->deleted_) part.objects.push_back(std::move(object));
        }
    });
    if (!read) return read.error();
    for (auto& object : awoken) object->awakeFromFetch();
    for (const auto& keyPath : prefetchKeyPaths) {
        auto p = prefetch(part.objects, keyPath);
        if (!p) return p.error();
    }
    return part;
}

Result<std::int64_t> ManagedObjectContext::largestStoredKey(const std::string& entityName) {
    auto found = storedEntity(coordinator_, entityName);
    if (!found) return found.error();
    const EntityDescription* entity = *found;
    std::int64_t largestKey = 0;
    auto read = readStore([&](SqlConnection& connection) {
        return readCount(connection, "SELECT coalesce(max(pk), 0) FROM " + quoted(entity->name()), std::nullopt, largestKey);
    });
    if (!read) return read.error();
    return std::max<std::int64_t>(largestKey, 0);
}

std::shared_ptr<ManagedObject> ManagedObjectContext::materialise(const EntityDescription& entity, Statement& row, RowColumns columns,
                                                                 std::vector<std::shared_ptr<ManagedObject>>& awoken) {
    auto object = objectForPk(entity, row.columnInt(0));
    if (object->state_ == ManagedObject::State::fault) {
        loadRow(*object, row, true, columns);
        awoken.push_back(object);
    }
    return object;
}

Result<void> ManagedObjectContext::readRowsWhereKeyIn(const EntityDescription& entity, const std::string& keyColumn,
                                                       const std::vector<std::int64_t>& keys, RowColumns columns,
                                                       std::vector<std::shared_ptr<ManagedObject>>& awoken,
                                                       const std::function<void(const std::shared_ptr<ManagedObject>&, Statement&)>& onRow) {
    for (std::size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
        std::size_t n = std::min(kKeysPerStatement, keys.size() - start);
        auto read = readStore([&](SqlConnection& connection) {
            return readRowsWhereIn(connection, entity, coordinator_->storedFingerprints(entity), columns, keyColumn, {keys.data() + start, n},
                                   " ORDER BY pk", [&](Statement& row) { onRow(materialise(entity, row, columns, awoken), row); });
        });
        if (!read) return read;
    }
    return {};
}

Result<void> ManagedObjectContext::readMemberRowsWhereOwnerIn(const EntityDescription& entity, std::size_t ownerRelationship,
                                                            const std::vector<std::int64_t>& owners,
                                                            std::vector<std::shared_ptr<ManagedObject>>& awoken,
                                                            const std::function<void(const std::shared_ptr<ManagedObject>&, std::int64_t)>& onMember) {
    std::vector<std::pair<std::shared_ptr<ManagedObject>, std::int64_t>> members;
    std::vector<std::int64_t> batch;
    for (std::size_t start = 0; start < owners.size(); start += kKeysPerStatement) {
        std::size_t n = std::min(kKeysPerStatement, owners.size() - start);
        members.clear();
        batch.assign(owners.begin() + static_cast<std::ptrdiff_t>(start), owners.begin() + static_cast<std::ptrdiff_t>(start + n));
        sortUnlessSorted(batch, std::less<>());
        const std::size_t firstAwoken = awoken.size();
        auto read = readStore([&](SqlConnection& connection) {
            // Members a walk that gave up loaded already stay as they are.
            return readMemberRowsOfOwners(
                connection, entity, ownerRelationship, coordinator_->storedFingerprints(entity), batch,
                [&](Statement& row, std::int64_t owner) { members.emplace_back(materialise(entity, row, RowColumns::forFaults, awoken), owner); },
                [&] { members.clear(); });
        });
        if (!read) return read;
        handOverInKeyOrder(members, awoken, firstAwoken, onMember);
    }
    return {};
}

void ManagedObjectContext::handOverInKeyOrder(std::vector<std::pair<std::shared_ptr<ManagedObject>, std::int64_t>>& members,
                                              std::vector<std::shared_ptr<ManagedObject>>& awoken, std::size_t firstAwoken,
                                              const std::function<void(const std::shared_ptr<ManagedObject>&, std::int64_t)>& onMember) {
    // Members are handed over and woken in key order, as a read in key order gives them. Owners
    // saved one after another with their members mostly give them in key order already: a
    // check in one pass spares sorting them (keys are unique, so a sort would leave them so).
    const auto byKey = [](const ManagedObject& a, const ManagedObject& b) { return a.id_.pk() < b.id_.pk(); };
    sortUnlessSorted(members, [&](const auto& a, const auto& b) { return byKey(*a.first, *b.first); });
    sortUnlessSorted(std::span(awoken).subspan(firstAwoken), [&](const auto& a, const auto& b) { return byKey(*a, *b); });
    for (const auto& [member, owner] : members) onMember(member, owner);
}

Result<void> ManagedObjectContext::readMembersWhereOwnerIn(const EntityDescription& entity, std::size_t ownerRelationship,
                                                            const std::vector<std::int64_t>& owners,
                                                            std::vector<std::shared_ptr<ManagedObject>>& awoken,
                                                            const std::function<void(const std::shared_ptr<ManagedObject>&, std::int64_t)>& onMember) {
    for (std::size_t start = 0; start < owners.size(); start += kKeysPerStatement) {
        std::size_t n = std::min(kKeysPerStatement, owners.size() - start);
        std::vector<std::pair<std::shared_ptr<ManagedObject>, std::int64_t>> members;
        std::vector<std::int64_t> faults;
        const std::string ownerColumn = quoted(foreignKeyColumn(entity.relationships()[ownerRelationship]));
        auto read = readStore([&](SqlConnection& connection) -> Result<void> {
            auto stmt = connection.prepare("SELECT pk, " + ownerColumn + " FROM " + quoted(entity.name()) + " WHERE " + ownerColumn +
                                           " IN (" + placeholders(n) + ") ORDER BY pk");
            if (!stmt) return stmt.error();
            for (std::size_t k = 0; k < n; ++k) (*stmt)->bind(static_cast<int>(k + 1), owners[start + k]);
            for (;;) {
                auto row = (*stmt)->step();
                if (!row) return row.error();
                if (!*row) break;
                auto member = objectForPk(entity, (*stmt)->columnInt(0));
                if (member->state_ == ManagedObject::State::fault) faults.push_back(member->id_.pk());
                members.emplace_back(std::move(member), (*stmt)->columnInt(1));
            }
            return {};
        });
        if (!read) return read;
        if (auto loaded = readRowsWhereKeyIn(entity, "pk", faults, RowColumns::forFaults, awoken, [](const std::shared_ptr<ManagedObject>&, Statement&) {}); !loaded) {
            return loaded;
        }
        for (const auto& [member, owner] : members) onMember(member, owner);
    }
    return {};
}

Result<std::int64_t> ManagedObjectContext::storedRowCount(const EntityDescription& entity) {
    std::int64_t rows = 0;
    auto read = readStore([&](SqlConnection& connection) {
        return readCount(connection, "SELECT count(*) FROM " + quoted(entity.name()), std::nullopt, rows);
    });
    if (!read) return read.error();
    return rows;
}

Result<void> ManagedObjectContext::reserveForStoredRowsOf(const std::vector<std::string>& entityNames) {
    std::size_t rows = 0;
    for (const auto& name : entityNames) {
        // The largest key bounds the rows and is read from the key's tree in a few pages; counting
        // them walked the whole table (2.3 s at a million copies, their node archives inline).
        auto largestKey = largestStoredKey(name);
        if (!largestKey) return largestKey.error();
        rows += static_cast<std::size_t>(*largestKey);
    }
    registered_.reserve(registered_.size() + rows);
    return {};
}

Result<bool> ManagedObjectContext::isMostOfStoredRows(const EntityDescription& entity, std::size_t objects) {
    Result<bool> most = false;
    auto read = readStore([&](SqlConnection& connection) -> Result<void> {
        most = objectstore::isMostOfStoredRows(connection, entity, objects);
        if (!most) return most.error();
        return {};
    });
    if (!read) return read.error();
    return most;
}

Result<void> ManagedObjectContext::readMembersInOnePass(const EntityDescription& entity, int ownerKeyColumn,
                                                         const std::function<bool(std::int64_t)>& isOwner,
                                                         std::vector<std::shared_ptr<ManagedObject>>& awoken,
                                                         const std::function<void(const std::shared_ptr<ManagedObject>&, std::int64_t)>& onMember) {
    auto rows = storedRowCount(entity);
    if (!rows) return rows.error();
    // Most of the rows become objects: one growth of the identity map instead of many rehashes.
    registered_.reserve(registered_.size() + static_cast<std::size_t>(*rows));
    return readStore([&](SqlConnection& connection) -> Result<void> {
        auto stmt = connection.prepare("SELECT " + selectColumns(entity, coordinator_->storedFingerprints(entity), RowColumns::forFaults) +
                                       " FROM " + quoted(entity.name()) + " ORDER BY pk");
        if (!stmt) return stmt.error();
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return row.error();
            if (!*row) break;
            if ((*stmt)->columnIsNull(ownerKeyColumn)) continue;
            const std::int64_t owner = (*stmt)->columnInt(ownerKeyColumn);
            if (!isOwner(owner)) continue;
            onMember(materialise(entity, **stmt, RowColumns::forFaults, awoken), owner);
        }
        return {};
    });
}

ManagedObjectContext::ToManyFill::ToManyFill(const std::vector<ManagedObject*>& owners, std::size_t index) : index_(index) {
    for (auto* o : owners) {
        byPk_[o->id_.pk()] = o;
        o->toMany_[index] = ManagedObject::ToManySlot{true, false, {}};
        o->relationshipsChanged();
    }
}

void ManagedObjectContext::ToManyFill::addMember(const std::shared_ptr<ManagedObject>& member, std::int64_t ownerPk) const {
    auto owner = byPk_.find(ownerPk);
    if (owner != byPk_.end()) owner->second->toMany_[index_].targets.add(member);
}

Result<void> ManagedObjectContext::prefetch(const std::vector<std::shared_ptr<ManagedObject>>& objects, const std::string& keyPath) {
    auto path = splitKeyPath(keyPath);
    std::vector<std::shared_ptr<ManagedObject>> level = objects;
    for (std::size_t step = 0; step < path.size(); ++step) {
        const auto& component = path[step];
        if (level.empty()) return {};
        const EntityDescription& entity = level.front()->entity();
        int index = entity.relationshipIndex(component);
        if (index < 0) return storeError(StoreErrorCode::invalidKeyPath, "no relationship \"" + keyPath + "\" in entity " + entity.name());
        auto i = static_cast<std::size_t>(index);
        const auto& r = entity.relationships()[i];
        const EntityDescription& destination = *coordinator_->model().findEntity(r.destinationEntity);
        std::vector<std::shared_ptr<ManagedObject>> next;
        std::vector<std::shared_ptr<ManagedObject>> awoken;

        if (r.isToMany && !usesJoinTable(r)) {
            // Members of many owners in one query per batch, grouped by their key to the owner.
            std::vector<ManagedObject*> owners;
            for (auto& o : level) {
                if (o->state_ == ManagedObject::State::loaded && !o->toMany_[i].loaded && !o->id_.isTemporary()) owners.push_back(o.get());
            }
            auto inverseIndex = static_cast<std::size_t>(destination.relationshipIndex(r.inverseName));
            const ToManyFill fill(owners, i);
            auto addMember = [&fill](const std::shared_ptr<ManagedObject>& member, std::int64_t ownerPk) { fill.addMember(member, ownerPk); };
            auto mostOwners = isMostOfStoredRows(entity, owners.size());
            if (!mostOwners) return mostOwners.error();
            // When the owners are most of their entity's rows, one pass over all the members costs
            // less than a lookup per batch of owners.
            if (*mostOwners) {
                auto read = readMembersInOnePass(
                    destination, foreignKeyColumnIndex(destination, inverseIndex),
                    [&fill](std::int64_t ownerPk) { return fill.hasOwner(ownerPk); }, awoken, addMember);
                if (!read) return read;
            } else {
                std::vector<std::int64_t> keys;
                for (auto* o : owners) keys.push_back(o->id_.pk());
                // The members of owners reached from the fetched objects may well be those very
                // objects, loaded already: their rows are then not read again.
                const bool membersMayBeLoaded = &objects.front()->entity() == &destination;
                auto read = membersMayBeLoaded ? readMembersWhereOwnerIn(destination, inverseIndex, keys, awoken, addMember)
                                               : readMemberRowsWhereOwnerIn(destination, inverseIndex, keys, awoken, addMember);
                if (!read) return read;
            }
            if (hasChanges()) overlayPendingMembers(owners, i);
        } else {
            // To-one targets, or members through a join table: make sure the objects are loaded.
            std::vector<std::shared_ptr<ManagedObject>> targets;
            for (auto& o : level) {
                if (o->state_ != ManagedObject::State::loaded) continue;
                // A to-one target is taken as it is: a list made for each of many objects cost
                // more than reading their rows' keys.
                if (!r.isToMany) {
                    if (auto t = o->resolvedToOne(i)) targets.push_back(std::move(t));
                    continue;
                }
                for (auto& t : o->toMany(component)) {
                    if (t) targets.push_back(std::move(t));
                }
            }
            // Many objects reach the same target: each fault is read once.
            std::unordered_set<std::int64_t> faultSet;
            std::vector<std::int64_t> faults;
            for (auto& t : targets) {
                if (t->state_ == ManagedObject::State::fault && !t->id_.isTemporary() && faultSet.insert(t->id_.pk()).second) {
                    faults.push_back(t->id_.pk());
                }
            }
            auto mostFaults = isMostOfStoredRows(destination, faults.size());
            if (!mostFaults) return mostFaults.error();
            Result<void> read;
            // When the faults are most of their entity's rows, one pass over its table (keyed by
            // its pk, column 0) costs less than a lookup per batch of keys.
            if (*mostFaults) {
                read = readMembersInOnePass(
                    destination, 0, [&faultSet](std::int64_t pk) { return faultSet.count(pk) > 0; }, awoken,
                    [](const std::shared_ptr<ManagedObject>&, std::int64_t) {});
            } else {
                read = readRowsWhereKeyIn(destination, "pk", faults, RowColumns::forFaults, awoken, [](const std::shared_ptr<ManagedObject>&, Statement&) {});
            }
            if (!read) return read;
            next = std::move(targets);
        }
        for (auto& member : awoken) member->awakeFromFetch();
        if (r.isToMany && !usesJoinTable(r)) {
            // The members of the path's last step lead nowhere further: they are loaded, not
            // listed (a list of every copy of a large store, built to be dropped).
            const bool lastStep = step + 1 == path.size();
            for (auto& o : level) {
                if (o->state_ != ManagedObject::State::loaded) continue;
                if (!lastStep) {
                    o->appendLoadedToMany(i, next);
                } else if (!o->toMany_[i].loaded) {
                    loadToMany(*o, i);
                }
            }
        }
        level = std::move(next);
    }
    return {};
}

}  // namespace quorin::objectstore
