#include "platform/inotify/InotifyHub.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorin::inotify {

namespace {

// Events the kernel reports whatever the mask asked for.
constexpr std::uint32_t kUnmaskable = IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW;

}  // namespace

struct InotifyHub::Watch::Subscription {
    int descriptor;
    std::uint32_t mask;
    Handler handler;
    // Held while the handler runs; recursive so a handler may cancel its own watch.
    std::recursive_mutex callbackLock;
    bool active = true;  // guarded by callbackLock
};

InotifyHub::Watch::Watch(std::shared_ptr<InotifyHub> hub, std::shared_ptr<Subscription> subscription)
    : hub_(std::move(hub)), subscription_(std::move(subscription)) {}

InotifyHub::Watch::~Watch() {
    cancel();
}

int InotifyHub::Watch::descriptor() const {
    return subscription_->descriptor;
}

void InotifyHub::Watch::cancel() {
    if (!hub_) {
        return;
    }
    hub_->remove(subscription_);
    {
        std::lock_guard wait(subscription_->callbackLock);  // waits for a handler that is running
        subscription_->active = false;
    }
    // Dropping the hub last: the reader thread may be the one running this (a handler cancelling
    // its own watch), and the destructor then detaches instead of joining itself.
    auto hub = std::move(hub_);
}

Result<std::shared_ptr<InotifyHub>> InotifyHub::create() {
    const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) {
        return posixError(errno, "inotify_init1");
    }
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        const int error = errno;
        ::close(inotifyFd);
        return posixError(error, "eventfd");
    }
    std::shared_ptr<InotifyHub> hub(new InotifyHub(inotifyFd, wakeFd));
    hub->reader_ = std::thread(&InotifyHub::run, std::weak_ptr<InotifyHub>(hub), inotifyFd, wakeFd);
    return hub;
}

Result<std::shared_ptr<InotifyHub>> InotifyHub::shared() {
    static const Result<std::shared_ptr<InotifyHub>> hub = create();
    return hub;
}

InotifyHub::InotifyHub(int inotifyFd, int wakeFd) : inotifyFd_(inotifyFd), wakeFd_(wakeFd) {}

InotifyHub::~InotifyHub() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wakeFd_, &one, sizeof one);
    if (reader_.joinable()) {
        if (reader_.get_id() == std::this_thread::get_id()) {
            reader_.detach();  // the last watch went away inside a handler; run() returns next
        } else {
            reader_.join();
        }
    }
    ::close(inotifyFd_);
    ::close(wakeFd_);
}

Result<std::unique_ptr<InotifyHub::Watch>> InotifyHub::addWatch(const std::filesystem::path& path, std::uint32_t mask,
                                                                 Handler handler) {
    // The lock is held across the system call so the reader cannot see an event of the new
    // descriptor before its subscriber is listed.
    std::lock_guard guard(lock_);
    const int descriptor = ::inotify_add_watch(inotifyFd_, path.c_str(), mask | IN_MASK_ADD);
    if (descriptor < 0) {
        auto error = posixError(errno, "inotify_add_watch");
        error.setInfo(Error::kFilePathKey, path);
        return error;
    }
    auto subscription = std::make_shared<Watch::Subscription>();
    subscription->descriptor = descriptor;
    subscription->mask = mask & IN_ALL_EVENTS;
    subscription->handler = std::move(handler);
    subscribers_[descriptor].insert(subscription);
    return std::unique_ptr<Watch>(new Watch(shared_from_this(), std::move(subscription)));
}

void InotifyHub::remove(const std::shared_ptr<Watch::Subscription>& subscription) {
    std::lock_guard guard(lock_);
    auto it = subscribers_.find(subscription->descriptor);
    // The kernel may have dropped the watch already (IN_IGNORED); then the entry is gone or, should
    // the number have been handed out again, belongs to other subscribers.
    if (it == subscribers_.end() || it->second.erase(subscription) == 0) {
        return;
    }
    if (it->second.empty()) {
        subscribers_.erase(it);
        ::inotify_rm_watch(inotifyFd_, subscription->descriptor);
    }
}

void InotifyHub::post(std::function<void()> task) {
    {
        std::lock_guard guard(tasksLock_);
        tasks_.push_back(std::move(task));
    }
    // The reader runs its tasks after every read anyway; only another thread has to wake it.
    if (!isReaderThread()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(wakeFd_, &one, sizeof one);
    }
}

bool InotifyHub::isReaderThread() const {
    return reader_.get_id() == std::this_thread::get_id();
}

void InotifyHub::run(std::weak_ptr<InotifyHub> weakHub, int inotifyFd, int wakeFd) {
    // The hub is held only while a batch is dispatched: a handler may drop the last reference,
    // and the hub's destructor then runs on this thread and closes the descriptors.
    pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    bool tasksWaiting = false;
    for (;;) {
        if (::poll(fds, 2, tasksWaiting ? 0 : -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        {
            auto hub = weakHub.lock();
            if (!hub || hub->stopping_) {
                return;
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto ignored = ::read(wakeFd, &count, sizeof count);
            }
            if (fds[0].revents & POLLIN) {
                hub->drain();
            }
            tasksWaiting = hub->runTasks();
        }
        if (weakHub.expired()) {
            return;
        }
    }
}

bool InotifyHub::runTasks() {
    // Only the tasks waiting now: what they post runs after the next read, so a long chain of
    // tasks (releasing many watches, whose IN_IGNORED the kernel queues) never lets the queue fill.
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard guard(tasksLock_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
        if (stopping_) {
            return false;
        }
        task();
        task = nullptr;  // what it holds goes now, not after the tasks behind it
    }
    std::lock_guard guard(tasksLock_);
    return !tasks_.empty();
}

void InotifyHub::drain() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
        if (length <= 0) {
            return;  // EAGAIN: drained
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* raw = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            Event event{raw->wd, raw->mask, raw->cookie, raw->len > 0 ? std::string(raw->name) : std::string()};
            dispatch(event);
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + raw->len);
        }
        runTasks();
    }
}

void InotifyHub::dispatch(const Event& event) {
    std::vector<std::shared_ptr<Watch::Subscription>> targets;
    {
        std::lock_guard guard(lock_);
        if (event.mask & IN_Q_OVERFLOW) {
            for (const auto& [descriptor, subscriptions] : subscribers_) {
                targets.insert(targets.end(), subscriptions.begin(), subscriptions.end());
            }
        } else if (auto it = subscribers_.find(event.descriptor); it != subscribers_.end()) {
            targets.assign(it->second.begin(), it->second.end());
            if (event.mask & IN_IGNORED) {
                subscribers_.erase(it);  // the kernel has removed this watch
            }
        }
    }
    for (const auto& subscription : targets) {
        if ((event.mask & (subscription->mask | kUnmaskable)) == 0) {
            continue;
        }
        std::lock_guard running(subscription->callbackLock);
        if (subscription->active) {
            subscription->handler(event);
        }
    }
}

}  // namespace quorin::inotify
