/*
 * Adapts the main loop and serial queues to one context queue interface. Both kinds run
 * synchronous work directly when the caller is already on the queue, and otherwise hand it over
 * and wait. They differ at the end of a turn: the main queue collects work in a shared list that a
 * main loop hook drains, while a private queue simply enqueues it as another item.
 */
#include "platform/objectstore/DispatchContextQueues.h"

#include <mutex>
#include <vector>

#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/detail/Signal.h"

namespace quorin::objectstore {

namespace {

class MainContextQueue final : public ContextQueue {
public:
    MainContextQueue() : pending_(std::make_shared<Pending>()) {
        // The hook holds only a weak reference, so it neither keeps the list alive nor touches it
        // once the queue is gone.
        std::weak_ptr<Pending> weak = pending_;
        hook_ = dispatch::MainLoop::shared().addTurnEndHook([weak] {
            if (auto pending = weak.lock()) pending->runAll();
        });
    }
    bool isMainQueue() const override { return true; }
    bool isCurrent() const override { return dispatch::MainLoop::isMainThread(); }
    void async(std::function<void()> work) override { dispatch::mainExecutor()->execute(std::move(work)); }
    void sync(const std::function<void()>& work) override {
        // Waiting on the main thread for work that only the main thread can run would never end.
        if (isCurrent()) {
            work();
            return;
        }
        dispatch::detail::Signal done;
        // Capturing by reference works because this call does not return before done is notified,
        // so work and done outlive the closure.
        dispatch::mainExecutor()->execute([&] {
            work();
            done.notify();
        });
        done.wait();
    }
    void atEndOfTurn(std::function<void()> work) override {
        std::lock_guard lock(pending_->mutex);
        pending_->work.push_back(std::move(work));
    }

private:
    struct Pending {
        std::mutex mutex;
        std::vector<std::function<void()>> work;
        void runAll() {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard lock(mutex);
                // Swapping the list out lets the work run without the mutex, so it may call
                // atEndOfTurn itself. Anything it adds lands in the emptied list and waits for the
                // next run of the hook.
                now.swap(work);
            }
            for (auto& w : now) w();
        }
    };
    std::shared_ptr<Pending> pending_;
    // Declared after pending_, so it is destroyed first.
    std::unique_ptr<dispatch::MainLoop::HookRegistration> hook_;
};

class PrivateContextQueue final : public ContextQueue {
public:
    explicit PrivateContextQueue(std::shared_ptr<dispatch::SerialQueue> queue) : queue_(std::move(queue)) {}
    bool isMainQueue() const override { return false; }
    bool isCurrent() const override { return queue_->isCurrent(); }
    void async(std::function<void()> work) override { queue_->async(std::move(work)); }
    void sync(const std::function<void()>& work) override {
        if (isCurrent()) {
            work();
            return;
        }
        // Refused only when the caller runs on the serial executor this queue runs on: the queue
        // cannot run anything meanwhile, so running here is what waiting would have done.
        if (auto waited = queue_->sync([&] { work(); }); !waited) work();
    }
    // A private queue has no turns of its own, so the work runs as a separate item, not inside the
    // caller's.
    void atEndOfTurn(std::function<void()> work) override { queue_->async(std::move(work)); }

private:
    std::shared_ptr<dispatch::SerialQueue> queue_;
};

}  // namespace

std::shared_ptr<ContextQueue> mainContextQueue() {
    // Made on the first call and shared by all callers; C++ makes this initialisation happen once
    // even when threads race to it.
    static std::shared_ptr<ContextQueue> queue = std::make_shared<MainContextQueue>();
    return queue;
}

std::shared_ptr<ContextQueue> privateContextQueue(const std::string& label) {
    return std::make_shared<PrivateContextQueue>(dispatch::SerialQueue::create(label));
}

std::shared_ptr<ContextQueue> privateContextQueue(std::shared_ptr<dispatch::SerialQueue> queue) {
    return std::make_shared<PrivateContextQueue>(std::move(queue));
}

}  // namespace quorin::objectstore
