#pragma once
// debounce(source, interval, timers, executor): a channel that passes on at most one update of
// `source` per interval, always the latest one. Ticks come every `interval` on `timers`' clock,
// counted from the moment of the call; at each tick the latest update that arrived since the
// previous tick (if any) is sent on `executor`, and the ones before it are dropped. The source's
// completion is passed on, on `executor`, after the update still waiting (so no last status is
// lost). A consumer that cancels the debounced channel stops the ticks at the next one; the
// source keeps running.
//
// Updates may arrive on any thread. The debounced channel keeps no buffer.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/dispatch/Channel.h"
#include "platform/dispatch/TimerService.h"

namespace quorin::dispatch {

namespace detail {

template <typename Update, typename Success>
struct DebounceState {
    explicit DebounceState(Producer<Update, Success> output) : output(std::move(output)) {}

    // Executor only: sends what waits.
    void flush() {
        std::optional<Update> latest;
        {
            std::lock_guard lock(mutex);
            latest = std::exchange(pending, std::nullopt);
        }
        if (latest) output.update(std::move(*latest));
    }

    void stopTicks() {
        std::lock_guard lock(mutex);
        ticks.cancel();
    }

    const Producer<Update, Success> output;
    std::mutex mutex;
    std::optional<Update> pending;
    TimerHandle ticks;  // set once the timer is made, under the mutex
};

}  // namespace detail

template <typename Update, typename Success>
Channel<Update, Success> debounce(const Channel<Update, Success>& source, Duration interval, TimerService& timers,
                                  ExecutorPtr executor) {
    using State = detail::DebounceState<Update, Success>;
    Producer<Update, Success> output;
    auto channel = output.channel();
    auto state = std::make_shared<State>(std::move(output));
    std::weak_ptr<State> weak = state;

    TimerSchedule schedule{timers.clock()->monotonicNow() + interval, interval, Duration(0)};
    // The source's completion handler holds the state until the source completes (a dropped producer
    // completes it too); the ticks and the updates only reach it weakly, so nothing holds itself.
    auto ticks = timers.schedule(schedule, executor, [weak] {
        auto held = weak.lock();
        if (!held) return;
        if (held->output.isCompleted()) {
            held->stopTicks();
            return;
        }
        held->flush();
    });
    {
        std::lock_guard lock(state->mutex);
        state->ticks = std::move(ticks);
    }
    source.onUpdate(immediateExecutor(), [weak](const Update& update) {
        auto held = weak.lock();
        if (!held) return;
        std::lock_guard lock(held->mutex);
        held->pending = update;
    });
    source.onComplete(executor, [state](const Result<Success>& result) {
        state->stopTicks();
        state->flush();
        state->output.complete(result);
    });
    return channel;
}

}  // namespace quorin::dispatch
