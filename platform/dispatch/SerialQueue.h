#pragma once
// SerialQueue: a labelled FIFO strand. Its tasks run one at a time, in submission order, on its
// target executor (by default a lane of the primary background pool). A queue may target another
// queue; it is then current whenever it runs, and so is its target.
//
// sync() onto a queue that runs on a pool never waits for a pool thread: the caller takes the
// strand when it is free and runs the queued tasks up to and including its own, so workers of a
// bounded pool may sync onto queues of that pool without starving it.

#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QoS.h"

namespace quorin::dispatch {

class SerialQueue final : public DispatchQueue {
    struct Key {};

public:
    // target: where the strand runs; null means backgroundExecutor(qos).
    static std::shared_ptr<SerialQueue> create(std::string label, QoS qos = QoS::normal, ExecutorPtr target = nullptr);
    SerialQueue(Key, std::string label, ExecutorPtr target);

    void execute(Task task) override;
    bool isSerial() const override { return true; }

    struct State;

protected:
    Result<void> runSync(Task work) override;

private:
    bool syncWouldDeadlock() const;
    void scheduleDrain();
    void drain();
    // Lets go of the strand (the lock is held); true when work is left that needs a turn posted.
    bool letGo();
    // Holds the strand whenever it is free and runs its tasks on the calling thread until `ran`
    // is set (under this queue's mutex) by a task; waits while another thread holds it.
    void runTasksUntil(const bool& ran, const std::vector<const Executor*>& alsoCurrent);
    Result<void> waitForTarget(Task work);

    std::shared_ptr<State> state_;
};

}  // namespace quorin::dispatch
