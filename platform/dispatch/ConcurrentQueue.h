#pragma once
// ConcurrentQueue: a labelled queue whose tasks may run at the same time on its target executor (by
// default a lane of the primary background pool). It is current on each thread running its work.

#include <memory>
#include <string>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QoS.h"

namespace quorin::dispatch {

class ConcurrentQueue final : public DispatchQueue {
    struct Key {};

public:
    static std::shared_ptr<ConcurrentQueue> create(std::string label, QoS qos = QoS::normal, ExecutorPtr target = nullptr);
    ConcurrentQueue(Key, std::string label, ExecutorPtr target) : DispatchQueue(std::move(label), std::move(target)) {}

    void execute(Task task) override;

protected:
    Result<void> runSync(Task work) override;
};

}  // namespace quorin::dispatch
