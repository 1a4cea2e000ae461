#pragma once
// A context queue turned by hand, for tests and single-threaded tools: async work waits for
// runAll(), end-of-turn work for endTurn(). Everything runs on the calling thread.

#include <functional>
#include <vector>

#include "platform/objectstore/ContextQueue.h"

namespace quorin::objectstore {

class ManualContextQueue : public ContextQueue {
public:
    explicit ManualContextQueue(bool main) : main_(main) {}
    bool isMainQueue() const override { return main_; }
    bool isCurrent() const override { return running_ > 0; }
    void async(std::function<void()> work) override { pending_.push_back(std::move(work)); }
    void sync(const std::function<void()>& work) override {
        ++running_;
        work();
        --running_;
    }
    void atEndOfTurn(std::function<void()> work) override { endOfTurn_.push_back(std::move(work)); }

    void runAll() {
        while (!pending_.empty()) {
            auto work = std::move(pending_.front());
            pending_.erase(pending_.begin());
            sync(work);
        }
    }
    // Runs the queued work, then what waits for the end of the turn.
    void endTurn() {
        runAll();
        auto work = std::move(endOfTurn_);
        endOfTurn_.clear();
        for (auto& w : work) sync(w);
    }

private:
    bool main_;
    int running_ = 0;
    std::vector<std::function<void()>> pending_;
    std::vector<std::function<void()>> endOfTurn_;
};

}  // namespace quorin::objectstore
