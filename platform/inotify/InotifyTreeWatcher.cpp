#include "platform/inotify/InotifyTreeWatcher.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

namespace quorin::inotify {

namespace {

// Component-wise: "/a/bc" is not below "/a/b".
bool isBelow(const std::filesystem::path& path, const std::filesystem::path& root) {
    const auto& p = path.native();
    const auto& r = root.native();
    if (r == "/") return !p.empty() && p.front() == '/';
    return p.size() >= r.size() && p.compare(0, r.size(), r) == 0 && (p.size() == r.size() || p[r.size()] == '/');
}

}  // namespace

// Lives as long as a hub task, a handler or the watcher holds it; its tree only on the reader thread.
class InotifyTreeWatcher::Core : public std::enable_shared_from_this<Core> {
public:
    Core(Handler handler, TreeWatcherOptions options, std::shared_ptr<InotifyHub> hub,
         std::shared_ptr<dispatch::TimerService> timers, std::size_t budget)
        : handler_(std::move(handler)),
          options_(std::move(options)),
          hub_(std::move(hub)),
          timers_(std::move(timers)),
          budget_(budget) {}

    void makeTree() {
        WatchedTree::Host host;
        host.emit = [this](std::filesystem::path path, std::uint32_t flags) { emit(std::move(path), flags); };
        host.post = [this](std::function<void()> task) { post(std::move(task)); };
        host.wakeAt = [this](dispatch::MonotonicTime when) {
            const auto delay = std::max(dispatch::Duration(0), when - timers_->clock()->monotonicNow());
            timers_->after(delay, dispatch::immediateExecutor(), [weak = weak_from_this()] {
                if (auto core = weak.lock()) core->post([core = core.get()] { core->expireMoves(); });
            });
        };
        host.now = [this] { return timers_->clock()->monotonicNow(); };
        host.log = options_.log ? options_.log : std::function<void(const std::string&)>([](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
        });
        host.addWatch = options_.addWatch
                            ? options_.addWatch
                            : AddWatch([hub = hub_.get()](const std::filesystem::path& path, std::uint32_t mask,
                                                          InotifyHub::Handler handler) {
                                  return hub->addWatch(path, mask, std::move(handler));
                              });
        host.handlerFor = [weak = weak_from_this()](std::uint64_t token) -> InotifyHub::Handler {
            return [weak, token](const Event& event) {
                if (auto core = weak.lock()) core->onHubEvent(event, token);
            };
        };
        host.skipFolder = options_.skipFolder;
        host.budget = budget_;
        tree_ = std::make_unique<WatchedTree>(std::move(host));
        publish();
    }

    // --- Any thread

    void start(std::vector<std::filesystem::path> roots) {
        for (auto& root : roots) root = fs::normalRootPath(root);  // as the lister names its roots
        std::lock_guard lock(deliveryLock_);
        if (dead_) return;
        wantedRoots_ = std::move(roots);
        running_ = true;
        ++generation_;
        stoppedTimer_.cancel();
        post([this] { applyStart(); });
    }

    void stop() {
        std::lock_guard lock(deliveryLock_);  // waits for a handler that runs
        if (dead_ || !running_) return;
        running_ = false;
        live_ = false;
        const auto generation = ++generation_;
        stoppedTimer_ = timers_->after(kMaxStoppedTime, dispatch::immediateExecutor(), [weak = weak_from_this(), generation] {
            if (auto core = weak.lock()) core->post([core = core.get(), generation] { core->releaseIfStopped(generation); });
        });
    }

    bool isRunning() const { return running_; }

    void shutdown() {
        {
            std::lock_guard lock(deliveryLock_);
            dead_ = true;
            shutDown_ = true;
            live_ = false;
            running_ = false;
            stoppedTimer_.cancel();
        }
        post([this] {
            tree_->releaseAll();
            publish();
        });
    }

    TreeWatcherStats stats() const {
        std::lock_guard lock(statsLock_);
        return stats_;
    }

    void post(std::function<void()> task) {
        hub_->post([self = shared_from_this(), task = std::move(task)] { task(); });
    }

    // --- Reader thread

    void onHubEvent(const Event& event, std::uint64_t token) {
        // Once shut down, nothing is armed or logged any more: the options' sinks may be gone.
        if (shutDown_) return;
        if (event.mask & IN_Q_OVERFLOW) {
            // Every watch of the hub hears one overflow; one walk answers it, after this read.
            if (!overflowPosted_) {
                overflowPosted_ = true;
                ++overflows_;
                post([this] {
                    overflowPosted_ = false;
                    if (!isReleased()) tree_->rescan();
                    publish();
                });
            }
            return;
        }
        tree_->handle(event, token);
        publish();
    }

    void onMountsChanged() {
        if (isReleased()) return;
        tree_->retryLost();
        publish();
    }

private:
    bool isReleased() {
        std::lock_guard lock(deliveryLock_);
        return dead_ || released_;
    }

    void emit(std::filesystem::path path, std::uint32_t flags) {
        pending_.push_back(TreeEvent{nextIdentifier_++, std::move(path), flags});
        if (!flushPosted_) {
            flushPosted_ = true;
            post([this] { flush(); });
        }
    }

    void flush() {
        flushPosted_ = false;
        auto batch = std::exchange(pending_, {});
        if (!batch.empty()) deliver(std::move(batch));
    }

    void deliver(std::vector<TreeEvent> batch) {
        {
            std::lock_guard lock(deliveryLock_);
            if (dead_) return;
            if (live_) {
                handler_(batch);
                return;
            }
            // Released, the roots' kReleasedWhileStopped stand for anything that follows.
            if (released_) return;
            kept_.insert(kept_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
            if (kept_.size() > kMaxBufferedEvents) releaseWhileStopped();
        }
        publish();
    }

    // Needs deliveryLock_.
    void releaseWhileStopped() {
        tree_->releaseAll();
        kept_.clear();
        for (const auto& root : tree_->roots()) {
            kept_.push_back(TreeEvent{nextIdentifier_++, root, TreeFlag::kReleasedWhileStopped});
        }
        released_ = true;
    }

    void releaseIfStopped(std::uint64_t generation) {
        {
            std::lock_guard lock(deliveryLock_);
            if (dead_ || running_ || generation != generation_ || released_) return;
            releaseWhileStopped();
        }
        publish();
    }

    // Every start waiting applies the roots of the last one: a start overtaken before it ran never
    // lets go of a root the last one keeps, whose changes would be lost in between.
    void applyStart() {
        flush();  // what happened before goes first: to the handler when live, else kept
        std::vector<std::filesystem::path> roots;
        {
            std::lock_guard lock(deliveryLock_);
            if (dead_) return;
            roots = wantedRoots_;
        }
        tree_->setRoots(roots);  // announcements it makes follow the kept events
        {
            std::lock_guard lock(deliveryLock_);
            if (dead_) return;
            released_ = false;  // watching again, stopped or not
            if (running_ && !live_) {
                std::vector<TreeEvent> replay;
                for (auto& event : kept_) {
                    if (std::any_of(roots.begin(), roots.end(), [&](const auto& root) { return isBelow(event.path, root); })) {
                        replay.push_back(std::move(event));
                    }
                }
                kept_.clear();
                live_ = true;
                if (!replay.empty()) handler_(replay);
            }
        }
        publish();
    }

    void expireMoves() {
        tree_->expireMoves();
        publish();
    }

    bool dead() {
        std::lock_guard lock(deliveryLock_);
        return dead_;
    }

    void publish() {
        TreeWatcherStats stats;
        tree_->fillStats(stats);
        stats.overflows = overflows_;
        stats.bufferedEvents = kept_.size();
        std::lock_guard lock(statsLock_);
        stats_ = stats;
    }

    const Handler handler_;
    const TreeWatcherOptions options_;
    const std::shared_ptr<InotifyHub> hub_;
    const std::shared_ptr<dispatch::TimerService> timers_;
    const std::size_t budget_;
    std::unique_ptr<WatchedTree> tree_;  // reader thread only

    // Held while a handler runs, so stop() can wait for it; recursive so a handler may call stop().
    mutable std::recursive_mutex deliveryLock_;
    std::atomic<bool> running_{false};  // written under deliveryLock_
    bool live_ = false;                 // guarded by deliveryLock_
    bool dead_ = false;                 // guarded by deliveryLock_
    std::atomic<bool> shutDown_{false};  // dead_, for the reader's hot path
    bool released_ = false;             // guarded by deliveryLock_
    std::uint64_t generation_ = 0;      // guarded by deliveryLock_: one per start() and stop()
    std::vector<std::filesystem::path> wantedRoots_;  // guarded by deliveryLock_: the last start's
    dispatch::TimerHandle stoppedTimer_;  // guarded by deliveryLock_
    std::vector<TreeEvent> kept_;       // reader thread only, changed under deliveryLock_

    // Reader thread only.
    std::vector<TreeEvent> pending_;
    bool flushPosted_ = false;
    bool overflowPosted_ = false;
    std::uint64_t nextIdentifier_ = 1;
    std::size_t overflows_ = 0;

    mutable std::mutex statsLock_;
    TreeWatcherStats stats_;
};

Result<std::unique_ptr<InotifyTreeWatcher>> InotifyTreeWatcher::create(Handler handler, TreeWatcherOptions options) {
    auto hub = options.hub;
    if (!hub) {
        auto shared = InotifyHub::shared();
        if (!shared) return shared.error();
        hub = *shared;
    }
    auto timers = options.timers;
    if (!timers) timers = std::shared_ptr<dispatch::TimerService>(&dispatch::TimerService::shared(), [](dispatch::TimerService*) {});
    const std::size_t budget = options.watchBudget.value_or(defaultWatchBudget());
    auto mounts = options.mounts ? options.mounts : fs::MountChangeMonitor::shared();
    auto core = std::make_shared<Core>(std::move(handler), std::move(options), std::move(hub), std::move(timers), budget);
    core->makeTree();  // before any watch or task can reach it
    fs::MountChangeMonitor::Subscription subscription;
    if (mounts) {
        subscription = mounts->subscribe([weak = std::weak_ptr<Core>(core)] {
            if (auto core = weak.lock()) core->post([core = core.get()] { core->onMountsChanged(); });
        });
    }
    return std::unique_ptr<InotifyTreeWatcher>(new InotifyTreeWatcher(std::move(core), std::move(subscription)));
}

InotifyTreeWatcher::InotifyTreeWatcher(std::shared_ptr<Core> core, fs::MountChangeMonitor::Subscription mounts)
    : core_(std::move(core)), mounts_(std::move(mounts)) {}

InotifyTreeWatcher::~InotifyTreeWatcher() {
    mounts_.reset();
    core_->shutdown();
}

void InotifyTreeWatcher::start(std::vector<std::filesystem::path> roots) {
    core_->start(std::move(roots));
}

void InotifyTreeWatcher::stop() {
    core_->stop();
}

bool InotifyTreeWatcher::isRunning() const {
    return core_->isRunning();
}

TreeWatcherStats InotifyTreeWatcher::stats() const {
    return core_->stats();
}

std::size_t InotifyTreeWatcher::defaultWatchBudget() {
    std::ifstream limit("/proc/sys/fs/inotify/max_user_watches");
    std::size_t watches = 0;
    if (limit >> watches && watches >= 2) return watches / 2;
    return 4096;
}

}  // namespace quorin::inotify
