#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/objectstore/Predicate.h"

namespace quorin::objectstore {

struct FetchRequest {
    std::string entityName;
    std::optional<Predicate> predicate;
    std::vector<SortDescriptor> sortDescriptors;
    std::size_t fetchLimit = 0;  // 0: all
    std::size_t fetchOffset = 0;
    // Relationships (or key paths of relationships) loaded for all results in batches.
    std::vector<std::string> relationshipKeyPathsForPrefetching;
    // Refetched objects without unsaved changes take the store's current values.
    bool shouldRefreshRefetchedObjects = false;
    // Pending inserts that match are included and pending deletes left out.
    bool includesPendingChanges = true;
};

}  // namespace quorin::objectstore
