#pragma once
// SerialQueue: a labelled FIFO strand. Its tasks run one at a time, in submission order, on its
// target executor (by default a lane of the primary background pool). A queue may target another
// queue; it is then current whenever it runs, and so is its target.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/QoS.h"
#include "platform/dispatch/detail/Signal.h"
#include "platform/error/Result.h"

namespace quorin::dispatch {

class SerialQueue final : public Executor, public std::enable_shared_from_this<SerialQueue> {
    struct Key {};

public:
    // target: where the strand runs; null means backgroundExecutor(qos).
    static std::shared_ptr<SerialQueue> create(std::string label, QoS qos = QoS::normal, ExecutorPtr target = nullptr);
    SerialQueue(Key, std::string label, ExecutorPtr target);

    void async(Task task);
    void execute(Task task) override { async(std::move(task)); }

    // Runs `work` on the queue and waits for it. A call from the queue itself (or from a queue
    // that targets it, or from the serial executor it targets) would never return: it is refused
    // with DispatchErrorCode::syncOnCurrentQueue and a log line, and `work` does not run.
    template <typename F>
    [[nodiscard]] auto sync(F&& work) -> Result<std::invoke_result_t<F&>>;

    bool isCurrent() const override;
    bool isSerial() const override { return true; }
    const std::string& label() const override { return label_; }
    const ExecutorPtr& target() const { return target_; }

    struct State;

private:
    bool syncWouldDeadlock() const;
    Error refuseSync() const;
    void scheduleDrain();
    void drain();

    std::string label_;
    ExecutorPtr target_;
    std::shared_ptr<State> state_;
};

template <typename F>
auto SerialQueue::sync(F&& work) -> Result<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    if (syncWouldDeadlock()) return refuseSync();
    detail::Signal done;
    if constexpr (std::is_void_v<R>) {
        async([&] {
            work();
            done.notify();
        });
        done.wait();
        return {};
    } else {
        std::optional<R> out;
        async([&] {
            out.emplace(work());
            done.notify();
        });
        done.wait();
        return std::move(*out);
    }
}

}  // namespace quorin::dispatch
