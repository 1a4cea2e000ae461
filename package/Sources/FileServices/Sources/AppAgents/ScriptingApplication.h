#pragma once
// The scripting side of a library application as an agent drives it: the stand-in for the
// platform's scripting bridge, which has no counterpart on this system. A backend (the read-only
// stand-in over a library's files, or a test double) answers the calls its subclass interface
// names, on the caller's thread.
//
// Failed events: a call that fails reports the error to the delegate (the agent) and answers its
// empty value; it never throws on purpose. A backend whose code throws anyway is caught by the
// agent's guarded action.
//
// Running state: isRunning() says whether the application can be asked now; observers are told
// when a backend sees it change (RAII subscriptions, a dropped one is never called).

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/error/Error.h"

namespace quorin {

class ScriptingEventDelegate {
public:
    virtual ~ScriptingEventDelegate() = default;
    virtual void eventDidFail(const Error& error) = 0;
};

class ScriptingApplication {
public:
    using RunningObserver = std::function<void(bool isRunning)>;
    using Subscription = std::shared_ptr<RunningObserver>;

    virtual ~ScriptingApplication() = default;

    virtual bool isRunning() const = 0;

    // Calls come from the thread that makes the failing call. The last delegate set wins.
    void setDelegate(ScriptingEventDelegate* delegate) {
        std::lock_guard lock(mutex_);
        delegate_ = delegate;
    }
    // Clears the delegate only while it is `delegate`: an agent going away never unhooks the agent
    // that took the application over after it.
    void resignDelegate(const ScriptingEventDelegate* delegate) {
        std::lock_guard lock(mutex_);
        if (delegate_ == delegate) delegate_ = nullptr;
    }
    // Held by the observer: the observer is called while the subscription lives.
    [[nodiscard]] Subscription observeRunning(RunningObserver observer) const {
        auto subscription = std::make_shared<RunningObserver>(std::move(observer));
        std::lock_guard lock(mutex_);
        observers_.push_back(subscription);
        return subscription;
    }

protected:
    void eventDidFail(const Error& error) const {
        ScriptingEventDelegate* delegate = nullptr;
        {
            std::lock_guard lock(mutex_);
            delegate = delegate_;
        }
        if (delegate) delegate->eventDidFail(error);
    }
    void runningDidChange(bool isRunning) const {
        std::vector<Subscription> alive;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
            for (const auto& weak : observers_) {
                if (auto observer = weak.lock()) alive.push_back(std::move(observer));
            }
        }
        for (const auto& observer : alive) (*observer)(isRunning);
    }

private:
    mutable std::mutex mutex_;
    ScriptingEventDelegate* delegate_ = nullptr;
    mutable std::vector<std::weak_ptr<RunningObserver>> observers_;
};

}  // namespace quorin
