#pragma once
// What a review of the duplicates monitor's findings starts from: the monitor's context, the groups
// to review (none: all of them) and the scan locations they came from. Least form.

#include <memory>
#include <optional>
#include <vector>

#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "platform/objectstore/ObjectID.h"

namespace quorin::objectstore {
class ManagedObjectContext;
}

namespace quorin {

struct DuplicatesMonitorReviewSpec {
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::optional<std::vector<objectstore::ObjectID>> equivalenceIDs;
    std::vector<ScanLocationPtr> scanLocations;
};

}  // namespace quorin
