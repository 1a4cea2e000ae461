#pragma once
// Every group of a results store with its copies, handed over on the main executor one slice per
// turn of the main loop: a store of a million copies never keeps the main thread from the user for
// the whole read, and the groups' objects are still made on the queue of the context that owns
// them. The rows are read and decoded a few slices ahead on readers' queues, from one snapshot of
// the store; a slice whose rows may not be what a read on the main thread gives now (a save
// meanwhile, unsaved changes of groups or copies, groups loaded already) is read there instead,
// so the slices are those a read on the main thread gives.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dispatch/Future.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

class QNEquivalence;

using GroupsSlice = std::vector<std::shared_ptr<QNEquivalence>>;
using GroupsSliceHandler = std::function<void(GroupsSlice)>;

// Main thread; `context` is a main-queue context. The groups saved when the call is made come in
// their key order, at most `groupsPerSlice` (at least 1) at a time, each with its copies loaded;
// a group deleted meanwhile is left out. The future completes on the main executor with how many
// groups were handed over, or with the store's error. Cancelling it stops the read before the
// next slice; no slice is handed over after that.
dispatch::Future<std::size_t> fetchGroupsInSlices(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                  std::size_t groupsPerSlice, GroupsSliceHandler onSlice);

}  // namespace quorin
