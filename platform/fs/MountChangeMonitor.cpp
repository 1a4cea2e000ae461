/*
 * One thread sleeps in poll on the mount table's descriptor and on an eventfd: a change makes it
 * call the listeners, a write to the eventfd ends it. The listener map is guarded by
 * listenersMutex_, while deliveryMutex_ spans a whole round of calls so that unsubscribing can
 * wait for it. Where both are held, deliveryMutex_ is taken first. A Subscription holds the
 * monitor weakly, so it may outlive it.
 */
#include "platform/fs/MountChangeMonitor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/error/EscapedText.h"

namespace quorin::fs {

MountChangeMonitor::Subscription::Subscription(Subscription&& other) noexcept
    : monitor_(std::move(other.monitor_)), id_(other.id_) {
    // With id_ 0 the moved-from object's reset() does nothing, so the listener is unsubscribed
    // once.
    other.id_ = 0;
}

MountChangeMonitor::Subscription& MountChangeMonitor::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        monitor_ = std::move(other.monitor_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

MountChangeMonitor::Subscription::~Subscription() { reset(); }

void MountChangeMonitor::Subscription::reset() {
    if (id_ == 0) return;
    if (auto monitor = monitor_.lock()) monitor->unsubscribe(id_);
    monitor_.reset();
    id_ = 0;
}

Result<std::shared_ptr<MountChangeMonitor>> MountChangeMonitor::start(const std::filesystem::path& mountInfo) {
    const int fd = ::open(mountInfo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Error error = posixError(errno, "open " + escapePath(mountInfo));
        return error.setInfo(Error::kFilePathKey, mountInfo);
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int saved = errno;
        ::close(fd);
        return posixError(saved, "eventfd");
    }
    std::shared_ptr<MountChangeMonitor> monitor(new MountChangeMonitor(fd, wake));
    // The thread gets a raw pointer: a shared_ptr here would keep the monitor alive while run()
    // loops, and the destructor that ends the loop would not run.
    monitor->thread_ = std::thread([raw = monitor.get()] { raw->run(); });
    return monitor;
}

std::shared_ptr<MountChangeMonitor> MountChangeMonitor::shared() {
    static const auto started = start();
    return started.ok() ? started.value() : nullptr;
}

MountChangeMonitor::MountChangeMonitor(int mountInfoFd, int wakeFd) : mountInfoFd_(mountInfoFd), wakeFd_(wakeFd) {}

MountChangeMonitor::~MountChangeMonitor() {
    const std::uint64_t one = 1;
    // Wakes the poll in run(). The join comes before the closes because run() uses both
    // descriptors until it returns.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(mountInfoFd_);
    ::close(wakeFd_);
}

MountChangeMonitor::Subscription MountChangeMonitor::subscribe(Listener listener) {
    std::lock_guard lock(listenersMutex_);
    const auto id = nextId_++;
    listeners_[id] = std::make_shared<Listener>(std::move(listener));
    // The monitor is always owned by a shared_ptr: start() is the only way to make one.
    return Subscription(weak_from_this(), id);
}

void MountChangeMonitor::unsubscribe(std::uint64_t id) {
    {
        // This lock is released before the wait below: run() takes it while holding
        // deliveryMutex_, so waiting with it held could deadlock.
        std::lock_guard lock(listenersMutex_);
        listeners_.erase(id);
    }
    // Wait out a delivery in progress, unless this is that delivery unsubscribing itself.
    if (std::this_thread::get_id() != thread_.get_id()) std::lock_guard wait(deliveryMutex_);
}

void MountChangeMonitor::run() {
    for (;;) {
        pollfd fds[2] = {{mountInfoFd_, POLLPRI, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & (POLLPRI | POLLERR)) == 0) continue;

        std::lock_guard delivering(deliveryMutex_);
        // The copied shared_ptrs keep a listener alive while it runs, even when it unsubscribes
        // itself, and let the map change during the round.
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> current;
        {
            std::lock_guard lock(listenersMutex_);
            current.assign(listeners_.begin(), listeners_.end());
        }
        for (const auto& [id, listener] : current) {
            bool stillSubscribed;
            {
                // Asked again before each call, since an earlier listener in the round or another
                // thread may have unsubscribed this one.
                std::lock_guard lock(listenersMutex_);
                stillSubscribed = listeners_.count(id) != 0;
            }
            if (stillSubscribed) (*listener)();
        }
    }
}

}  // namespace quorin::fs
