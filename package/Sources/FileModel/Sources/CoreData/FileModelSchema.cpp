/*
 * Describes the object model in code, entity by entity, and adds SQL indexes to a store built from
 * it. makeFileModel includes the attributes of a later revision only when the revision asked for
 * reaches them, then finishes the model and hands it out as const. buildFileModelPersistentStore
 * builds the store first and indexes it second, since the index statements name its tables. Those
 * statements are plain text, so a renamed entity or attribute has to be renamed in kIndexes by
 * hand.
 */
#include "FileModel/Sources/CoreData/FileModelSchema.h"

#include "FileModel/Sources/CoreData/AvailableConfigurationsFacts.h"
#include "FileModel/Sources/CoreData/FileModelValueTransformers.h"
#include "FileModel/Sources/CoreData/NodeCountingFacts.h"
#include "FileModel/Sources/CoreData/QNActivityLogItem.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNDuplicateMonitorState.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/QNRawData.h"
#include "FileModel/Sources/CoreData/QNRecentDuplicate.h"
#include "platform/objectstore/Predicate.h"

namespace quorin {

namespace {

using objectstore::AttributeType;
using objectstore::DeleteRule;
using objectstore::entityName;

// Shared defaults whose C++ types are spelled out to match the integer64, boolean and string
// attributes they are given to.
const objectstore::Value kZero = std::int64_t(0);
const objectstore::Value kNo = false;
const objectstore::Value kEmptyText = std::string();

// (table, index name, columns): names are fixed here, never taken from input.
struct IndexDescription {
    const char* table;
    const char* name;
    // Goes into the statement as written, so each column carries its own quotes and a list its
    // commas; `table` and `name` get their quotes when the statement is built.
    const char* columns;
};

// The last row becomes CREATE INDEX IF NOT EXISTS "RawData_rawKind_index" ON "RawData" ("rawKind",
// "index"). The quotes matter there, as index is an SQL keyword. With rawKind first, the same
// index also serves a lookup by rawKind alone.
constexpr IndexDescription kIndexes[] = {
    {"Duplicate", "Duplicate_cleanID", "\"cleanID\""},
    {"Duplicate", "Duplicate_identifier", "\"identifier\""},
    {"Equivalence", "Equivalence_uniqueIdentifier", "\"uniqueIdentifier\""},
    {"ActivityLogItem", "ActivityLogItem_uniqueIdentifier", "\"uniqueIdentifier\""},
    {"RawData", "RawData_rawKind_index", "\"rawKind\", \"index\""},
};

}  // namespace

Result<std::shared_ptr<const objectstore::Model>> makeFileModel(FileModelRevision revision) {
    auto model = std::make_shared<objectstore::Model>(kFileModelName);

    // Relationships give their target by name, so Duplicate can point to Equivalence before that
    // entity is described. Both sides of a pair name each other (`equivalence` here, `duplicates`
    // there) and have to be changed together. The reference is kept for the revision attributes
    // below and is finished with before the next entity is added.
    auto& duplicate = model->entity(entityName<QNDuplicate>())
                          .objectClass<QNDuplicate>()
                          .attribute("identifier", AttributeType::integer64, kZero)
                          .toOne("equivalence", entityName<QNEquivalence>(), "duplicates", DeleteRule::nullify)
                          .toOne("recentDuplicate", entityName<QNRecentDuplicate>(), "duplicate", DeleteRule::cascade)
                          .attribute(QNDuplicate::kNodeDataKey, AttributeType::binary)
                          .attribute("cleaningNoteData", AttributeType::binary)
                          .transformable("privateEquivalenceInfo", kEquivalenceInfoTransformerName)
                          .attribute("privateEquivalenceKind", AttributeType::string)
                          .attribute("cleanID", AttributeType::integer64, kZero)
                          .attribute("ignored", AttributeType::boolean, kNo)
                          // Hundreds of bytes per copy that counting and selection never read: the
                          // facts kept of them are checked against the hash kept in their place.
                          .loadedOnFirstRead(QNDuplicate::kNodeDataKey, hashOfArchive)
                          .loadedOnFirstRead(QNDuplicate::kCleaningNoteDataKey, hashOfArchive);
    // The comparisons rely on the enumerators standing oldest first: a model of
    // configurationsFacts gets the node facts but not the cleaning note facts, and one of `first`
    // gets neither. A new revision therefore goes after the existing ones; put between them, it
    // would shift what the tests stand for.
    if (revision >= FileModelRevision::nodeFacts) duplicate.attribute(QNDuplicate::kNodeFactsKey, AttributeType::binary);
    if (revision >= FileModelRevision::cleaningNoteFacts) duplicate.attribute(kCleaningNoteFactsKey, AttributeType::binary);

    auto& equivalence = model->entity(entityName<QNEquivalence>())
                            .objectClass<QNEquivalence>()
                            .attribute("uniqueIdentifier", AttributeType::integer64, kZero)
                            .attribute("expanded", AttributeType::boolean, kNo)
                            .attribute("lastResortName", AttributeType::string, kEmptyText)
                            .toMany("duplicates", entityName<QNDuplicate>(), "equivalence", DeleteRule::cascade)
                            .toOne("duplicatesMonitorState", entityName<QNDuplicateMonitorState>(), "equivalences", DeleteRule::nullify)
                            .transformable("initialSelectionConfiguration", kSelectionConfigurationTransformerName)
                            .transformable("currentSelectionConfiguration", kSelectionConfigurationTransformerName)
                            .transformable("availableSelectionConfigurations", kSelectionConfigurationTransformerName)
                            .attribute("initialOriginalDuplicateID", AttributeType::integer64, kZero)
                            .transformable("privateEquivalenceInfo", kEquivalenceInfoTransformerName)
                            .attribute("privateEquivalenceKind", AttributeType::string)
                            .attribute("rawSelectedDifference", AttributeType::string, kEmptyText)
                            // Most of a group's bytes, which neither whether a copy is selected nor
                            // the counting of the results reads: a fetch of every group for them
                            // copied and freed them all.
                            .loadedOnFirstRead(QNEquivalence::kInitialSelectionConfigurationKey)
                            .loadedOnFirstRead(QNEquivalence::kAvailableSelectionConfigurationsKey);
    // Loaded on first read like the configurations it is about, so that a fetch of many groups
    // does not carry it along.
    if (revision >= FileModelRevision::configurationsFacts) {
        equivalence.attribute(kAvailableConfigurationsFactsKey, AttributeType::binary).loadedOnFirstRead(kAvailableConfigurationsFactsKey);
    }

    // An item keeps its group's number instead of a relationship, so no delete rule ties the two:
    // the item outlives its group, and the fetch then finds nothing.
    model->entity(entityName<QNActivityLogItem>())
        .objectClass<QNActivityLogItem>()
        .attribute("uniqueIdentifier", AttributeType::integer64, kZero)
        .attribute("date", AttributeType::date)
        .transformable("currentSelectionConfiguration", kSelectionConfigurationTransformerName)
        .transformable("previousSelectionConfiguration", kSelectionConfigurationTransformerName)
        .attribute("equivalenceIdentifier", AttributeType::integer64, kZero)
        .fetched("equivalences", entityName<QNEquivalence>(),
                 [](const objectstore::ManagedObject& item) {
                     // Builds a predicate rather than comparing here: an item whose
                     // equivalenceIdentifier is 42 fetches the groups whose uniqueIdentifier is
                     // 42. Both attributes default to 0, so an item that was never given a number
                     // matches groups that were never given one.
                     return objectstore::Key("uniqueIdentifier") == item.value("equivalenceIdentifier");
                 })
        .attribute("rawInteractionType", AttributeType::string, kEmptyText);

    // The empty inverse of `recentDuplicates` stands because RecentDuplicate has no relationship
    // back to the state, while Equivalence has one. Deleting the state reaches a group's copies in
    // two steps, through `equivalences` and then each group's `duplicates`.
    model->entity(entityName<QNDuplicateMonitorState>())
        .objectClass<QNDuplicateMonitorState>()
        .toMany("recentDuplicates", entityName<QNRecentDuplicate>(), {}, DeleteRule::cascade)
        .toMany("equivalences", entityName<QNEquivalence>(), "duplicatesMonitorState", DeleteRule::cascade)
        .transformable("monitoredLocations", kMonitoredLocationInfosTransformerName)
        .attribute("hadScanLocations", AttributeType::boolean, kNo)
        .attribute("cachedRecentDuplicatesSize", AttributeType::integer64, kZero)
        .attribute("automaticThresholdSize", AttributeType::integer64, kZero)
        .transformable("urlsToMonitor", kFileURLSetTransformerName);

    // `foundDate` has no default, so a new record has none until it is set, while `status` starts
    // at 0.
    model->entity(entityName<QNRecentDuplicate>())
        .objectClass<QNRecentDuplicate>()
        .toOne("duplicate", entityName<QNDuplicate>(), "recentDuplicate", DeleteRule::nullify)
        .attribute("foundDate", AttributeType::date)
        .attribute("status", AttributeType::integer64, kZero);

    // No relationship of the model leads to these records, so no cascade removes them; whoever
    // stores them also has to delete them.
    model->entity(entityName<QNRawData>())
        .objectClass<QNRawData>()
        .attribute(QNRawData::kRawKindKey, AttributeType::string, kEmptyText)
        .attribute(QNRawData::kIndexKey, AttributeType::integer64, kZero)
        .attribute(QNRawData::kDataKey, AttributeType::binary);

    // A model that does not finish is dropped and its error returned, so callers hold finished
    // models only, and as const.
    if (auto finished = model->finish(); !finished) return finished.error();
    return std::shared_ptr<const objectstore::Model>(std::move(model));
}

Result<void> createFileModelIndexes(objectstore::PersistentStoreCoordinator& coordinator) {
    // Success rather than an error, so that a read-only store still opens; its lookups make do
    // with the indexes its file already has.
    if (coordinator.isReadOnly()) return {};
    return coordinator.withConnection([](objectstore::SqlConnection& connection) -> Result<void> {
        for (const auto& index : kIndexes) {
            // IF NOT EXISTS goes by the index name alone. Changing the columns of a row in
            // kIndexes while keeping its name would leave the old index in place in existing
            // files, so changed columns need a new name.
            const std::string sql = std::string("CREATE INDEX IF NOT EXISTS \"") + index.name + "\" ON \"" + index.table +
                                    "\" (" + index.columns + ")";
            if (auto created = connection.execute(sql); !created) return created;
        }
        return {};
    });
}

Result<void> buildFileModelPersistentStore(const TZPersistentStoreSpecification& specification) {
    // When this fails no indexing is tried. When the indexing fails, its error is returned
    // although the store has already been built.
    if (auto built = specification.buildPersistentStore(); !built) return built;
    return createFileModelIndexes(*specification.persistentStoreCoordinator());
}

}  // namespace quorin
