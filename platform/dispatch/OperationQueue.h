#pragma once
// OperationQueue: runs operations on an executor with at most `maxConcurrentOperationCount` at a
// time, in submission order of start. The width may change while operations run: a wider queue
// starts waiting work at once, a narrower one lets running work finish and starts no more until it
// is under the new width. waitUntilAllOperationsAreFinished() returns only when nothing is queued
// or running, including work added while it waits.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/dispatch/Executor.h"

namespace quorin::dispatch {

class OperationQueue {
public:
    static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

    // executor: where operations run; null means backgroundExecutor().
    explicit OperationQueue(std::string name, std::size_t maxConcurrentOperationCount = kUnlimited,
                            ExecutorPtr executor = nullptr);
    // Drops the queued operations and waits for the running ones, so it must not be destroyed from
    // one of its own operations.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void addOperation(Task operation);
    void setMaxConcurrentOperationCount(std::size_t count);  // 0 is taken as 1
    std::size_t maxConcurrentOperationCount() const;
    // Drops the operations not yet started.
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    std::size_t operationCount() const;  // queued plus running
    const std::string& name() const { return name_; }

    struct State;

private:
    std::string name_;
    std::shared_ptr<State> state_;
};

}  // namespace quorin::dispatch
