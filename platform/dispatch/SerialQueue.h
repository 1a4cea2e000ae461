#pragma once
// SerialQueue: a labelled FIFO strand. Its tasks run one at a time, in submission order, on its
// target executor (by default a lane of the primary background pool). A queue may target another
// queue; it is then current whenever it runs, and so is its target.

#include <memory>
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

    std::shared_ptr<State> state_;
};

}  // namespace quorin::dispatch
