#include "ScanningService/Sources/Task/HashingSlots.h"

#include <algorithm>
#include <deque>
#include <limits>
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
    std::uint32_t readAheadBytes = 0;  // what its read-ahead started (in the record's padding)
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
    State(dispatch::ExecutorPtr executor, std::size_t width, dispatch::DispatchGroup group, Digest digest,
          std::optional<ReadAhead> readAhead)
        : executor(std::move(executor)),
          width(std::max<std::size_t>(width, 1)),
          group(std::move(group)),
          digest(std::move(digest)),
          readAhead(std::move(readAhead)) {}

    void start(Request request);
    // Under the lock: counts the request as finished in its batch, adding the batch to `completed`
    // when it was the batch's last.
    void countFinishedLocked(Request& request, std::vector<std::shared_ptr<Batch>>& completed);
    void finished(Request request);
    void dropped(Request request);

    // Under the lock: takes the request at the front of `waiting` out of it.
    Request takeFrontLocked();
    std::size_t readAheadCountLocked() const { return static_cast<std::size_t>(readAheadEnd - leftWaiting); }
    bool mayReadAheadLocked() const;
    // Under the lock, with room to read ahead: passes over what toPassOver asks, as far as the room goes.
    void passOverLocked();
    // Under the lock: whether a read-ahead step is to be posted; it is then counted as posted.
    bool claimReadAheadLocked();
    void postReadAhead();
    void readAheadStep();
    void readAheadStepDropped();

    const dispatch::ExecutorPtr executor;
    const std::size_t width;
    const dispatch::DispatchGroup group;
    const Digest digest;
    const std::optional<ReadAhead> readAhead;

    mutable std::mutex mutex;
    std::deque<Request> waiting;
    std::shared_ptr<Batch> openBatch;  // the batch new requests join; null once it completed
    std::size_t inExecutor = 0;
    // Requests are numbered in the order they wait: the front of `waiting` is number leftWaiting.
    // Those from leftWaiting to readAheadEnd were read ahead (the last one maybe still being).
    std::uint64_t leftWaiting = 0;
    std::uint64_t readAheadEnd = 0;
    std::uint64_t readAheadBytesWaiting = 0;  // the read-ahead bytes of the waiting requests
    bool readAheadPosted = false;             // a step is in the read-ahead executor or running
    std::uint64_t toPassOver = 0;             // requests the next steps are to pass over
    std::uint64_t nextPassOver = 1;           // after the next read-ahead that starts nothing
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

// A read-ahead step, owned by its task: a step dropped without running lets the next request post another.
class ReadAheadStep {
public:
    explicit ReadAheadStep(std::shared_ptr<HashingSlots::State> state) : state_(std::move(state)) {}
    ReadAheadStep(ReadAheadStep&& other) noexcept = default;
    ReadAheadStep(const ReadAheadStep&) = delete;
    ReadAheadStep& operator=(const ReadAheadStep&) = delete;
    ReadAheadStep& operator=(ReadAheadStep&&) = delete;
    ~ReadAheadStep() {
        if (state_) state_->readAheadStepDropped();
    }

    void run() { std::exchange(state_, nullptr)->readAheadStep(); }

private:
    std::shared_ptr<HashingSlots::State> state_;  // null once run or moved from
};

}  // namespace

Request HashingSlots::State::takeFrontLocked() {
    Request request = std::move(waiting.front());
    waiting.pop_front();
    ++leftWaiting;
    readAheadEnd = std::max(readAheadEnd, leftWaiting);
    readAheadBytesWaiting -= request.readAheadBytes;
    return request;
}

bool HashingSlots::State::mayReadAheadLocked() const {
    const auto ahead = readAheadCountLocked();
    return readAhead && ahead < waiting.size() && ahead < readAhead->files && readAheadBytesWaiting < readAhead->bytes;
}

void HashingSlots::State::passOverLocked() {
    const auto ahead = readAheadCountLocked();
    const auto passed = std::min<std::uint64_t>({toPassOver, waiting.size() - ahead, readAhead->files - ahead});
    readAheadEnd += passed;
    toPassOver -= passed;
}

bool HashingSlots::State::claimReadAheadLocked() {
    if (readAheadPosted || !mayReadAheadLocked()) return false;
    if (2 * readAheadCountLocked() > readAhead->files || 2 * readAheadBytesWaiting > readAhead->bytes) return false;
    readAheadPosted = true;
    return true;
}

void HashingSlots::State::postReadAhead() {
    readAhead->executor->execute([step = ReadAheadStep(shared_from_this())]() mutable { step.run(); });
}

void HashingSlots::State::readAheadStep() {
    std::uint64_t number = 0;
    MatchingNodePtr node;
    MatchingNodePtr matchNode;
    HashKind kind = HashKind::exact;
    {
        std::lock_guard lock(mutex);
        if (mayReadAheadLocked()) passOverLocked();
        if (!mayReadAheadLocked()) {
            readAheadPosted = false;
            return;
        }
        number = readAheadEnd++;
        const auto& request = waiting[static_cast<std::size_t>(number - leftWaiting)];
        node = request.node;
        matchNode = request.matchNode;
        kind = request.kind;
    }
    // Started outside the lock: it opens a file and may wait for a place in the disk's queue.
    const auto started = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(readAhead->start(node, matchNode, kind), std::numeric_limits<std::uint32_t>::max()));
    {
        std::lock_guard lock(mutex);
        if (started == 0) {
            toPassOver = nextPassOver;
            nextPassOver = std::min(2 * nextPassOver, kMostPassedOver);
        } else {
            nextPassOver = 1;
        }
        // A request that started its digest meanwhile no longer holds its bytes ahead.
        if (number >= leftWaiting) {
            waiting[static_cast<std::size_t>(number - leftWaiting)].readAheadBytes = started;
            readAheadBytesWaiting += started;
        }
        if (!mayReadAheadLocked()) {
            readAheadPosted = false;
            return;
        }
    }
    postReadAhead();
}

void HashingSlots::State::readAheadStepDropped() {
    std::lock_guard lock(mutex);
    readAheadPosted = false;
}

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
    bool readsAhead = false;
    {
        std::lock_guard lock(mutex);
        countFinishedLocked(request, completed);
        if (waiting.empty()) {
            --inExecutor;
        } else {
            next = takeFrontLocked();  // takes over the finished request's slot
            readsAhead = claimReadAheadLocked();
        }
    }
    for (const auto& batch : completed) complete(batch);
    group.leave();
    if (next) start(std::move(*next));
    if (readsAhead) postReadAhead();
}

void HashingSlots::State::dropped(Request request) {
    // The executor drops work only when it goes away: the waiting requests would never start.
    std::vector<std::shared_ptr<Batch>> completed;
    std::deque<Request> droppedRequests;
    {
        std::lock_guard lock(mutex);
        --inExecutor;
        while (!waiting.empty()) droppedRequests.push_back(takeFrontLocked());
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
                           Digest digest, std::optional<ReadAhead> readAhead)
    : state_(std::make_shared<State>(std::move(executor), width, std::move(processingGroup), std::move(digest),
                                     std::move(readAhead))) {}

dispatch::Future<void> HashingSlots::submit(MatchingNodePtr node, MatchingNodePtr matchNode, HashKind kind) {
    state_->group.enter();
    std::shared_ptr<Batch> batch;
    std::optional<Request> startNow;
    bool readsAhead = false;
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
            readsAhead = state_->claimReadAheadLocked();
        }
    }
    auto future = batch->done.future();
    if (startNow) state_->start(std::move(*startNow));
    if (readsAhead) state_->postReadAhead();
    return future;
}

std::size_t HashingSlots::waitingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting.size();
}

std::size_t HashingSlots::readAheadCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->readAheadCountLocked();
}

std::uint64_t HashingSlots::readAheadBytes() const {
    std::lock_guard lock(state_->mutex);
    return state_->readAheadBytesWaiting;
}

}  // namespace quorin
