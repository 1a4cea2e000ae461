#pragma once
// Notices that something was mounted or unmounted, from the kernel's POLLPRI on /proc/self/mountinfo.
//
// Guarantees: one reader thread per monitor; every listener is called on it, after the change, with
// nothing held that a listener could deadlock on. A burst of changes may give one notice; a notice
// says only that the table changed, so a listener re-reads what it needs. When a Subscription is
// destroyed its listener is never called again, and (off the reader thread) any call in progress has
// returned. Destroying the monitor stops the thread; a listener must therefore not own the monitor
// (it is never destroyed from its own thread).
// Does not: say what changed, or notice changes in other mount namespaces.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/error/Result.h"

namespace quorin::fs {

class MountChangeMonitor : public std::enable_shared_from_this<MountChangeMonitor> {
public:
    using Listener = std::function<void()>;

    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();
        void reset();

    private:
        friend class MountChangeMonitor;
        Subscription(std::weak_ptr<MountChangeMonitor> monitor, std::uint64_t id) : monitor_(std::move(monitor)), id_(id) {}
        std::weak_ptr<MountChangeMonitor> monitor_;
        std::uint64_t id_ = 0;
    };

    // Opens `mountInfo` and starts the reader thread.
    static Result<std::shared_ptr<MountChangeMonitor>> start(
        const std::filesystem::path& mountInfo = "/proc/self/mountinfo");

    // The process's monitor of its own mount table; null when it could not be started (logged by the
    // caller through the returned error of `start`, which this keeps).
    static std::shared_ptr<MountChangeMonitor> shared();

    ~MountChangeMonitor();

    [[nodiscard]] Subscription subscribe(Listener listener);

private:
    MountChangeMonitor(int mountInfoFd, int wakeFd);
    void run();
    void unsubscribe(std::uint64_t id);

    int mountInfoFd_;
    int wakeFd_;
    std::mutex listenersMutex_;
    std::mutex deliveryMutex_;  // held while listeners are being called
    std::map<std::uint64_t, std::shared_ptr<Listener>> listeners_;
    std::uint64_t nextId_ = 1;
    std::thread thread_;
};

}  // namespace quorin::fs
