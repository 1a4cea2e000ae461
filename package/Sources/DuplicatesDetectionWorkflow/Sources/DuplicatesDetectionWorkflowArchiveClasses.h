#pragma once
// Registers what the detection workflow archives in the session state with the shared class
// registry: the criterion boxes, the results state and the presenters' state under their
// module-qualified names, the scan-location view model and specification under their own, and the
// file model's classes they hold (the scan location), and the session's state file with its state
// and status classes. Runs once per process.

namespace quorin {

void registerDuplicatesDetectionWorkflowArchiveClasses();

}  // namespace quorin
