#include "DuplicatesDetectionWorkflow/Sources/Session/CopiesRefresh.h"

#include <set>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

void refreshCopiesAndTheirGroups(objectstore::ManagedObjectContext& context, const std::vector<std::shared_ptr<QNDuplicate>>& copies) {
    // Each list in one call: the rows are read a batch at a time, not one query per object.
    context.refresh(std::vector<std::shared_ptr<objectstore::ManagedObject>>(copies.begin(), copies.end()), true);
    std::set<std::shared_ptr<QNEquivalence>> groups;
    for (const auto& copy : copies) {
        if (auto group = copy->equivalence()) groups.insert(std::move(group));
    }
    context.refresh(std::vector<std::shared_ptr<objectstore::ManagedObject>>(groups.begin(), groups.end()), true);
}

}  // namespace quorin
