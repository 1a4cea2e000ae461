#pragma once
// The request of a put back, what it reports while it runs and what it ends with.

#include <memory>
#include <vector>

#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "Tools/Sources/CoreData/TZManagedObjectContextSpecification.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/objectstore/ObjectID.h"

namespace quorin {

// Puts back the removed copies with these identities, in a context of its own on the results store.
struct RevertingRequest {
    std::shared_ptr<const TZManagedObjectContextSpecification> managedObjectContextSpecification;
    std::vector<ScanLocationPtr> scanLocations;
    std::vector<objectstore::ObjectID> duplicateIDs;
    std::shared_ptr<const ExtendedAutoselectionRules> autoselectionRules;
    std::shared_ptr<const TZURLResolver> resolver;
    // Only records what a stopped put back already did, as a launch after a crash asks
    // (InterruptedWork.h): every removed copy of the store that is back at its place, or on its way
    // back beside it, is put back and recorded so; nothing else is touched. `duplicateIDs` is not read.
    bool reconcileOnly = false;
};

// The copies put back and those that could not be, in the order they were handled; a requested
// copy that was not removed is in neither.
struct RevertingResult {
    std::vector<objectstore::ObjectID> revertedDuplicateIDs;
    std::vector<objectstore::ObjectID> failedDuplicateIDs;
};

// The part of the requested copies handled so far (0 to 1).
struct RevertingReport {
    double progressChanged = 0;
};

}  // namespace quorin
