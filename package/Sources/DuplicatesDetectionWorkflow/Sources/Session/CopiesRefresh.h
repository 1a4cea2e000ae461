#pragma once
// What follows a clean or a put back on the main thread: the copies it worked on and their groups
// take in what the cleaning context saved.

#include <memory>
#include <vector>

namespace quorin {

namespace objectstore {
class ManagedObjectContext;
}
class QNDuplicate;

// Refreshes `copies` with their unsaved changes merged, then each of their groups once.
void refreshCopiesAndTheirGroups(objectstore::ManagedObjectContext& context, const std::vector<std::shared_ptr<QNDuplicate>>& copies);

}  // namespace quorin
