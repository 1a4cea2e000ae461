// Writing: one transaction per save, stale-row detection, merge policies, permanent identities.

#include <algorithm>

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/SqlCompiler.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSchema.h"

namespace quorin::objectstore {

// Everything one save will write, gathered before the transaction opens. save() fills the lists,
// writeChanges() adds the new keys and whatever it learns from stale rows, and applySaved() reads
// the result back into the objects after the commit. Until then the objects keep their identities,
// versions and change marks, so a failed save can simply drop the plan.
struct ManagedObjectContext::SavePlan {
    struct Update {
        ManagedObject* object = nullptr;
        std::vector<std::size_t> attributes;  // changed attribute indexes
        std::vector<std::size_t> toOnes;      // changed to-one indexes
        std::vector<std::size_t> joins;       // changed join-table to-many indexes
        std::int64_t newVersion = 0;
        // Set when another save changed the row first and the context's properties were laid over it.
        bool tookStoreValues = false;
        // Both lists are filled when tookStoreValues is set and stay empty otherwise. storeValues
        // is indexed like the entity's attributes and storeToOnePks like its relationships, with 0
        // standing in at each to-many place so that the indexes line up.
        std::vector<Value> storeValues;
        std::vector<std::int64_t> storeToOnePks;
    };
    // Sorted by temporary tag.
    std::vector<ManagedObject*> inserts;
    // The new key of each insert, by its temporary tag less the first insert's: tags are handed
    // out in sequence, so the table is dense and the rows, written in tag order, read it in order.
    // (A map from the objects' addresses cost a node allocation and a scattered lookup per row.)
    std::vector<std::int64_t> newPkByTag;
    std::uint64_t firstTag = 0;

    std::int64_t& newPkSlot(const ManagedObject& inserted) { return newPkByTag[inserted.objectID().temporaryTag() - firstTag]; }
    // 0 when `object` gets no key from this save.
    std::int64_t newPkOf(const ManagedObject& object) const {
        // Tags between the first and last insert that belong to no insert of this save keep the 0
        // they were filled with. With inserts tagged 5, 6 and 9 the table has five slots, and
        // those for 7 and 8 stay 0. The test against firstTag has to come first: the tags are
        // unsigned, so the subtraction would wrap for a smaller one.
        const auto tag = object.objectID().temporaryTag();
        if (tag < firstTag || tag - firstTag >= newPkByTag.size()) return 0;
        return newPkByTag[tag - firstTag];
    }
    std::vector<Update> updates;
    std::vector<ManagedObject*> deletes;
    std::vector<ManagedObject*> droppedInserts;  // inserted, then deleted before any save
};

namespace {

// Takes the larger of the key recorded for the entity and the largest key in its table, plus one.
// With 12 recorded and 9 the highest row left, the next key is 13; with neither, it is 1, which
// leaves 0 free to mean no key. Each side is coalesced to 0 because SQLite's max of two arguments
// is null as soon as one of them is.
Result<std::int64_t> nextPk(SqlConnection& connection, const EntityDescription& entity) {
    // Never reuses the key of a deleted row: another context may still hold an object by that key.
    auto read = connection.prepare("SELECT max(COALESCE((SELECT max FROM _quorin_keys WHERE entity = ?), 0), COALESCE((SELECT max(pk) FROM " +
                                   quoted(entity.name()) + "), 0))");
    if (!read) return read.error();
    (*read)->bind(1, entity.name());
    auto row = (*read)->step();
    if (!row) return row.error();
    std::int64_t max = (*read)->columnInt(0);
    (*read)->reset();
    return max + 1;
}

// Keeps one row per entity, replaced at each save that inserts. It is written inside the save's
// transaction, so a rollback takes the recorded key back together with the rows.
Result<void> recordPk(SqlConnection& connection, const EntityDescription& entity, std::int64_t max) {
    auto write = connection.prepare("INSERT OR REPLACE INTO _quorin_keys (entity, max) VALUES (?, ?)");
    if (!write) return write.error();
    (*write)->bindAll({Value(entity.name()), Value(max)});
    return (*write)->run();
}

// What the fingerprint column of `attribute` holds beside `value`: the fingerprint of its bytes, or
// none without bytes.
Value storedFingerprint(const AttributeDescription& attribute, const Value& value) {
    const auto* bytes = std::get_if<Bytes>(&value);
    return bytes ? Value(static_cast<std::int64_t>(attribute.fingerprint(*bytes))) : Value();
}

// The object's description goes into the message and also under its own info key, so a caller can
// tell which object conflicted without parsing text.
Error conflictError(const ManagedObject& object, const std::string& what) {
    Error error = storeError(StoreErrorCode::mergeConflict, "save conflict on " + object.objectID().description() + ": " + what);
    error.setInfo("conflictingObject", object.objectID().description());
    return error;
}

}  // namespace

// Collects the changes into a plan, writes it in one transaction and touches the objects' saved
// state after the commit has succeeded. On any error the changes stay in the context and the same
// save can be tried again.
Result<void> ManagedObjectContext::save() {
    processPendingChanges();
    // Tested before the store is looked at, so saving a context without changes succeeds even when
    // the store is closed or read-only.
    if (!hasChanges()) return {};
    if (!coordinator_) return storeError(StoreErrorCode::storeClosed, "the context has no store");
    if (coordinator_->isReadOnly()) return storeError(StoreErrorCode::readOnly, "the store is read-only");

    SavePlan plan;
    plan.inserts.assign(inserted_.begin(), inserted_.end());
    // writeChanges() depends on this order: it takes the first and last tags as the bounds of the
    // key table.
    std::sort(plan.inserts.begin(), plan.inserts.end(),
              [](const ManagedObject* a, const ManagedObject* b) { return a->id_.temporaryTag() < b->id_.temporaryTag(); });
    // A temporary identity means the object never had a row, so there is nothing to delete in the
    // store; such objects are just made unusable at the end.
    for (auto* o : deleted_) (o->id_.isTemporary() ? plan.droppedInserts : plan.deletes).push_back(o);
    for (auto* o : updated_) {
        SavePlan::Update update;
        update.object = o;
        const auto& relationships = o->entity().relationships();
        auto changed = o->changedValues();
        for (std::size_t i = 0; i < o->entity().attributes().size(); ++i) {
            if (changed.count(o->entity().attributes()[i].name)) update.attributes.push_back(i);
        }
        for (std::size_t i = 0; i < relationships.size(); ++i) {
            if (!changed.count(relationships[i].name)) continue;
            (relationships[i].isToMany ? update.joins : update.toOnes).push_back(i);
        }
        // An object marked updated whose values ended up as they were gets no entry: no row is
        // written for it and the notice does not name it. Its updated mark is still cleared in
        // applySaved().
        if (!update.attributes.empty() || !update.toOnes.empty() || !update.joins.empty()) plan.updates.push_back(std::move(update));
    }

    Result<void> written = coordinator_->withConnection([&](SqlConnection& connection) -> Result<void> {
        // In SQLite an immediate transaction takes the write lock at once instead of at the first
        // write. No other connection can then change a row between the version test, the reading
        // of the current row and the second update below.
        if (auto begin = connection.execute("BEGIN IMMEDIATE"); !begin) return begin;
        auto result = writeChanges(connection, plan);
        if (result) result = connection.execute("COMMIT");
        // Reached when a write or the commit itself failed. The outcome of the rollback is ignored
        // so that the caller gets the error that caused it.
        if (!result) (void)connection.execute("ROLLBACK");
        return result;
    });
    if (!written) return written;
    applySaved(plan);
    return {};
}

// Runs inside the transaction opened by save(). Keys are handed out first, then come inserts,
// updates and deletes. The first error returned makes save() roll everything back.
Result<void> ManagedObjectContext::writeChanges(SqlConnection& connection, SavePlan& plan) {
    std::map<const EntityDescription*, std::int64_t> next;
    if (!plan.inserts.empty()) {
        // Bounded by the objects ever inserted into this context, a few bytes each.
        plan.firstTag = plan.inserts.front()->id_.temporaryTag();
        plan.newPkByTag.assign(plan.inserts.back()->id_.temporaryTag() - plan.firstTag + 1, 0);
    }
    // Every insert gets its key before any row is written, so a new object can refer to one that
    // is inserted later, or two new objects to each other. The counter is read from the store once
    // per entity and then counted up in memory.
    for (auto* o : plan.inserts) {
        const EntityDescription* entity = &o->entity();
        if (!next.count(entity)) {
            auto pk = nextPk(connection, *entity);
            if (!pk) return pk.error();
            next[entity] = *pk;
        }
        plan.newPkSlot(*o) = next[entity]++;
    }
    // The counter stands one past the last key given out. Starting at 13 with three inserts it
    // ends at 16, and 15 is recorded.
    for (const auto& [entity, pk] : next) {
        if (auto r = recordPk(connection, *entity, pk - 1); !r) return r;
    }
    // The key to store for a reference, or null when there is no target, or the target is deleted,
    // unusable or has no key from this save. A temporary target of another context also gives
    // null: its tag was not handed out here and could match an unrelated slot of this plan's
    // table.
    auto pkOf = [&](const std::shared_ptr<ManagedObject>& target) -> Value {
        if (!target || target->deleted_ || target->state_ == ManagedObject::State::unusable) return {};
        if (target->id_.isTemporary()) {
            const auto pk = target->context_ == this ? plan.newPkOf(*target) : 0;
            return pk == 0 ? Value() : Value(pk);
        }
        return target->id_.pk();
    };
    // Writes the owner's side of a to-many as one row per target. With replace set, the owner's
    // old rows are removed first, so the table ends up with the current targets rather than a mix
    // of both; a fresh insert has no old rows to clear. Targets without a key are passed over, and
    // a pair that would break a uniqueness rule is skipped without failing the save.
    auto writeJoin = [&](ManagedObject& owner, std::int64_t ownerPk, std::size_t index, bool replace) -> Result<void> {
        const std::string table = quoted(joinTableName(owner.entity(), owner.entity().relationships()[index]));
        if (replace) {
            auto clear = connection.prepare("DELETE FROM " + table + " WHERE owner = ?");
            if (!clear) return clear.error();
            (*clear)->bind(1, ownerPk);
            if (auto r = (*clear)->run(); !r) return r;
        }
        auto insert = connection.prepare("INSERT OR IGNORE INTO " + table + " (owner, target) VALUES (?, ?)");
        if (!insert) return insert.error();
        for (const auto& target : owner.loadedToMany(index)) {
            Value pk = pkOf(target);
            if (isNull(pk)) continue;
            (*insert)->bindAll({Value(ownerPk), pk});
            if (auto r = (*insert)->run(); !r) return r;
        }
        return {};
    };

    // The statement text is built once per entity and reused for its other rows. The binding below
    // must follow the same order: key, version, attributes, to-one keys, fingerprints. With two
    // attributes, one to-one and a fingerprint for the second attribute, the parameters are 1 and
    // 2, 3 and 4, 5, and 6.
    std::map<const EntityDescription*, std::string> insertSql;
    for (auto* o : plan.inserts) {
        const auto& entity = o->entity();
        const auto fingerprints = coordinator_->storedFingerprints(entity);
        // Bit i of the mask belongs to attribute i, in the entity's own order.
        const auto storesFingerprint = [&](std::size_t i) { return ((fingerprints >> i) & 1u) != 0; };
        std::string& sql = insertSql[&entity];
        if (sql.empty()) {
            std::string columns = "pk, _version";
            std::string marks = "?, ?";
            for (const auto& a : entity.attributes()) {
                columns += ", " + quoted(a.name);
                marks += ", ?";
            }
            for (const auto& r : entity.relationships()) {
                if (r.isToMany) continue;
                columns += ", " + quoted(foreignKeyColumn(r));
                marks += ", ?";
            }
            for (std::size_t i = 0; i < entity.attributes().size(); ++i) {
                if (!storesFingerprint(i)) continue;
                columns += ", " + quoted(fingerprintColumn(entity.attributes()[i]));
                marks += ", ?";
            }
            sql = "INSERT INTO " + quoted(entity.name()) + " (" + columns + ") VALUES (" + marks + ")";
        }
        auto insert = connection.prepare(sql);
        if (!insert) return insert.error();
        // Bound straight from the object: a node archive is hundreds of bytes, and a copy of every
        // row's values first cost an allocation and a copy per blob for each of a scan's copies.
        int parameter = 1;
        const auto pk = plan.newPkSlot(*o);
        (*insert)->bind(parameter++, Value(pk));
        (*insert)->bind(parameter++, Value(std::int64_t(1)));
        for (const auto& value : o->values_) (*insert)->bind(parameter++, value);
        for (std::size_t i = 0; i < entity.relationships().size(); ++i) {
            if (!entity.relationships()[i].isToMany) (*insert)->bind(parameter++, pkOf(o->resolvedToOne(i)));
        }
        for (std::size_t i = 0; i < entity.attributes().size(); ++i) {
            if (storesFingerprint(i)) (*insert)->bind(parameter++, storedFingerprint(entity.attributes()[i], o->values_[i]));
        }
        if (auto r = (*insert)->run(); !r) return r;
        for (std::size_t i = 0; i < entity.relationships().size(); ++i) {
            if (usesJoinTable(entity.relationships()[i])) {
                if (auto r = writeJoin(*o, pk, i, false); !r) return r;
            }
        }
    }

    for (auto& update : plan.updates) {
        ManagedObject& o = *update.object;
        const auto& entity = o.entity();
        if (!update.attributes.empty() || !update.toOnes.empty()) {
            std::string assignments;
            std::vector<Value> values;
            const auto fingerprints = coordinator_->storedFingerprints(entity);
            // Builds the column list and its values side by side, so the nth mark always matches
            // the nth value. It is run again when the store's values win and the lists have
            // shrunk. Each piece ends in a comma, which works because the version assignment
            // always follows, even when no column is left.
            auto assign = [&] {
                assignments.clear();
                values.clear();
                for (auto i : update.attributes) {
                    const auto& attribute = entity.attributes()[i];
                    assignments += quoted(attribute.name) + " = ?, ";
                    values.push_back(o.values_[i]);
                    // Written with the bytes, or the store's trigger empties it.
                    if (((fingerprints >> i) & 1u) == 0) continue;
                    assignments += quoted(fingerprintColumn(attribute)) + " = ?, ";
                    values.push_back(storedFingerprint(attribute, o.values_[i]));
                }
                for (auto i : update.toOnes) {
                    assignments += quoted(foreignKeyColumn(entity.relationships()[i])) + " = ?, ";
                    values.push_back(pkOf(o.resolvedToOne(i)));
                }
            };
            assign();
            // The row is written if it still has the version this context read. A mismatch is not
            // an SQL error but an update of no rows, which is why the count of changed rows is
            // looked at afterwards.
            auto stale = connection.prepare("UPDATE " + quoted(entity.name()) + " SET " + assignments +
                                            "_version = _version + 1 WHERE pk = ? AND _version = ?");
            if (!stale) return stale.error();
            (*stale)->bindAll(values);
            (*stale)->bind(static_cast<int>(values.size()) + 1, o.id_.pk());
            (*stale)->bind(static_cast<int>(values.size()) + 2, o.version_);
            if (auto r = (*stale)->run(); !r) return r;
            update.newVersion = o.version_ + 1;
            if (connection.changes() == 0) {
                // Another save changed or deleted the row since this context read it.
                auto current = connection.prepare("SELECT " + selectColumns(entity, fingerprints) + " FROM " + quoted(entity.name()) + " WHERE pk = ?");
                if (!current) return current.error();
                (*current)->bind(1, o.id_.pk());
                auto row = (*current)->step();
                if (!row) return row.error();
                // A deleted row is a conflict under every merge policy, since there is no row left
                // to lay the changes over.
                if (!*row) return conflictError(o, "the row was deleted");
                if (mergePolicy_ == MergePolicy::error) {
                    (*current)->reset();
                    return conflictError(o, "the row was changed by another save");
                }
                update.tookStoreValues = true;
                // Counted on from the store's version, not the object's. If the object was read at
                // version 3 and the row is now at 5, the row is written as 6, so contexts that
                // read version 5 notice this save in turn.
                update.newVersion = (*current)->columnInt(1) + 1;
                for (std::size_t i = 0; i < entity.attributes().size(); ++i) {
                    update.storeValues.push_back((*current)->column(2 + static_cast<int>(i), entity.attributes()[i].type));
                }
                // The to-one keys follow the attributes, which start at column 2: with three
                // attributes the first one is column 5. The column moves on for to-ones alone, as
                // a to-many has no column in the row.
                int column = 2 + static_cast<int>(entity.attributes().size());
                for (const auto& r : entity.relationships()) {
                    update.storeToOnePks.push_back(r.isToMany ? 0 : (*current)->columnInt(column++));
                }
                (*current)->reset();
                if (mergePolicy_ == MergePolicy::storeTrump) {
                    // A property the other save changed keeps the store's value; the context's
                    // own changes to the others are written.
                    std::erase_if(update.attributes, [&](std::size_t i) {
                        // The committed value is what this context last read. If the store's value
                        // differs from it, the other save changed that property and the local
                        // change is dropped from the update. Without a snapshot the current value
                        // serves as the committed one. For example, committed 1, local 2 and store
                        // 1 writes 2, while store 3 keeps 3.
                        const Value& committed = o.hasCommittedSnapshot() ? o.committedValues_[i] : o.values_[i];
                        return !(committed == update.storeValues[i]);
                    });
                    std::erase_if(update.toOnes, [&](std::size_t i) { return o.toOne_[i].committedPk != update.storeToOnePks[i]; });
                    assign();
                }
                // No version test is needed here, as the row was just read under the same write
                // lock. Columns outside the assignments keep what the other save wrote.
                auto trump = connection.prepare("UPDATE " + quoted(entity.name()) + " SET " + assignments + "_version = ? WHERE pk = ?");
                if (!trump) return trump.error();
                (*trump)->bindAll(values);
                (*trump)->bind(static_cast<int>(values.size()) + 1, update.newVersion);
                (*trump)->bind(static_cast<int>(values.size()) + 2, o.id_.pk());
                if (auto r = (*trump)->run(); !r) return r;
            }
        }
        for (auto i : update.joins) {
            if (auto r = writeJoin(o, o.id_.pk(), i, true); !r) return r;
        }
    }

    for (auto* o : plan.deletes) {
        const auto& entity = o->entity();
        // The version is checked under the error policy, and then for loaded objects; in other
        // cases the row is deleted whatever its version.
        bool checkVersion = mergePolicy_ == MergePolicy::error && o->state_ == ManagedObject::State::loaded;
        auto remove = connection.prepare("DELETE FROM " + quoted(entity.name()) + " WHERE pk = ?" + (checkVersion ? " AND _version = ?" : ""));
        if (!remove) return remove.error();
        (*remove)->bind(1, o->id_.pk());
        if (checkVersion) (*remove)->bind(2, o->version_);
        if (auto r = (*remove)->run(); !r) return r;
        if (checkVersion && connection.changes() == 0) {
            // No row was deleted, either because the version moved on or because the row is
            // already gone. The first is a conflict; the second is the state the delete was after,
            // so it passes.
            auto exists = connection.prepare("SELECT 1 FROM " + quoted(entity.name()) + " WHERE pk = ?");
            if (!exists) return exists.error();
            (*exists)->bind(1, o->id_.pk());
            auto row = (*exists)->step();
            if (!row) return row.error();
            (*exists)->reset();
            if (*row) return conflictError(*o, "the row was changed by another save");
        }
    }
    return {};
}

// Brings the objects in line with the committed rows and then tells of the save. It returns no
// error, because by now the store can no longer be rolled back.
void ManagedObjectContext::applySaved(SavePlan& plan) {
    DidSaveNotice notice;
    for (auto* o : plan.inserts) {
        // The registration's node is moved to the new identity rather than freed and made anew.
        auto registration = registered_.extract(o->id_);
        o->id_ = ObjectID::permanent(o->entity(), plan.newPkSlot(*o));
        if (registration.empty()) {
            registered_[o->id_] = o->shared_from_this();
        } else {
            registration.key() = o->id_;
            auto placed = registered_.insert(std::move(registration));
            // When the new identity already has an entry, the map's insert leaves that entry alone
            // and hands the node back, so the object is moved into it by hand.
            if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
        }
        o->inserted_ = false;
        o->version_ = 1;
        notice.inserted.push_back(o->id_);
    }
    // Makes the object's present state the one later changes are measured against. A resolved
    // to-one takes its key from the target, or 0 when the target has gone or is deleted; an
    // unresolved one takes the key it was still waiting to resolve.
    auto settle = [](ManagedObject& o) {
        o.valuesAreCommitted();
        for (std::size_t i = 0; i < o.entity().relationships().size(); ++i) {
            if (o.entity().relationships()[i].isToMany) {
                o.toMany_[i].changed = false;
                continue;
            }
            auto& slot = o.toOne_[i];
            if (slot.isResolved()) {
                auto target = slot.target.lock();
                slot.committedPk = target && !target->deleted_ ? target->id_.pk() : 0;
            } else {
                slot.committedPk = slot.pendingPk;
            }
        }
    };
    // A separate pass, because settling reads the targets' permanent keys: a target inserted in
    // the same save must already have its new identity, whatever the order of the two.
    for (auto* o : plan.inserts) settle(*o);
    for (auto& update : plan.updates) {
        ManagedObject& o = *update.object;
        // Taken before settle() commits the values, after which the changes could no longer be
        // told; the notice needs their keys.
        auto changed = o.changedValues();
        if (update.tookStoreValues) {
            for (std::size_t i = 0; i < update.storeValues.size(); ++i) {
                // Attributes this save wrote keep the context's value. The others, including those
                // dropped in favour of the store, take what the row held.
                if (std::find(update.attributes.begin(), update.attributes.end(), i) != update.attributes.end()) continue;
                // Bytes left out may differ: the row holds another save's values now.
                const bool wasLeftOut = o.isLeftOut(i);
                o.markLoaded(i);
                if (!wasLeftOut && o.values_[i] == update.storeValues[i]) continue;
                o.values_[i] = update.storeValues[i];
                o.storedValueChanged(i);
            }
            for (std::size_t i = 0; i < update.storeToOnePks.size(); ++i) {
                if (o.entity().relationships()[i].isToMany) continue;
                if (std::find(update.toOnes.begin(), update.toOnes.end(), i) == update.toOnes.end()) {
                    // A fresh slot with the store's key and no target, so the object resolved
                    // earlier is let go and the relationship is looked up anew.
                    o.toOne_[i] = ManagedObject::ToOneSlot{update.storeToOnePks[i], {}, update.storeToOnePks[i]};
                    o.relationshipsChanged();
                }
            }
        }
        settle(o);
        o.version_ = update.newVersion;
        notice.updated.push_back(o.id_);
        auto& keys = notice.changedKeys[o.id_];
        for (const auto& [key, value] : changed) keys.insert(key);
    }
    for (auto* o : updated_) o->updated_ = false;
    // Identities are collected before the objects are made unusable. Inserts dropped before any
    // save are left out of the notice, as the store never held them, but are made unusable along
    // with the rest.
    for (auto* o : plan.deletes) notice.deleted.push_back(o->id_);
    std::vector<ManagedObject*> gone = plan.deletes;
    gone.insert(gone.end(), plan.droppedInserts.begin(), plan.droppedInserts.end());
    inserted_.clear();
    updated_.clear();
    pendingMembership_.clear();
    for (auto* o : gone) makeUnusable(*o);
    deleted_.clear();
    // Sent last, when the change sets are already empty, so a listener that looks at the context
    // finds it settled.
    postDidSave(notice);
}

}  // namespace quorin::objectstore
