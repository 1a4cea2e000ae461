/*
 * Runs the hub against the kernel's own inotify, on files in temporary folders. The test thread
 * makes changes and waits, while handlers run on the hub's reader thread and store what they see
 * under a mutex; a condition variable or a promise carries the result back. A check that something
 * did not happen leans on dispatch order: once a later event has arrived, the earlier ones have
 * been handed out. What a handler captures is declared before the watch that holds it, so the
 * watch is destroyed first.
 */
#include "platform/inotify/InotifyHub.h"

#include <gtest/gtest.h>

#include "platform/inotify/tests/TreeWatcherFixture.h"
#include "platform/xdg/TemporaryFolder.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <vector>

using quorin::inotify::Event;
using quorin::inotify::InotifyHub;

namespace {

// Creates the file if it is missing. The temporary stream is destroyed at the end of the
// statement, so the text has reached the file, and its IN_MODIFY is queued, when this returns.
void append(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::app) << text;
}

// Collects events from the reader thread; waiting has a generous bound so a lost event fails the
// test instead of hanging it.
class Recorder {
public:
    // The closure keeps a bare pointer to this recorder, which must therefore outlive the watch it
    // is given to.
    InotifyHub::Handler handler() {
        return [this](const Event& event) {
            std::lock_guard guard(lock_);
            events_.push_back(event);
            changed_.notify_all();
        };
    }
    // One shared bit is enough to match. The predicate looks through everything recorded so far,
    // so an event that came before the call counts too.
    bool waitForMask(std::uint32_t mask) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] {
            for (const auto& e : events_) if (e.mask & mask) return true;
            return false;
        });
    }
    std::vector<Event> events() {
        std::lock_guard guard(lock_);
        return events_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

std::shared_ptr<InotifyHub> makeHub() {
    auto hub = InotifyHub::create();
    EXPECT_TRUE(hub.ok());
    return *hub;
}

}  // namespace

TEST(InotifyHubTests, SubscribersOfOneItemShareTheDescriptorAndSeeTheirOwnMasks) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "f";
    append(file, "a");
    auto hub = makeHub();
    Recorder writes, attributes;
    auto writeWatch = hub->addWatch(file, IN_MODIFY, writes.handler());
    auto attributeWatch = hub->addWatch(file, IN_ATTRIB, attributes.handler());
    ASSERT_TRUE(writeWatch.ok() && attributeWatch.ok());
    // Inotify gives one inode one descriptor per instance. Both masks are thus served by a single
    // kernel watch, and the hub has to sort the events by subscriber.
    EXPECT_EQ((*writeWatch)->descriptor(), (*attributeWatch)->descriptor());

    std::filesystem::permissions(file, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
    // Gives back the write permission that the line above took away; without it the append below
    // could not open the file.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    append(file, "c");
    ASSERT_TRUE(attributes.waitForMask(IN_ATTRIB));
    ASSERT_TRUE(writes.waitForMask(IN_MODIFY));
    for (const auto& e : writes.events()) EXPECT_FALSE(e.mask & IN_ATTRIB);
    for (const auto& e : attributes.events()) EXPECT_FALSE(e.mask & IN_MODIFY);

    // The remaining subscriber keeps the shared watch alive.
    (*attributeWatch)->cancel();
    Recorder later;
    auto laterWatch = hub->addWatch(file, IN_MODIFY, later.handler());
    ASSERT_TRUE(laterWatch.ok());
    // The kernel does not hand a removed watch's number straight out again, so an equal descriptor
    // shows that the cancel left the shared watch in place.
    EXPECT_EQ((*laterWatch)->descriptor(), (*writeWatch)->descriptor());
}

TEST(InotifyHubTests, NoHandlerRunsAfterCancelReturns) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "f";
    append(file, "a");
    auto hub = makeHub();
    std::atomic<int> calls{0};
    auto cancelled = hub->addWatch(file, IN_MODIFY, [&](const Event&) { ++calls; });
    ASSERT_TRUE(cancelled.ok());
    (*cancelled)->cancel();
    const int callsAtCancel = calls.load();

    // Events are dispatched in order on one thread: once the sentinel has seen the last write,
    // the cancelled handler would have seen it too.
    Recorder sentinel;
    auto sentinelWatch = hub->addWatch(file, IN_MODIFY, sentinel.handler());
    ASSERT_TRUE(sentinelWatch.ok());
    append(file, "b");
    ASSERT_TRUE(sentinel.waitForMask(IN_MODIFY));
    EXPECT_EQ(calls.load(), callsAtCancel);
}

TEST(InotifyHubTests, AHandlerMayCancelItsOwnWatchAndDropTheLastHubReference) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "f";
    append(file, "a");
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::unique_ptr<InotifyHub::Watch> watch;
    {
        auto hub = makeHub();
        // Held until the watch is stored: a handler that ran earlier would block here instead of
        // finding an empty pointer.
        std::lock_guard guard(lock);
        auto added = hub->addWatch(file, IN_MODIFY, [&](const Event&) {
            std::unique_ptr<InotifyHub::Watch> self;
            {
                std::lock_guard inner(lock);
                self = std::move(watch);
            }
            // Done outside the lock, which guards only the hand-over of the pointer. The lines
            // after it still use the captures, so the running closure has to survive the end of
            // its own watch.
            self.reset();  // cancels inside the handler and releases the hub on the reader thread
            std::lock_guard inner(lock);
            finished = true;
            done.notify_all();
        });
        ASSERT_TRUE(added.ok());
        watch = std::move(*added);
    }
    // The local hub reference went with the block above, so the stored watch is all this test
    // still holds of the hub.
    append(file, "b");
    std::unique_lock guard(lock);
    EXPECT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return finished; }));
}

TEST(InotifyHubTests, FolderEventsCarryTheEntryName) {
    quorin::xdg::TemporaryFolder dir;
    auto hub = makeHub();
    Recorder recorder;
    auto watch = hub->addWatch(dir.path(), IN_CREATE, recorder.handler());
    ASSERT_TRUE(watch.ok());
    append(dir.path() / "new\xff", "x");  // a name that is not UTF-8 survives
    ASSERT_TRUE(recorder.waitForMask(IN_CREATE));
    EXPECT_EQ(recorder.events().front().name, "new\xff");
}

TEST(InotifyHubTests, AMissingPathIsAnError) {
    auto hub = makeHub();
    auto watch = hub->addWatch("/nonexistent/quorin/path", IN_MODIFY, [](const Event&) {});
    ASSERT_FALSE(watch.ok());
    // The error code is the plain errno value of the failed call.
    EXPECT_EQ(watch.error().code(), ENOENT);
}

TEST(InotifyHubTests, PostedTasksRunOnTheReaderAfterTheEventsOfTheCurrentRead) {
    quorin::xdg::TemporaryFolder dir;
    auto hub = makeHub();
    std::mutex lock;
    std::vector<std::string> order;
    std::promise<void> finished;
    std::unique_ptr<InotifyHub::Watch> watch;
    auto added = hub->addWatch(dir.path(), IN_CREATE, [&](const Event& event) {
        std::lock_guard guard(lock);
        order.push_back(event.name);
        if (event.name == "a") {
            // Posted while the handler holds the mutex that the task takes as well: a post() that
            // ran the task on the spot would lock it twice on one thread.
            hub->post([&] {
                std::lock_guard inner(lock);
                order.push_back("task posted at a");
                // Reached once, because only the name "a" posts; a second set_value() on the same
                // promise would throw.
                finished.set_value();
            });
        }
    });
    ASSERT_TRUE(added.ok());
    watch = std::move(*added);

    std::promise<bool> onReader;
    // The same check from both sides: true inside a task posted by another thread, false on the
    // test's own thread.
    hub->post([&] { onReader.set_value(hub->isReaderThread()); });
    EXPECT_TRUE(onReader.get_future().get());
    EXPECT_FALSE(hub->isReaderThread());
    // Held by a task of its own, the reader finds all three creations in one read.
    quorin::inotify::testing::HeldReader held(*hub);
    for (const char* name : {"a", "b", "c"}) append(dir.path() / name, "x");
    held.release();
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::lock_guard guard(lock);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "task posted at a"}));
}
