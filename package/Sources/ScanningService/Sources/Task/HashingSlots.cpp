#include "ScanningService/Sources/Task/HashingSlots.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchError.h"

namespace quorin {

namespace {

struct Batch {
    dispatch::Promise<void> done;
    std::size_t size = 0;        // requests given to it
    std::size_t unfinished = 0;  // of those, the ones not finished yet
    bool hadDroppedRequest = false;
};

struct Request {
    MatchingNodePtr node;
    MatchingNodePtr matchNode;
    std::shared_ptr<Batch> batch;
    HashKind kind = HashKind::exact;
};

// A batch completes outside the lock: its callbacks may submit again.
void complete(const std::shared_ptr<Batch>& batch) {
    if (batch->hadDroppedRequest) {
        batch->done.fail(dispatch::cancellationError());
    } else {
        batch->done.succeed();
    }
}

}  // namespace

struct HashingSlots::State : std::enable_shared_from_this<HashingSlots::State> {
    State(dispatch::ExecutorPtr executor, std::size_t width, dispatch::DispatchGroup group, Digest digest)
        : executor(std::move(executor)), width(std::max<std::size_t>(width, 1)), group(std::move(group)), digest(std::move(digest)) {}

    void start(Request request);
    // Under the lock: counts the request as finished in its batch, adding the batch to `completed`
    // when it was the batch's last.
    void countFinishedLocked(Request& request, std::vector<std::shared_ptr<Batch>>& completed);
    void finished(Request request);
    void dropped(Request request);

    const dispatch::ExecutorPtr executor;
    const std::size_t width;
    const dispatch::DispatchGroup group;
    const Digest digest;

    mutable std::mutex mutex;
    std::deque<Request> waiting;
    std::shared_ptr<Batch> openBatch;  // the batch new requests join; null once it completed
    std::size_t inExecutor = 0;
};

namespace {

// A started request, owned by its task: finished exactly once, by running or by being dropped.
class StartedRequest {
public:
    StartedRequest(std::shared_ptr<HashingSlots::State> state, Request request)
        : state_(std::move(state)), request_(std::move(request)) {}
    StartedRequest(StartedRequest&& other) noexcept = default;
    StartedRequest(const StartedRequest&) = delete;
    StartedRequest& operator=(const StartedRequest&) = delete;
    StartedRequest& operator=(StartedRequest&&) = delete;
    ~StartedRequest() {
        if (state_) state_->dropped(std::move(request_));
    }

    void run() {
        auto state = std::move(state_);
        state->digest(request_.node, request_.matchNode, request_.kind);
        state->finished(std::move(request_));
    }

private:
    std::shared_ptr<HashingSlots::State> state_;  // null once run or moved from
    Request request_;
};

}  // namespace

void HashingSlots::State::start(Request request) {
    executor->execute([started = StartedRequest(shared_from_this(), std::move(request))]() mutable { started.run(); });
}

void HashingSlots::State::countFinishedLocked(Request& request, std::vector<std::shared_ptr<Batch>>& completed) {
    if (--request.batch->unfinished > 0) return;
    if (openBatch == request.batch) openBatch.reset();
    completed.push_back(std::move(request.batch));
}

void HashingSlots::State::finished(Request request) {
    std::vector<std::shared_ptr<Batch>> completed;
    std::optional<Request> next;
    {
        std::lock_guard lock(mutex);
        countFinishedLocked(request, completed);
        if (waiting.empty()) {
            --inExecutor;
        } else {
            next = std::move(waiting.front());  // takes over the finished request's slot
            waiting.pop_front();
        }
    }
    for (const auto& batch : completed) complete(batch);
    group.leave();
    if (next) start(std::move(*next));
}

void HashingSlots::State::dropped(Request request) {
    // The executor drops work only when it goes away: the waiting requests would never start.
    std::vector<std::shared_ptr<Batch>> completed;
    std::deque<Request> droppedRequests;
    {
        std::lock_guard lock(mutex);
        --inExecutor;
        droppedRequests.swap(waiting);
        droppedRequests.push_front(std::move(request));
        for (auto& each : droppedRequests) {
            each.batch->hadDroppedRequest = true;
            countFinishedLocked(each, completed);
        }
    }
    for (const auto& batch : completed) complete(batch);
    for (std::size_t i = 0; i < droppedRequests.size(); ++i) group.leave();
}

HashingSlots::HashingSlots(dispatch::ExecutorPtr executor, std::size_t width, dispatch::DispatchGroup processingGroup,
                           Digest digest)
    : state_(std::make_shared<State>(std::move(executor), width, std::move(processingGroup), std::move(digest))) {}

dispatch::Future<void> HashingSlots::submit(MatchingNodePtr node, MatchingNodePtr matchNode, HashKind kind) {
    state_->group.enter();
    std::shared_ptr<Batch> batch;
    std::optional<Request> startNow;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->openBatch || state_->openBatch->size == kBatchSize) state_->openBatch = std::make_shared<Batch>();
        batch = state_->openBatch;
        ++batch->size;
        ++batch->unfinished;
        Request request{std::move(node), std::move(matchNode), batch, kind};
        if (state_->inExecutor < state_->width) {
            ++state_->inExecutor;
            startNow = std::move(request);
        } else {
            state_->waiting.push_back(std::move(request));
        }
    }
    auto future = batch->done.future();
    if (startNow) state_->start(std::move(*startNow));
    return future;
}

std::size_t HashingSlots::waitingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting.size();
}

}  // namespace quorin
