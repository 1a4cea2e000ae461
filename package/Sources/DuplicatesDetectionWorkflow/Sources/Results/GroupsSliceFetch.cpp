#include "DuplicatesDetectionWorkflow/Sources/Results/GroupsSliceFetch.h"

#include <algorithm>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/objectstore/ObjectCast.h"

namespace quorin {

namespace {

struct GroupsSliceFetchState {
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::size_t groupsPerSlice = 1;
    GroupsSliceHandler onSlice;
    dispatch::Promise<std::size_t> promise;
    // Groups saved after the call have larger keys than any then (keys are never given again): the
    // read ends at the largest key the call saw.
    std::int64_t lastKey = 0;
    std::int64_t lastKeyRead = 0;
    std::size_t handedOver = 0;
};

void fetchNextGroupsSlice(const std::shared_ptr<GroupsSliceFetchState>& state) {
    if (state->promise.isCompleted()) return;  // cancelled
    // Each slice reads only its own rows, after the last key read: no turn reads every group's key.
    auto part = state->context->fetchStoredInKeyRange(objectstore::entityName<QNEquivalence>(), state->lastKeyRead, state->lastKey,
                                                      state->groupsPerSlice, {QNEquivalence::kDuplicatesKey});
    if (!part) {
        state->promise.fail(part.error());
        return;
    }
    if (part->lastKeyRead == state->lastKeyRead) {
        state->promise.succeed(state->handedOver);
        return;
    }
    state->lastKeyRead = part->lastKeyRead;
    GroupsSlice slice;
    slice.reserve(part->objects.size());
    for (auto& group : part->objects) slice.push_back(objectstore::objectAs<QNEquivalence>(std::move(group)));
    state->handedOver += slice.size();
    state->onSlice(std::move(slice));
    dispatch::mainExecutor()->execute([state] { fetchNextGroupsSlice(state); });
}

}  // namespace

dispatch::Future<std::size_t> fetchGroupsInSlices(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                  std::size_t groupsPerSlice, GroupsSliceHandler onSlice) {
    auto state = std::make_shared<GroupsSliceFetchState>();
    state->context = std::move(context);
    state->groupsPerSlice = std::max<std::size_t>(groupsPerSlice, 1);
    state->onSlice = std::move(onSlice);
    auto future = state->promise.future();
    auto lastKey = state->context->largestStoredKey(objectstore::entityName<QNEquivalence>());
    if (!lastKey) {
        state->promise.fail(lastKey.error());
        return future;
    }
    state->lastKey = *lastKey;
    // The slices together load every group and copy: the identity map grows once, here, instead of
    // rehashing all it holds within one slice's turn of the main loop.
    auto reserved = state->context->reserveForStoredRowsOf(
        {objectstore::entityName<QNEquivalence>(), objectstore::entityName<QNDuplicate>()});
    if (!reserved) {
        state->promise.fail(reserved.error());
        return future;
    }
    dispatch::mainExecutor()->execute([state] { fetchNextGroupsSlice(state); });
    return future;
}

}  // namespace quorin
