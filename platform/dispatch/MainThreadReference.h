#pragma once
// A reference to an object that must end on the main thread (a main-queue context, or what holds
// one), for work that runs on other threads and hands the object back. A queue that drops a task,
// as one shutting down does, destroys it on the thread that dropped it: were the task's reference
// the last, the object would end there. Let go of off the main thread, this reference is handed
// to the main thread and let go of there instead.

#include <memory>
#include <utility>

#include "platform/dispatch/MainLoop.h"

namespace quorin::dispatch {

template <typename T>
class MainThreadReference {
public:
    explicit MainThreadReference(std::shared_ptr<T> object) : object_(std::move(object)) {}
    MainThreadReference(MainThreadReference&&) noexcept = default;
    MainThreadReference& operator=(MainThreadReference&&) = delete;
    MainThreadReference(const MainThreadReference&) = delete;
    MainThreadReference& operator=(const MainThreadReference&) = delete;
    ~MainThreadReference() {
        if (object_ && !MainLoop::isMainThread()) mainExecutor()->execute([object = std::move(object_)] {});
    }

    // On the main thread: the object is used only there.
    const std::shared_ptr<T>& get() const { return object_; }

private:
    std::shared_ptr<T> object_;
};

}  // namespace quorin::dispatch
