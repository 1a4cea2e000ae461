#pragma once
// Conveniences over contexts: typed insertion and fetching in three calling styles, and running
// blocks on a context's queue with or without undo registration. Entity names come from class
// names (objectstore::entityName<T>(): "QNRecentDuplicate" is entity RecentDuplicate).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Future.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/undo/UndoGrouping.h"

namespace quorin {

enum class Execution { sync, async, immediate };

template <typename T>
std::shared_ptr<T> insertNewObject(objectstore::ManagedObjectContext& context, const std::function<void(T&)>& configure) {
    auto object = context.insertNewObject<T>();
    if (object && configure) configure(*object);
    return object;
}

template <typename T>
objectstore::FetchRequest entityFetchRequest(std::optional<objectstore::Predicate> predicate,
                                             std::vector<objectstore::SortDescriptor> sortDescriptors,
                                             std::vector<std::string> relationshipKeyPathsForPrefetching, std::size_t fetchLimit,
                                             bool shouldRefreshRefetchedObjects) {
    objectstore::FetchRequest request;
    request.entityName = objectstore::entityName<T>();
    request.predicate = std::move(predicate);
    request.sortDescriptors = std::move(sortDescriptors);
    request.relationshipKeyPathsForPrefetching = std::move(relationshipKeyPathsForPrefetching);
    request.fetchLimit = fetchLimit;
    request.shouldRefreshRefetchedObjects = shouldRefreshRefetchedObjects;
    return request;
}

// On the calling thread, or (useSyncBlock) inside performAndWait.
template <typename T>
Result<std::vector<std::shared_ptr<T>>> fetchEntities(objectstore::ManagedObjectContext& context,
                                                      std::optional<objectstore::Predicate> predicate,
                                                      std::vector<objectstore::SortDescriptor> sortDescriptors = {},
                                                      std::vector<std::string> prefetch = {}, std::size_t fetchLimit = 0,
                                                      bool shouldRefreshRefetchedObjects = false, bool useSyncBlock = false) {
    auto request = entityFetchRequest<T>(std::move(predicate), std::move(sortDescriptors), std::move(prefetch), fetchLimit,
                                         shouldRefreshRefetchedObjects);
    if (!useSyncBlock) return context.fetch<T>(request);
    std::optional<Result<std::vector<std::shared_ptr<T>>>> result;
    context.performAndWait([&] { result.emplace(context.fetch<T>(request)); });
    return std::move(*result);
}

// Asynchronously on the context's queue; the future completes there.
template <typename T>
dispatch::Future<std::vector<std::shared_ptr<T>>> fetchEntitiesFuture(
    const std::shared_ptr<objectstore::ManagedObjectContext>& context, std::optional<objectstore::Predicate> predicate,
    std::vector<objectstore::SortDescriptor> sortDescriptors = {}, std::vector<std::string> prefetch = {},
    std::size_t fetchLimit = 0, bool shouldRefreshRefetchedObjects = false) {
    dispatch::Promise<std::vector<std::shared_ptr<T>>> promise;
    auto future = promise.future();
    auto request = entityFetchRequest<T>(std::move(predicate), std::move(sortDescriptors), std::move(prefetch), fetchLimit,
                                         shouldRefreshRefetchedObjects);
    std::weak_ptr<objectstore::ManagedObjectContext> weak = context;
    context->perform([weak, request, promise] {
        if (auto c = weak.lock()) promise.complete(c->fetch<T>(request));
    });
    return future;
}

// Asynchronously on the context's queue; the completion gets the objects there. A failed fetch is
// logged and gives an empty list, since the completion has no error path.
void logFetchFailure(const std::string& entityName, const Error& error);
template <typename T>
void fetchEntities(const std::shared_ptr<objectstore::ManagedObjectContext>& context, std::optional<objectstore::Predicate> predicate,
                   std::vector<objectstore::SortDescriptor> sortDescriptors, std::vector<std::string> prefetch,
                   std::size_t fetchLimit, bool shouldRefreshRefetchedObjects,
                   std::function<void(std::vector<std::shared_ptr<T>>)> completion) {
    auto request = entityFetchRequest<T>(std::move(predicate), std::move(sortDescriptors), std::move(prefetch), fetchLimit,
                                         shouldRefreshRefetchedObjects);
    std::weak_ptr<objectstore::ManagedObjectContext> weak = context;
    context->perform([weak, request, completion = std::move(completion)] {
        auto c = weak.lock();
        if (!c) return;
        auto result = c->fetch<T>(request);
        if (!result) logFetchFailure(request.entityName, result.error());
        completion(result ? std::move(*result) : std::vector<std::shared_ptr<T>>());
    });
}

// sync: performAndWait; async: perform; immediate: at once on the calling thread.
void performBlock(objectstore::ManagedObjectContext& context, Execution execution, std::function<void()> block);

// On the calling thread, registration off during the block; pending changes are processed after it,
// also when it fails, and its error is passed on.
Result<void> performBlockWithoutUndoAndWait(objectstore::ManagedObjectContext& context, const std::function<Result<void>()>& block);

// Asynchronously on the context's queue, registration off; pending changes are processed before
// registration comes back on, so their notices register nothing either.
void performBlockWithoutUndo(objectstore::ManagedObjectContext& context, std::function<void()> block);

// On the calling thread. undoAction: the block's changes form one undo step with that name (the
// group is closed even when the block fails); disableUndo: as performBlockWithoutUndoAndWait.
Result<void> performBlockSync(objectstore::ManagedObjectContext& context, const undo::BlockPerformingOptions& options,
                              const std::function<Result<void>()>& block);

}  // namespace quorin
