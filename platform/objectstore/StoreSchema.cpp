/*
 * Creates, checks and extends the tables that hold a model's entities. A metadata table records a
 * kind for each entity and property; comparing it with the model decides whether a store opens as
 * it is, gains tables and columns, or is refused. Only additions are carried out, and
 * prepareSchema makes them in one transaction, while checkSchema just reads. Both return a bit set
 * per entity of the attributes whose fingerprint column exists and has its trigger, since a column
 * without one may be out of step with its bytes.
 */
#include "platform/objectstore/StoreSchema.h"

#include <map>
#include <set>
#include <utility>

#include "platform/objectstore/StoreError.h"

namespace quorin::objectstore {

namespace {

// Its presence is what marks a database as a store of this kind.
const char* kMetadataTable = "_quorin_model";

// The declared types match the forms Statement::bind writes: booleans and dates are bound as
// integers.
std::string sqlType(AttributeType type) {
    switch (type) {
        case AttributeType::integer64:
        case AttributeType::boolean:
        case AttributeType::date: return "INTEGER";
        case AttributeType::doubleValue: return "REAL";
        case AttributeType::string: return "TEXT";
        case AttributeType::binary:
        case AttributeType::transformable: return "BLOB";
    }
    return "BLOB";
}

// These names are saved in the metadata table and compared as text at each open. Changing one
// makes existing stores that use it fail as if the model had changed the type.
std::string kindName(AttributeType type) {
    switch (type) {
        case AttributeType::integer64: return "integer64";
        case AttributeType::boolean: return "boolean";
        case AttributeType::doubleValue: return "double";
        case AttributeType::string: return "string";
        case AttributeType::date: return "date";
        case AttributeType::binary: return "binary";
        case AttributeType::transformable: return "transformable";
    }
    return "?";
}

// A to-many relationship to Tag is "toMany:Tag" with an inverse and "toMany:Tag:join" without.
// Adding or removing the inverse thus changes the kind, and a recorded store is refused, because
// its links would have to move.
std::string kindName(const RelationshipDescription& r) {
    return std::string(r.isToMany ? "toMany:" : "toOne:") + r.destinationEntity + (usesJoinTable(r) ? ":join" : "");
}

using Recorded = std::map<std::pair<std::string, std::string>, std::string>;  // (entity, property) → kind

// Reads what the store says about itself. The two flags let prepareSchema tell an empty database,
// which it may fill, from one holding somebody else's tables.
Result<Recorded> readRecorded(SqlConnection& connection, bool& hasMetadata, bool& hasOtherTables) {
    Recorded recorded;
    auto tables = connection.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!tables) return tables.error();
    hasMetadata = false;
    hasOtherTables = false;
    for (;;) {
        auto row = (*tables)->step();
        if (!row) return row.error();
        if (!*row) break;
        auto name = std::get<std::string>((*tables)->column(0, AttributeType::string));
        if (name == kMetadataTable) {
            hasMetadata = true;
        } else if (name.rfind("sqlite_", 0) != 0) {
            hasOtherTables = true;
        }
    }
    // Selecting from the missing table would fail to prepare, so a store without metadata gives an
    // empty map.
    if (!hasMetadata) return recorded;
    auto rows = connection.prepare(std::string("SELECT entity, property, kind FROM ") + kMetadataTable);
    if (!rows) return rows.error();
    for (;;) {
        auto row = (*rows)->step();
        if (!row) return row.error();
        if (!*row) break;
        recorded[{std::get<std::string>((*rows)->column(0, AttributeType::string)),
                  std::get<std::string>((*rows)->column(1, AttributeType::string))}] =
            std::get<std::string>((*rows)->column(2, AttributeType::string));
    }
    return recorded;
}

// The model's properties with their kinds, in declaration order.
std::vector<std::pair<std::pair<std::string, std::string>, std::string>> modelProperties(const Model& model) {
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> out;
    for (const auto& e : model.entities()) {
        // The empty property name stands for the entity itself; prepareSchema looks up that key to
        // learn whether the entity's table is new.
        out.push_back({{e->name(), ""}, "entity"});
        for (const auto& a : e->attributes()) out.push_back({{e->name(), a.name}, kindName(a.type)});
        for (const auto& r : e->relationships()) out.push_back({{e->name(), r.name}, kindName(r)});
    }
    return out;
}

Error migrationError(const std::string& what) { return storeError(StoreErrorCode::migration, what); }

// Trigger names share one space across the whole database, so the entity's name is included; the
// column's name needs only the attribute.
std::string fingerprintTrigger(const EntityDescription& e, const AttributeDescription& a) {
    return "_" + e.name() + "_" + a.name + "_fingerprint";
}

// The fingerprint column is emptied by any update of the bytes that leaves it as it was: only
// a writer that knows the column writes a new fingerprint with new bytes.
Result<void> guardFingerprintColumn(SqlConnection& connection, const EntityDescription& e, const AttributeDescription& a) {
    const auto trigger = quoted(fingerprintTrigger(e, a));
    const auto table = quoted(e.name());
    const auto column = quoted(fingerprintColumn(a));
    // Dropped first so that the trigger ends up with the text below even if one of that name was
    // there.
    if (auto r = connection.execute("DROP TRIGGER IF EXISTS " + trigger); !r) return r;
    // IS also treats two NULLs as equal. With a stored fingerprint of 7, an update of the bytes
    // alone sees 7 IS 7 and empties it; one that also writes 9 sees 9 IS 7, which is false, and
    // keeps 9. The inner update sets only the fingerprint, not the bytes, so it does not fire this
    // trigger again.
    return connection.execute("CREATE TRIGGER " + trigger + " AFTER UPDATE OF " + quoted(a.name) + " ON " + table + " WHEN NEW." +
                              column + " IS OLD." + column + " BEGIN UPDATE " + table + " SET " + column +
                              " = NULL WHERE pk = NEW.pk; END");
}

std::uint32_t attributesWithFingerprintColumns(const EntityDescription& e) {
    std::uint32_t attributes = 0;
    for (std::size_t i = 0; i < e.attributes().size(); ++i) {
        // Bit i stands for the attribute at index i: attributes 0 and 2 give 1 | 4 = 5.
        if (hasFingerprintColumn(e.attributes()[i])) attributes |= std::uint32_t(1) << i;
    }
    return attributes;
}

// The fingerprint columns of each entity's table (a bit per attribute index), and which of them
// have their trigger.
struct FingerprintColumnsFound {
    // Both sets are indexed by the entity's index(), and a guarded bit is set only where the
    // column's bit is.
    StoredFingerprints columns;
    StoredFingerprints guarded;
};

// The names a statement reads in its column `column`.
Result<std::set<std::string>> namesRead(SqlConnection& connection, const std::string& sql, int column) {
    std::set<std::string> names;
    auto stmt = connection.prepare(sql);
    if (!stmt) return stmt.error();
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return row.error();
        if (!*row) return names;
        names.insert(std::get<std::string>((*stmt)->column(column, AttributeType::string)));
    }
}

// Looks at the real tables and triggers, not at the metadata, which has no entries for fingerprint
// columns.
Result<FingerprintColumnsFound> findFingerprintColumns(SqlConnection& connection, const Model& model) {
    auto triggers = namesRead(connection, "SELECT name FROM sqlite_master WHERE type = 'trigger'", 0);
    if (!triggers) return triggers.error();
    FingerprintColumnsFound found;
    found.columns.assign(model.entities().size(), 0);
    found.guarded.assign(model.entities().size(), 0);
    for (const auto& e : model.entities()) {
        if (attributesWithFingerprintColumns(*e) == 0) continue;
        // Column 1 of table_info is the column's name. A table that does not exist gives no rows
        // instead of an error, so a new store simply has no bits set.
        auto columns = namesRead(connection, "PRAGMA table_info(" + quoted(e->name()) + ")", 1);
        if (!columns) return columns.error();
        for (std::size_t i = 0; i < e->attributes().size(); ++i) {
            const auto& a = e->attributes()[i];
            if (!hasFingerprintColumn(a) || !columns->count(fingerprintColumn(a))) continue;
            found.columns[e->index()] |= std::uint32_t(1) << i;
            // The trigger is matched by name alone; its text is not compared.
            if (triggers->count(fingerprintTrigger(*e, a))) found.guarded[e->index()] |= std::uint32_t(1) << i;
        }
    }
    return found;
}

StoredFingerprints trusted(const FingerprintColumnsFound& found) {
    StoredFingerprints fingerprints = found.columns;
    // Columns 5 (attributes 0 and 2) with guarded 1 leave 1: attribute 2 has a column but no
    // trigger and is treated as having no stored fingerprint.
    for (std::size_t i = 0; i < fingerprints.size(); ++i) fingerprints[i] &= found.guarded[i];
    return fingerprints;
}

Result<StoredFingerprints> trustedFingerprintColumns(SqlConnection& connection, const Model& model) {
    auto found = findFingerprintColumns(connection, model);
    if (!found) return found.error();
    return trusted(*found);
}

// Makes the table with its attributes and to-one keys. Fingerprint columns, foreign key indexes
// and join tables are left to later steps of prepareSchema, which must run for a new entity too.
Result<void> createEntityTable(SqlConnection& connection, const Model& model, const EntityDescription& e) {
    std::string sql = "CREATE TABLE " + quoted(e.name()) + " (pk INTEGER PRIMARY KEY, _version INTEGER NOT NULL DEFAULT 1";
    for (const auto& a : e.attributes()) sql += ", " + quoted(a.name) + " " + sqlType(a.type);
    for (const auto& r : e.relationships()) {
        if (r.isToMany) continue;
        // The deferred constraint is checked at commit, so rows that point at each other can be
        // written in any order within a transaction. SQLite also accepts a reference to a table
        // not made yet, so the entities may be created in model order even when they refer to each
        // other.
        sql += ", " + quoted(foreignKeyColumn(r)) + " INTEGER REFERENCES " + quoted(r.destinationEntity) +
               "(pk) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED";
    }
    sql += ")";
    if (auto r = connection.execute(sql); !r) return r;
    (void)model;
    return {};
}

// Gives a table the fingerprint column of `a`, or guards the one it has: a column found
// without its trigger may hold fingerprints of bytes changed since, so they are emptied first.
Result<void> addFingerprintColumn(SqlConnection& connection, const EntityDescription& e, const AttributeDescription& a,
                                  bool columnExists) {
    const auto column = quoted(fingerprintColumn(a));
    // A column just added reads NULL in the existing rows, so both branches start with no
    // fingerprint stored.
    const auto sql = columnExists ? "UPDATE " + quoted(e.name()) + " SET " + column + " = NULL"
                                  : "ALTER TABLE " + quoted(e.name()) + " ADD COLUMN " + column + " INTEGER";
    if (auto r = connection.execute(sql); !r) return r;
    // Comes last because a trigger can only name a column that exists, and because the trigger is
    // what marks the column as usable on the next look.
    return guardFingerprintColumn(connection, e, a);
}

// Without the index, deleting a destination row makes SQLite scan this whole table for keys to set
// to NULL.
Result<void> createForeignKeyIndex(SqlConnection& connection, const EntityDescription& e, const RelationshipDescription& r) {
    return connection.execute("CREATE INDEX IF NOT EXISTS " + quoted(e.name() + "_" + foreignKeyColumn(r)) + " ON " +
                              quoted(e.name()) + "(" + quoted(foreignKeyColumn(r)) + ")");
}

Result<void> createJoinTable(SqlConnection& connection, const EntityDescription& e, const RelationshipDescription& r) {
    std::string table = quoted(joinTableName(e, r));
    // The primary key keeps a pair from being stored twice and serves lookups by owner. Deleting
    // either end removes the link.
    if (auto c = connection.execute("CREATE TABLE " + table + " (owner INTEGER NOT NULL REFERENCES " + quoted(e.name()) +
                                    "(pk) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, target INTEGER NOT NULL "
                                    "REFERENCES " + quoted(r.destinationEntity) +
                                    "(pk) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED, PRIMARY KEY (owner, target))");
        !c) {
        return c;
    }
    // The primary key begins with owner, so finding links by target, as the cascade from a deleted
    // target does, needs an index of its own.
    return connection.execute("CREATE INDEX " + quoted(joinTableName(e, r) + "_target") + " ON " + table + "(target)");
}

Result<void> addAttributeColumn(SqlConnection& connection, const EntityDescription& e, const AttributeDescription& a) {
    if (auto c = connection.execute("ALTER TABLE " + quoted(e.name()) + " ADD COLUMN " + quoted(a.name) + " " + sqlType(a.type)); !c) {
        return c;
    }
    // The added column already reads NULL in the existing rows, so a null default needs no update.
    if (isNull(a.defaultValue)) return {};
    // ALTER TABLE takes no bound parameters, so the default is written to the existing rows by a
    // separate update. Their _version stays as it was.
    auto update = connection.prepare("UPDATE " + quoted(e.name()) + " SET " + quoted(a.name) + " = ?");
    if (!update) return update.error();
    (*update)->bind(1, a.defaultValue);
    return (*update)->run();
}

Result<void> record(SqlConnection& connection, const std::string& entity, const std::string& property, const std::string& kind) {
    auto insert = connection.prepare(std::string("INSERT OR REPLACE INTO ") + kMetadataTable + " (entity, property, kind) VALUES (?, ?, ?)");
    if (!insert) return insert.error();
    (*insert)->bindAll({Value(entity), Value(property), Value(kind)});
    return (*insert)->run();
}

}  // namespace

// A relationship "author" is kept in the column "author_pk". The name is part of the stored
// layout: another suffix would not find the keys of existing stores.
std::string foreignKeyColumn(const RelationshipDescription& relationship) { return relationship.name + "_pk"; }

std::string joinTableName(const EntityDescription& entity, const RelationshipDescription& relationship) {
    return entity.name() + "_" + relationship.name;
}

// A to-many relationship with an inverse gets neither a column nor a table of its own.
bool usesJoinTable(const RelationshipDescription& relationship) {
    return relationship.isToMany && relationship.inverseName.empty();
}

bool hasFingerprintColumn(const AttributeDescription& attribute) { return attribute.loadsOnFirstRead && attribute.fingerprint; }

// Differs from the trigger's name by lacking the entity: attribute "photo" gives
// "_photo_fingerprint".
std::string fingerprintColumn(const AttributeDescription& attribute) { return "_" + attribute.name + "_fingerprint"; }

Result<bool> holdsStoreSchema(SqlConnection& connection) {
    auto table = connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!table) return table.error();
    (*table)->bind(1, Value(std::string(kMetadataTable)));
    auto row = (*table)->step();
    if (!row) return row.error();
    // Copied before the reset below. The statement still stands on its row when one is found, and
    // left there it would keep a read open on the database.
    const bool found = *row;
    (*table)->reset();
    return found;
}

// Checks a store without changing it. Each property of the model must be recorded with the same
// kind, but recorded properties the model lacks are accepted, unlike in prepareSchema. Missing
// fingerprint columns are no error either: their bits are just absent from the result.
Result<StoredFingerprints> checkSchema(SqlConnection& connection, const Model& model) {
    bool hasMetadata = false;
    bool hasOtherTables = false;
    auto recorded = readRecorded(connection, hasMetadata, hasOtherTables);
    if (!recorded) return recorded.error();
    if (!hasMetadata) return migrationError("the store was not made by this model");
    for (const auto& [key, kind] : modelProperties(model)) {
        auto it = recorded->find(key);
        if (it == recorded->end() || it->second != kind) {
            return migrationError("the store lacks " + key.first + "." + key.second);
        }
    }
    return trustedFingerprintColumns(connection, model);
}

// Brings a store up to the model in two stages: the comparison refuses what cannot be done by
// adding, before anything is written, then the transaction adds what is lacking.
Result<StoredFingerprints> prepareSchema(SqlConnection& connection, const Model& model, bool migrate, bool* madeNew) {
    bool hasMetadata = false;
    bool hasOtherTables = false;
    auto recordedResult = readRecorded(connection, hasMetadata, hasOtherTables);
    if (!recordedResult) return recordedResult.error();
    // True only for a database without tables of its own; set before the checks below, so it also
    // has a value when they fail.
    if (madeNew) *madeNew = !hasMetadata && !hasOtherTables;
    const Recorded& recorded = *recordedResult;
    if (!hasMetadata && hasOtherTables) return migrationError("the store was not made by this model");

    auto properties = modelProperties(model);
    std::set<std::pair<std::string, std::string>> wanted;
    for (const auto& p : properties) wanted.insert(p.first);
    for (const auto& [key, kind] : recorded) {
        // Dropping a property would lose its data, so a model that lacks a recorded one is refused
        // whatever `migrate` says.
        if (!wanted.count(key)) return migrationError("the model no longer has " + key.first + "." + key.second);
    }
    bool differs = false;
    for (const auto& [key, kind] : properties) {
        auto it = recorded.find(key);
        if (it == recorded.end()) {
            // A property not recorded can be added, while a recorded one of another kind would
            // need its data converted and ends in an error.
            differs = true;
        } else if (it->second != kind) {
            return migrationError("the model changes the type of " + key.first + "." + key.second);
        }
    }
    auto fingerprints = findFingerprintColumns(connection, model);
    if (!fingerprints) return fingerprints.error();
    const auto stored = trusted(*fingerprints);
    bool fingerprintsMissing = false;
    // The bits the model asks for against those found with their trigger: wanted 5, found 1 means
    // work to do.
    for (const auto& e : model.entities()) fingerprintsMissing |= stored[e->index()] != attributesWithFingerprintColumns(*e);
    // A store that lacks only fingerprint columns opens as it is when migration is off.
    if (!differs && !(fingerprintsMissing && migrate)) return stored;
    // A store without metadata passes even with migration off: filling an empty database is
    // creation, not migration.
    if (hasMetadata && !migrate) return migrationError("the store needs migration and automatic migration is off");

    // IMMEDIATE takes the write lock at once, so another writer makes this fail here instead of
    // halfway through the changes.
    if (auto r = connection.execute("BEGIN IMMEDIATE"); !r) return r.error();
    // Gathers the steps so that each early return reaches the one rollback below. SQLite's table
    // changes are transactional, so that undoes created tables as well.
    auto work = [&]() -> Result<void> {
        if (!hasMetadata) {
            if (auto c = connection.execute(std::string("CREATE TABLE ") + kMetadataTable +
                                            " (entity TEXT NOT NULL, property TEXT NOT NULL, kind TEXT NOT NULL, "
                                            "PRIMARY KEY (entity, property))");
                !c) {
                return c;
            }
        }
        // The metadata does not record this table, so IF NOT EXISTS decides whether it has to be
        // made.
        if (auto c = connection.execute("CREATE TABLE IF NOT EXISTS _quorin_keys (entity TEXT PRIMARY KEY, max INTEGER NOT NULL)"); !c) {
            return c;
        }
        for (const auto& e : model.entities()) {
            bool newEntity = !recorded.count({e->name(), ""});
            if (newEntity) {
                if (auto c = createEntityTable(connection, model, *e); !c) return c;
            }
            for (const auto& a : e->attributes()) {
                // A new entity's table was created with its attributes; adding them again would
                // fail as duplicate columns.
                if (newEntity || recorded.count({e->name(), a.name})) continue;
                if (auto c = addAttributeColumn(connection, *e, a); !c) return c;
            }
            for (const auto& r : e->relationships()) {
                // Relationships of a new entity are not skipped as its attributes are: their join
                // tables and key indexes are still to be made.
                if (!newEntity && recorded.count({e->name(), r.name})) continue;
                if (usesJoinTable(r)) {
                    if (auto c = createJoinTable(connection, *e, r); !c) return c;
                } else if (!r.isToMany) {
                    // createEntityTable already gave a new table this column, so only the index is
                    // left to make for it.
                    if (!newEntity) {
                        if (auto c = connection.execute("ALTER TABLE " + quoted(e->name()) + " ADD COLUMN " +
                                                        quoted(foreignKeyColumn(r)) + " INTEGER REFERENCES " +
                                                        quoted(r.destinationEntity) + "(pk) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED");
                            !c) {
                            return c;
                        }
                    }
                    if (auto c = createForeignKeyIndex(connection, *e, r); !c) return c;
                }
            }
        }
        // Every table is there now. Found again within the transaction: another connection may
        // have added some meanwhile.
        auto found = findFingerprintColumns(connection, model);
        if (!found) return found.error();
        for (const auto& e : model.entities()) {
            const auto index = e->index();
            for (std::size_t i = 0; i < e->attributes().size(); ++i) {
                const auto bit = std::uint32_t(1) << i;
                // Skipped only when both column and trigger are there. A column without its
                // trigger goes on, and the last argument makes it be emptied instead of added.
                if (!hasFingerprintColumn(e->attributes()[i]) || (found->columns[index] & found->guarded[index] & bit) != 0) continue;
                if (auto c = addFingerprintColumn(connection, *e, e->attributes()[i], (found->columns[index] & bit) != 0); !c) return c;
            }
        }
        // Recorded in the same transaction as the tables, so the metadata never names a column
        // whose creation was rolled back.
        for (const auto& [key, kind] : properties) {
            if (recorded.count(key)) continue;
            if (auto c = record(connection, key.first, key.second, kind); !c) return c;
        }
        return {};
    };
    if (auto r = work(); !r) {
        (void)connection.execute("ROLLBACK");
        // Returns the error that stopped the work, not the outcome of the rollback.
        return r.error();
    }
    if (auto r = connection.execute("COMMIT"); !r) return r.error();
    // Looked up afresh, since the bits found before the transaction lack the columns and triggers
    // it added.
    return trustedFingerprintColumns(connection, model);
}

}  // namespace quorin::objectstore
