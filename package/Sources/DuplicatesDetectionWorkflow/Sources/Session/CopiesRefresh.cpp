#include "DuplicatesDetectionWorkflow/Sources/Session/CopiesRefresh.h"

#include <set>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

void refreshCopiesAndTheirGroups(objectstore::ManagedObjectContext& context, const std::vector<std::shared_ptr<QNDuplicate>>& copies) {
    std::set<std::shared_ptr<QNEquivalence>> groups;
    for (const auto& copy : copies) {
        context.refresh(copy, true);
        if (auto group = copy->equivalence()) groups.insert(std::move(group));
    }
    for (const auto& group : groups) context.refresh(group, true);
}

}  // namespace quorin
