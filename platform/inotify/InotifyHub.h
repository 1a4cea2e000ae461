#pragma once
// One inotify descriptor and one reader thread shared by every watcher of the process (the
// per-file monitor and the recursive tree watcher).
//
// Guarantees:
// - Watches are reference-counted per watch descriptor: several subscribers of one inode share the
//   kernel watch, whose mask is the union of theirs (IN_MASK_ADD); the kernel watch is removed when
//   the last subscriber cancels. Masks only grow while a watch lives; each subscriber is handed
//   only the events its own mask asks for, plus IN_IGNORED, IN_UNMOUNT and IN_Q_OVERFLOW.
// - Handlers run on the reader thread, one at a time, in the kernel's order.
// - After `Watch::cancel()` (or the watch's destruction) returns, its handler is not running and
//   never runs again. A handler may cancel its own watch or add new ones; it must not wait for a
//   thread that is itself cancelling a watch while holding a lock the handler takes.
// - Queue overflow (IN_Q_OVERFLOW) reaches every subscriber with descriptor -1: events were lost.
// - Posted tasks run on the reader thread in the order posted, between reads: a task posted while
//   the events of one read are handed out runs after the last of them and before the next read,
//   and a task posted by a task runs after the next read. A task that blocks holds every watcher
//   of the hub (tests use that to let the kernel queue fill).
// Does not: walk trees, remember paths, or shrink a merged mask while the watch lives.

#include <sys/inotify.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/error/Result.h"

namespace quorin::inotify {

struct Event {
    int descriptor = -1;  // -1 for IN_Q_OVERFLOW
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;
    std::string name;  // the entry's name for events inside a watched folder, else empty
};

class InotifyHub : public std::enable_shared_from_this<InotifyHub> {
public:
    using Handler = std::function<void(const Event&)>;

    class Watch {
    public:
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

        int descriptor() const;
        void cancel();

    private:
        friend class InotifyHub;
        struct Subscription;
        Watch(std::shared_ptr<InotifyHub> hub, std::shared_ptr<Subscription> subscription);

        std::shared_ptr<InotifyHub> hub_;
        std::shared_ptr<Subscription> subscription_;
    };

    // The hub of the process, started on first use.
    static Result<std::shared_ptr<InotifyHub>> shared();
    // A hub of its own (tests, or a watcher that must not share its queue).
    static Result<std::shared_ptr<InotifyHub>> create();

    ~InotifyHub();
    InotifyHub(const InotifyHub&) = delete;
    InotifyHub& operator=(const InotifyHub&) = delete;

    // Watches the item at `path` (following a final symbolic link unless IN_DONT_FOLLOW is given).
    Result<std::unique_ptr<Watch>> addWatch(const std::filesystem::path& path, std::uint32_t mask, Handler handler);

    // Runs `task` on the reader thread (see above). Tasks still waiting when the hub goes are
    // destroyed without running.
    void post(std::function<void()> task);
    // Whether the calling thread is the reader thread.
    bool isReaderThread() const;

private:
    InotifyHub(int inotifyFd, int wakeFd);
    static void run(std::weak_ptr<InotifyHub> weakHub, int inotifyFd, int wakeFd);
    void drain();
    bool runTasks();  // whether more tasks wait
    void dispatch(const Event& event);
    void remove(const std::shared_ptr<Watch::Subscription>& subscription);

    const int inotifyFd_;
    const int wakeFd_;
    std::mutex lock_;  // guards subscribers_
    std::map<int, std::set<std::shared_ptr<Watch::Subscription>>> subscribers_;
    std::mutex tasksLock_;  // guards tasks_
    std::vector<std::function<void()>> tasks_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace quorin::inotify
