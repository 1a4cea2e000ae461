#pragma once
// Registers what the detection workflow archives in the session state with
// the shared class registry under their module-qualified names (the criterion boxes and the
// results state). Runs once per process.

namespace quorin {

void registerDuplicatesDetectionWorkflowArchiveClasses();

}  // namespace quorin
