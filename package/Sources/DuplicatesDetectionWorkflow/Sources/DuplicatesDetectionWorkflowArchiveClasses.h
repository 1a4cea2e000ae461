#pragma once
// Registers what the detection workflow archives in the session state (the criterion boxes) with
// the shared class registry under their module-qualified names. Runs once per process.

namespace quorin {

void registerDuplicatesDetectionWorkflowArchiveClasses();

}  // namespace quorin
