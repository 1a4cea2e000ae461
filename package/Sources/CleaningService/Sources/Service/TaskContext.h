#pragma once
// What the cleaning and put-back tasks share: the private context each works in, set up with the
// request's scan locations, auto-selection rules and resolver and without undo (nothing they
// change is undoable), and the seams a test may replace.

#include <functional>
#include <memory>
#include <vector>

#include "CleaningService/Sources/Performers/FileActionPerformers.h"
#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "Tools/Sources/CoreData/TZManagedObjectContextSpecification.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

struct CleaningTaskOptions {
    // The file operations, the Trash and the waits of the actions; the running system's when none.
    std::function<FileActionEnvironment()> environment;
    // Saves the task's context after each item; the context's own save when none.
    std::function<Result<void>(objectstore::ManagedObjectContext&)> save;
};

// Built synchronously; the caller then runs its work on the context's queue.
std::shared_ptr<objectstore::ManagedObjectContext> buildTaskContext(
    const TZManagedObjectContextSpecification& specification, const std::vector<ScanLocationPtr>& scanLocations,
    const std::shared_ptr<const ExtendedAutoselectionRules>& autoselectionRules, const std::shared_ptr<const TZURLResolver>& resolver);

FileActionEnvironment taskEnvironment(const CleaningTaskOptions& options);
Result<void> saveTaskContext(const CleaningTaskOptions& options, objectstore::ManagedObjectContext& context);

}  // namespace quorin
