#pragma once
// A scan result's group archives made ahead (ArchivesAhead.h) for the writer context that inserts
// the groups: each copy's node through the registered coder's detached encoder (DuplicateNodeCoder.h)
// and each group's available and current selection configurations through the transformers of the
// group's attributes. What cannot be archived off the context's queue comes as none and is archived
// when its group is inserted, as before; the stored bytes are the same either way.
//
// The values to archive are copied (shared pointers to the immutable nodes and configurations), so
// workers never read the result itself.

#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/Results/ArchivesAhead.h"
#include "ScanningService/Sources/Results/ScanningServiceResult.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

using GroupArchivesAhead = ArchivesAhead<ScanningServiceDetectionResult::Archived>;

// Item i is result.detectionResults[i]. Made on the writer context's queue once the context holds
// the scan's values (its scan locations); the work goes to the primary background pool, less the
// thread the writer runs on. Null when nothing can be archived ahead.
std::unique_ptr<GroupArchivesAhead> archiveGroupsAhead(objectstore::ManagedObjectContext& writer, const ScanningServiceResult& result);

}  // namespace quorin
