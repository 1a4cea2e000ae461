#pragma once
// What follows a clean or a put back on the main thread: the copies it worked on and their groups
// take in what the cleaning context saved.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/dispatch/Future.h"

namespace quorin {

namespace objectstore {
class ManagedObjectContext;
}
class QNDuplicate;

// Refreshes `copies` with their unsaved changes merged, then each of their groups once.
void refreshCopiesAndTheirGroups(objectstore::ManagedObjectContext& context, const std::vector<std::shared_ptr<QNDuplicate>>& copies);

// The objects refreshCopiesAndTheirGroupsInTurns() refreshes in one turn of the main loop: the
// 100,000 copies and groups of a clean of 60,000 copies took 0.4 to 1.2 s to refresh in one, and
// parts of 4,000 up to 80 ms each with the machine loaded.
inline constexpr std::size_t kObjectsRefreshedPerTurn = 2'000;

// The same, at most `objectsPerTurn` (at least 1) of the copies and then of their groups in each
// turn of the main loop after this one, each part read together; when one part holds them all, at
// once. Completes on the main thread once every one is refreshed (at once in that case), or when
// the context goes first. Main thread, like the context.
dispatch::Future<void> refreshCopiesAndTheirGroupsInTurns(const std::shared_ptr<objectstore::ManagedObjectContext>& context,
                                                          const std::vector<std::shared_ptr<QNDuplicate>>& copies,
                                                          std::size_t objectsPerTurn = kObjectsRefreshedPerTurn);

}  // namespace quorin
