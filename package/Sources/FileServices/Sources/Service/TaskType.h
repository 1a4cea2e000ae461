#pragma once
// Tasks as their callers see them, and the reusable task body.
//
// A task has a request (its input) and a result container readers wait on: a Future<T>, or a
// Channel<Update, Success> of progress updates ending with a result. The task itself completes the
// writable side of the same object: a Promise<T> or a Producer<Update, Success>.
//
// - TaskType: a TaskBridge and a logging object with `request()` and `resultContainer()`; its
//   completionFuture() follows the container's completion, mapped on the primary background
//   executor to a future that succeeds whatever the container's outcome.
// - TaskImpl: the reusable body: the request, the queue given at creation and a new, empty
//   writable result container.
// - TaskImplOwner: a TaskType built on a TaskImpl; it answers the request and the result
//   container from its impl() (the same container object, seen from the readers' side), and
//   cancels an unstarted task by failing that container with the cancellation error.

#include <memory>
#include <utility>

#include "FileServices/Sources/Service/TaskBridge.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "platform/dispatch/Channel.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

// The readers' side of a writable result container.
template <typename MutableResultContainer>
struct ResultContainerOf;

template <typename T>
struct ResultContainerOf<dispatch::Promise<T>> {
    using type = dispatch::Future<T>;
    static type view(const dispatch::Promise<T>& promise) { return promise.future(); }
};

template <typename Update, typename Success>
struct ResultContainerOf<dispatch::Producer<Update, Success>> {
    using type = dispatch::Channel<Update, Success>;
    static type view(const dispatch::Producer<Update, Success>& producer) { return producer.channel(); }
};

template <typename RequestType, typename ResultContainerType>
class TaskType : public virtual TaskBridge, public LoggingObject {
public:
    using Request = RequestType;
    using ResultContainer = ResultContainerType;

    virtual const Request& request() const = 0;
    virtual ResultContainer resultContainer() const = 0;

    dispatch::Future<void> completionFuture() const override {
        dispatch::Promise<void> completed;
        resultContainer().onComplete(dispatch::backgroundExecutor(), [completed](const auto&) { completed.succeed(); });
        return completed.future();
    }
};

template <typename Request, typename MutableResultContainer>
class TaskImpl {
public:
    TaskImpl(Request request, std::shared_ptr<dispatch::SerialQueue> internalQueue)
        : internalQueue_(std::move(internalQueue)), request_(std::move(request)) {}

    const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const { return internalQueue_; }
    const Request& request() const { return request_; }
    // Completing it is thread-safe: the container is a handle on shared, synchronised state.
    const MutableResultContainer& resultContainer() const { return resultContainer_; }

private:
    std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    Request request_;
    MutableResultContainer resultContainer_;
};

template <typename Request, typename MutableResultContainer>
class TaskImplOwner : public TaskType<Request, typename ResultContainerOf<MutableResultContainer>::type> {
public:
    using Impl = TaskImpl<Request, MutableResultContainer>;
    using ResultContainer = typename ResultContainerOf<MutableResultContainer>::type;

    virtual const Impl& impl() const = 0;

    const Request& request() const final { return impl().request(); }
    ResultContainer resultContainer() const final { return ResultContainerOf<MutableResultContainer>::view(impl().resultContainer()); }
    void cancelUnstarted() override { impl().resultContainer().fail(dispatch::cancellationError()); }
};

}  // namespace quorin
