#pragma once
// A list of one entity's objects kept in the order of the request's sort descriptors: fetched when
// the controller is enabled with a context and again after every objects-did-change of that
// context. Used on the context's queue.

#include <functional>
#include <memory>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin::objectstore {

class FetchedListController : public std::enable_shared_from_this<FetchedListController> {
public:
    static std::shared_ptr<FetchedListController> create(FetchRequest request);

    std::size_t fetchOffset() const { return fetchOffset_; }
    void setFetchOffset(std::size_t offset) { fetchOffset_ = offset; }
    std::size_t fetchLimit() const { return fetchLimit_; }  // 0: no limit
    void setFetchLimit(std::size_t limit) { fetchLimit_ = limit; }
    const std::vector<std::string>& relationshipKeyPathsForPrefetching() const { return prefetch_; }
    void setRelationshipKeyPathsForPrefetching(std::vector<std::string> keyPaths) { prefetch_ = std::move(keyPaths); }
    // Kept for owners; the controller itself does not use them.
    std::vector<FetchRequest> additionalFetchRequests;

    // Sets the context and fetches on its queue; `completion` runs once, after that fetch, with its
    // outcome: a first fetch that fails (a damaged page of the store) still ends, with the error.
    using EnablingCompletion = std::function<void(const Result<void>& firstFetch)>;
    void enableWithManagedObjectContext(std::shared_ptr<ManagedObjectContext> context, EnablingCompletion completion);
    // Drops the pending completion and the context; the list empties.
    void disable();
    const std::shared_ptr<ManagedObjectContext>& managedObjectContext() const { return context_; }

    // The request the controller fetches with: with a context, the offset, limit and prefetching
    // applied and objects fully loaded; without one, the request as given.
    FetchRequest defaultFetchRequest() const;
    Result<void> fetch();
    const std::vector<std::shared_ptr<ManagedObject>>& arrangedObjects() const { return objects_; }

    // Told after each fetch that changed nothing or something.
    ManagedObjectContext::Subscription onContentChange(std::function<void()> listener);

private:
    explicit FetchedListController(FetchRequest request) : request_(std::move(request)) {}

    FetchRequest request_;
    std::size_t fetchOffset_ = 0;
    std::size_t fetchLimit_ = 0;
    std::vector<std::string> prefetch_;
    std::shared_ptr<ManagedObjectContext> context_;
    ManagedObjectContext::Subscription changeSubscription_;
    EnablingCompletion enablingCompletionBlock_;
    std::vector<std::shared_ptr<ManagedObject>> objects_;
    std::vector<std::weak_ptr<std::function<void()>>> listeners_;
};

}  // namespace quorin::objectstore
