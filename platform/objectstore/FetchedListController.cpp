/*
 * Runs one request against a context again and again and keeps the latest result. Enabling
 * subscribes to the context's change notices and queues a first fetch. Both lead to the same
 * fetch, which replaces the list, settles the completion and then calls the listeners. Without a
 * context a fetch does nothing and succeeds.
 */
#include "platform/objectstore/FetchedListController.h"

namespace quorin::objectstore {

std::shared_ptr<FetchedListController> FetchedListController::create(FetchRequest request) {
    return std::shared_ptr<FetchedListController>(new FetchedListController(std::move(request)));
}

void FetchedListController::enableWithManagedObjectContext(std::shared_ptr<ManagedObjectContext> context,
                                                           EnablingCompletion completion) {
    enablingCompletionBlock_ = std::move(completion);
    context_ = std::move(context);
    changeSubscription_.reset();
    if (!context_) return;
    // Captured weakly so that neither the subscription nor the queued fetch keeps the controller
    // alive.
    std::weak_ptr<FetchedListController> weakSelf = weak_from_this();
    changeSubscription_ = context_->onObjectsDidChange([weakSelf](const ObjectsDidChange&) {
        if (auto self = weakSelf.lock()) (void)self->fetch();
    });
    context_->perform([weakSelf] {
        if (auto self = weakSelf.lock()) (void)self->fetch();
    });
}

void FetchedListController::disable() {
    enablingCompletionBlock_ = nullptr;
    changeSubscription_.reset();
    context_.reset();
    objects_.clear();
}

FetchRequest FetchedListController::defaultFetchRequest() const {
    FetchRequest request = request_;
    if (context_) {
        // These replace the request's own values even when unset: a request limit of 50 with
        // fetchLimit_ at 0 fetches without a limit.
        request.fetchOffset = fetchOffset_;
        request.fetchLimit = fetchLimit_;
        request.relationshipKeyPathsForPrefetching = prefetch_;
    }
    return request;
}

Result<void> FetchedListController::fetch() {
    if (!context_) return {};
    auto fetched = context_->execute(defaultFetchRequest());
    if (!fetched) {
        // Emptied before the call, so the completion cannot run twice, even if it fetches again.
        // The previous list stays.
        if (auto completion = std::exchange(enablingCompletionBlock_, nullptr)) completion(fetched.error());
        return fetched.error();
    }
    objects_ = std::move(*fetched);
    if (auto completion = std::exchange(enablingCompletionBlock_, nullptr)) completion(Result<void>());
    // Copied because a listener may add another while being called.
    auto listeners = listeners_;
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock()) (*listener)();
    }
    return {};
}

ManagedObjectContext::Subscription FetchedListController::onContentChange(std::function<void()> listener) {
    auto shared = std::make_shared<std::function<void()>>(std::move(listener));
    listeners_.push_back(shared);
    return ManagedObjectContext::Subscription::holding(shared);
}

}  // namespace quorin::objectstore
