#pragma once
// Channel<Update, Success>: a stream of progress updates ended by exactly one completion
// (Result<Success>). The producer side is Producer; consumers subscribe through Channel.
// - Updates sent after completion are refused (update() answers false).
// - Buffer 0 keeps no update; buffer 1 keeps the last one and replays it to each later subscriber.
// - Deliveries (updates, replays, completion) are handed to executors in one order for all
//   subscribers, so on a serial executor a subscriber sees its updates in order and the
//   completion after them. On a concurrent executor handlers may overlap.
// - A Producer dropped without completing completes the channel with the cancellation error;
//   Channel::cancel() does the same from the consumer side (the producer sees isCompleted()).

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Future.h"

namespace quorin::dispatch {

template <typename Update, typename Success>
class Producer;

namespace detail {

template <typename Update, typename Success>
struct ChannelState {
    using Handler = UniqueFunction<void(const Update&)>;
    struct Subscriber {
        ExecutorPtr executor;
        std::shared_ptr<Handler> handler;
    };

    explicit ChannelState(std::size_t bufferSize) : bufferSize(bufferSize > 0 ? 1 : 0) {}

    // Serialises deliveries; recursive because an immediate executor runs handlers inline, and a
    // handler may subscribe or update again.
    std::recursive_mutex delivery;
    std::mutex mutex;
    const std::size_t bufferSize;
    std::shared_ptr<const Update> last;
    std::vector<Subscriber> subscribers;
    Promise<Success> completion;

    static void deliver(const Subscriber& subscriber, const std::shared_ptr<const Update>& update) {
        subscriber.executor->execute([handler = subscriber.handler, update] { (*handler)(*update); });
    }
};

}  // namespace detail

template <typename Update, typename Success>
class Channel {
public:
    template <typename F>
    void onUpdate(ExecutorPtr executor, F handler) const {
        typename State::Subscriber subscriber{std::move(executor),
                                              std::make_shared<typename State::Handler>(std::move(handler))};
        std::lock_guard delivering(state_->delivery);
        std::shared_ptr<const Update> replay;
        {
            std::lock_guard lock(state_->mutex);
            replay = state_->last;
            state_->subscribers.push_back(subscriber);
        }
        if (replay) State::deliver(subscriber, replay);
    }
    template <typename F>
    void onUpdate(const ExecutionContext& context, F handler) const {
        onUpdate(context.executor(), context.bind(std::move(handler)));
    }

    template <typename Target, typename F>
    void onComplete(Target&& where, F handler) const {
        state_->completion.future().onComplete(std::forward<Target>(where), std::move(handler));
    }
    template <typename Target, typename F>
    void onSuccess(Target&& where, F handler) const {
        state_->completion.future().onSuccess(std::forward<Target>(where), std::move(handler));
    }
    template <typename Target, typename F>
    void onFailure(Target&& where, F handler) const {
        state_->completion.future().onFailure(std::forward<Target>(where), std::move(handler));
    }

    // The completion as a future.
    Future<Success> completion() const { return state_->completion.future(); }
    bool isCompleted() const { return state_->completion.isCompleted(); }
    // Completes a running channel with the cancellation error; false when it had completed.
    bool cancel() const {
        std::lock_guard delivering(state_->delivery);
        return state_->completion.fail(cancellationError());
    }
    std::size_t bufferSize() const { return state_->bufferSize; }

private:
    using State = detail::ChannelState<Update, Success>;
    friend class Producer<Update, Success>;
    explicit Channel(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

template <typename Update, typename Success>
class Producer {
public:
    // bufferSize: 0 or 1 (anything above 1 is taken as 1).
    explicit Producer(std::size_t bufferSize = 0) : core_(std::make_shared<Core>(bufferSize)) {}

    Channel<Update, Success> channel() const { return Channel<Update, Success>(core_->state); }

    // False, changing nothing, once the channel has completed.
    bool update(Update value) const {
        auto& state = *core_->state;
        auto shared = std::make_shared<const Update>(std::move(value));
        std::lock_guard delivering(state.delivery);
        if (state.completion.isCompleted()) return false;
        std::vector<typename State::Subscriber> subscribers;
        {
            std::lock_guard lock(state.mutex);
            if (state.bufferSize > 0) state.last = shared;
            subscribers = state.subscribers;
        }
        for (const auto& subscriber : subscribers) State::deliver(subscriber, shared);
        return true;
    }

    bool complete(Result<Success> result) const {
        std::lock_guard delivering(core_->state->delivery);
        return core_->state->completion.complete(std::move(result));
    }
    bool fail(Error error) const { return complete(Result<Success>(std::move(error))); }
    template <typename S = Success, typename = std::enable_if_t<!std::is_void_v<S>>>
    bool succeed(S value) const {
        std::lock_guard delivering(core_->state->delivery);
        return core_->state->completion.succeed(std::move(value));
    }
    template <typename S = Success, typename = std::enable_if_t<std::is_void_v<S>>>
    bool succeed() const {
        std::lock_guard delivering(core_->state->delivery);
        return core_->state->completion.succeed();
    }

    bool isCompleted() const { return core_->state->completion.isCompleted(); }
    bool isCancelled() const { return core_->state->completion.isCancelled(); }

private:
    using State = detail::ChannelState<Update, Success>;
    struct Core {
        explicit Core(std::size_t bufferSize) : state(std::make_shared<State>(bufferSize)) {}
        ~Core() {
            std::lock_guard delivering(state->delivery);
            state->completion.fail(cancellationError());
        }
        std::shared_ptr<State> state;
    };
    std::shared_ptr<Core> core_;
};

}  // namespace quorin::dispatch
