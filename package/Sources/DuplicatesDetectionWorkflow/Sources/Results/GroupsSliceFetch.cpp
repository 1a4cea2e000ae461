#include "DuplicatesDetectionWorkflow/Sources/Results/GroupsSliceFetch.h"

#include <algorithm>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

struct GroupsSliceFetchState {
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::size_t groupsPerSlice = 1;
    GroupsSliceHandler onSlice;
    dispatch::Promise<std::size_t> promise;
    std::vector<objectstore::ObjectID> ids;
    std::size_t next = 0;
    std::size_t handedOver = 0;
};

void fetchNextGroupsSlice(const std::shared_ptr<GroupsSliceFetchState>& state) {
    if (state->promise.isCompleted()) return;  // cancelled
    if (state->next >= state->ids.size()) {
        state->promise.succeed(state->handedOver);
        return;
    }
    const std::size_t end = std::min(state->ids.size(), state->next + state->groupsPerSlice);
    objectstore::FetchRequest request;
    request.predicate = objectstore::Predicate::selfIn({state->ids.begin() + static_cast<std::ptrdiff_t>(state->next),
                                                        state->ids.begin() + static_cast<std::ptrdiff_t>(end)});
    request.relationshipKeyPathsForPrefetching = {QNEquivalence::kDuplicatesKey};
    auto slice = state->context->fetch<QNEquivalence>(request);
    if (!slice) {
        state->promise.fail(slice.error());
        return;
    }
    state->next = end;
    state->handedOver += slice->size();
    state->onSlice(std::move(*slice));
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
    objectstore::FetchRequest all;
    all.entityName = objectstore::entityName<QNEquivalence>();
    auto ids = state->context->fetchStoredObjectIDs(all);
    if (!ids) {
        state->promise.fail(ids.error());
        return future;
    }
    state->ids = std::move(*ids);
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
