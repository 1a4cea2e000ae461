#pragma once
// A temporary tree, a hub of its own and a tree watcher over it, with what the watcher reported.
// Waits are bounded (10 s) so a lost event fails a test instead of hanging it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/inotify/InotifyTreeWatcher.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::inotify::testing {

constexpr auto kPatience = std::chrono::seconds(10);

// An event as tests name it: its path below the test folder, and its flags.
struct Seen {
    std::string path;
    std::uint32_t flags;
    friend bool operator==(const Seen&, const Seen&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.path << " 0x" << std::hex << seen.flags << std::dec;
}

constexpr std::uint32_t kFile = TreeFlag::kIsFile;
constexpr std::uint32_t kFolder = TreeFlag::kIsDirectory;
constexpr std::uint32_t kCreated = TreeFlag::kCreated;
constexpr std::uint32_t kRemoved = TreeFlag::kRemoved;
constexpr std::uint32_t kRenamed = TreeFlag::kRenamed;
constexpr std::uint32_t kModified = TreeFlag::kModified;
constexpr std::uint32_t kMeta = TreeFlag::kInodeMetaModified;

// What the watcher delivered, in order; `react` runs on the reader thread for each event.
class Recorder {
public:
    explicit Recorder(std::filesystem::path base) : base_(std::move(base)) {}

    InotifyTreeWatcher::Handler handler() {
        return [this](const std::vector<TreeEvent>& batch) {
            for (const auto& event : batch) {
                if (react) react(event);
            }
            std::lock_guard guard(lock_);
            batches_.push_back(batch);
            for (const auto& event : batch) events_.push_back(event);
            changed_.notify_all();
        };
    }

    std::function<void(const TreeEvent&)> react;

    bool waitFor(const std::function<bool(const std::vector<Seen>&)>& done) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kPatience, [&] { return done(seenLocked(0)); });
    }
    bool waitForEvent(const Seen& wanted) {
        return waitFor([&](const std::vector<Seen>& seen) { return std::find(seen.begin(), seen.end(), wanted) != seen.end(); });
    }
    // Waits for `wanted` to appear, in this order, among the events from `from` on.
    bool waitForSequence(const std::vector<Seen>& wanted, std::size_t from = 0) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kPatience, [&] { return containsInOrder(seenLocked(from), wanted); });
    }

    std::vector<Seen> seen(std::size_t from = 0) {
        std::lock_guard guard(lock_);
        return seenLocked(from);
    }
    std::vector<TreeEvent> events() {
        std::lock_guard guard(lock_);
        return events_;
    }
    std::vector<std::vector<TreeEvent>> batches() {
        std::lock_guard guard(lock_);
        return batches_;
    }
    std::size_t count() {
        std::lock_guard guard(lock_);
        return events_.size();
    }

    std::string relative(const std::filesystem::path& path) const { return path.lexically_relative(base_).native(); }

    static bool containsInOrder(const std::vector<Seen>& seen, const std::vector<Seen>& wanted) {
        auto at = seen.begin();
        for (const auto& one : wanted) {
            at = std::find(at, seen.end(), one);
            if (at == seen.end()) return false;
            ++at;
        }
        return true;
    }

private:
    std::vector<Seen> seenLocked(std::size_t from) const {
        std::vector<Seen> seen;
        for (std::size_t i = from; i < events_.size(); ++i) seen.push_back({relative(events_[i].path), events_[i].flags});
        return seen;
    }

    const std::filesystem::path base_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<TreeEvent> events_;
    std::vector<std::vector<TreeEvent>> batches_;
};

class LogCapture {
public:
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& line) {
            std::lock_guard guard(lock_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// Returns once the hub read what the kernel had queued when it was called, and ran what that
// posted: a task posted by a task runs after the next read, whose own tasks it may precede, so
// the third of a chain comes after both.
inline void settle(InotifyHub& hub) {
    std::promise<void> done;
    auto ran = done.get_future();
    hub.post([&] { hub.post([&] { hub.post([&] { done.set_value(); }); }); });
    ASSERT_EQ(ran.wait_for(kPatience), std::future_status::ready);
}

// Holds what runs tasks one at a time (the hub's reader, a serial queue) in a task of its own from
// construction to release() (or destruction): what is posted to it meanwhile waits.
class HeldTasks {
public:
    explicit HeldTasks(const std::function<void(std::function<void()>)>& post) {
        std::promise<void> held;
        auto isHeld = held.get_future();
        post([&held, released = release_.get_future().share()] {
            held.set_value();
            released.wait();
        });
        isHeld.wait();
    }
    ~HeldTasks() { release(); }
    HeldTasks(const HeldTasks&) = delete;
    HeldTasks& operator=(const HeldTasks&) = delete;

    void release() {
        if (!released_) release_.set_value();
        released_ = true;
    }

private:
    std::promise<void> release_;
    bool released_ = false;
};

// The hub's reader held: the kernel queues what happens meanwhile, and the reader finds it in one
// read, or overflows.
class HeldReader : public HeldTasks {
public:
    explicit HeldReader(InotifyHub& hub) : HeldTasks([&hub](std::function<void()> task) { hub.post(std::move(task)); }) {}
};

inline bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Public, so the cases of a table can make their changes through it.
class TreeWatcherTest : public ::testing::Test {
public:
    TreeWatcherTest() : recorder(dir.path()) {
        auto created = InotifyHub::create();
        EXPECT_TRUE(created.ok());
        hub = *created;
        options.hub = hub;
        options.log = logs.sink();
    }
    // Every thread of the test is gone when it ends: the watcher's last tasks, which hold the hub,
    // have run, and the hub's reader is joined here. A later test that forks then copies no lock a
    // thread of this one held.
    ~TreeWatcherTest() override {
        watcher.reset();
        options = {};
        EXPECT_TRUE(eventually([&] { return hub.use_count() == 1; }));
        hub.reset();
    }

    std::filesystem::path operator/(const std::string& relative) const { return dir.path() / relative; }

    std::filesystem::path folder(const std::string& relative) const {
        std::filesystem::create_directories(dir.path() / relative);
        return dir.path() / relative;
    }
    std::filesystem::path file(const std::string& relative, const std::string& content = "x") const {
        const auto path = dir.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::app) << content;
        return path;
    }

    InotifyTreeWatcher& watch(std::vector<std::string> roots) {
        auto made = InotifyTreeWatcher::create(recorder.handler(), options);
        EXPECT_TRUE(made.ok());
        watcher = std::move(*made);
        std::vector<std::filesystem::path> paths;
        for (const auto& root : roots) paths.push_back(dir.path() / root);
        watcher->start(paths);
        settle(*hub);
        return *watcher;
    }

    // A change reported after everything made before it: once it is seen, nothing made before
    // is still to come.
    bool sentinel(const std::string& root = "root") {
        const std::string name = root + "/sentinel-" + std::to_string(++sentinels_);
        file(name);
        return recorder.waitForEvent({name, kFile | TreeFlag::kCreated});
    }
    // What was reported from event `from` on, less the sentinels.
    std::vector<Seen> broughtSince(std::size_t from) {
        auto brought = recorder.seen(from);
        brought.erase(std::remove_if(brought.begin(), brought.end(),
                                     [](const Seen& seen) { return seen.path.find("/sentinel-") != std::string::npos; }),
                      brought.end());
        return brought;
    }

    xdg::TemporaryFolder dir;
    std::shared_ptr<InotifyHub> hub;
    TreeWatcherOptions options;
    LogCapture logs;
    Recorder recorder;
    std::unique_ptr<InotifyTreeWatcher> watcher;

private:
    int sentinels_ = 0;
};

}  // namespace quorin::inotify::testing
