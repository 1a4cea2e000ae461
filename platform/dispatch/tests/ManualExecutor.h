#pragma once
// An executor that keeps the tasks it is given and runs them only when the test says so, so a
// test can look at what waits on them while they are pending.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/Executor.h"

namespace quorin::dispatch::testing {

class ManualExecutor final : public Executor {
public:
    void execute(Task task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    bool isCurrent() const override { return false; }
    const std::string& label() const override { return label_; }

    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    void runAll() {
        for (auto& task : take()) task();
    }
    // Lets the held tasks go on `target`, for a task that may block the thread it runs on.
    void handAllTo(Executor& target) {
        for (auto& task : take()) target.execute(std::move(task));
    }
    void dropAll() { take(); }

private:
    std::vector<Task> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(tasks_, {});
    }
    mutable std::mutex mutex_;
    std::vector<Task> tasks_;
    std::string label_ = "manual";
};

}  // namespace quorin::dispatch::testing
