#pragma once
// The managed object model "FileModel": a scan's results and the duplicates monitor's state.
//
// Entities (each named after its class without the "QN" prefix): Duplicate, Equivalence,
// ActivityLogItem, DuplicateMonitorState, RecentDuplicate, RawData. Every attribute the classes
// read without a test has a default, so a bare record (the monitor's first state, a group that is
// briefly empty) saves and reads back.
//
// Delete rules: deleting a group deletes its duplicates, and deleting a duplicate deletes its
// recent-duplicate record; deleting the monitor state deletes its groups and recent duplicates.
// Deleting a duplicate or a recent duplicate never deletes its group or its duplicate.

#include <memory>

#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "platform/error/Result.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

namespace quorin {

inline constexpr const char* kFileModelName = "FileModel";

// The model's revisions, oldest first. Each adds attributes only, so a store written under an
// earlier one opens under a later one by automatic migration (the new columns read as none).
enum class FileModelRevision {
    first,
    // Duplicate.nodeFacts: what counting reads of a copy's node (NodeCountingFacts.h).
    nodeFacts,
    // Equivalence.availableConfigurationsFacts: what its available configurations hold
    // (AvailableConfigurationsFacts.h).
    configurationsFacts,
    // Duplicate.cleaningNoteFacts: what counting reads of a copy's cleaning note
    // (CleaningNoteFacts.h).
    cleaningNoteFacts,
    current = cleaningNoteFacts,
};

// A new finished model; the process keeps one of the current revision
// (FileModelModule::managedObjectModel()).
Result<std::shared_ptr<const objectstore::Model>> makeFileModel(FileModelRevision revision = FileModelRevision::current);

// Adds the indexes of the fetches made on these stores (a group's duplicates, cleanID,
// uniqueIdentifier, rawKind with index) to the coordinator's store; nothing for a read-only store.
// Idempotent.
Result<void> createFileModelIndexes(objectstore::PersistentStoreCoordinator& coordinator);

// Adds the store `specification` describes to its coordinator, then its indexes: the way the
// results store and the monitor store open, so that their lookups never scan whole tables, also
// in a file written before an index existed. The first error (adding, indexing) is the result.
Result<void> buildFileModelPersistentStore(const TZPersistentStoreSpecification& specification);

}  // namespace quorin
