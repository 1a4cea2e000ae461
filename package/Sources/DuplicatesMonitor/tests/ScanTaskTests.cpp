// The monitor's scan task: its walk's operations, pause and stop, and what its saves hand the store.

#include <sys/stat.h>

#include "DuplicatesMonitor/tests/ScanServiceTestSupport.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "platform/fs/AccessRights.h"

namespace quorin::scanservicetest {
namespace {

using Status = DuplicatesMonitorScanTask::Status;

// Gives the tests two ways into a task: a whole scan of the location, or single files handed to
// the rescan task as if they had just changed.
class ScanTaskTest : public ScanServiceTest {
protected:
    // The node of one file as the workflow builds it for a change, handed to the rescan task.
    void rescanFile(const std::string& name) {
        // The file must already be written directly below the root, because its attributes are
        // read from disk here.
        const auto url = FileUrl(root / name, false);
        auto attributes = readNodeAttributes(url.path(), fs::ProcessCredentials::current());
        ASSERT_TRUE(attributes.ok() && *attributes) << name;
        auto node = service->makeMatchingNode(service->nodeLocation(url), *attributes);
        ASSERT_TRUE(node) << name;
        // The task is chosen now, on the calling thread, but the node is processed on the scan
        // queue. Settling afterwards lets a test call this for several files in a known order.
        queue->execute([task = service->rescanTask(), node] { task->process(node); });
        settle();
    }
    dispatch::Future<void> scanWatched() { return service->scan({location}, std::nullopt, true, true, Task::Priority::userInitiated); }
    using Task = DuplicatesMonitorScanTask;
};

// Operations waiting their turn count as members of the group, not just the one that is running;
// otherwise the notice could come between A and B.
TEST_F(ScanTaskTest, OperationsRunInOrderAndTheGroupIsLeftAfterTheLast) {
    const auto task = service->makeRescanTask(std::nullopt, true, Task::Priority::userInitiated);
    std::vector<std::string> events;  // scan queue only
    {
        QueueGate gate(*queue);
        for (const std::string name : {"A", "B", "C"}) {
            task->enumerationQueue()->addOperation([&events, name] { events.push_back(name); });
        }
        // Asked while the three wait: it may only answer after the last of them.
        task->nodeProcessingGroup().notify(queue, [&events] { events.push_back("group left"); });
    }
    drain();
    drain();  // the notice is queued once C has left the group
    EXPECT_EQ(events, (std::vector<std::string>{"A", "B", "C", "group left"}));
}

// The operations run on the scan queue, so a wait made there would block the very queue they need.
// The call has to return instead.
TEST_F(ScanTaskTest, WaitingForTheOperationsIsRefusedOnTheScanQueue) {
    const auto task = service->makeRescanTask(std::nullopt, true, Task::Priority::userInitiated);
    std::promise<bool> returned;
    queue->execute([&] {
        task->enumerationQueue()->waitUntilAllOperationsAreFinished();
        returned.set_value(true);
    });
    auto answer = returned.get_future();
    // The time limit turns a blocked queue into a failed assertion instead of a test that never
    // ends.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

TEST_F(ScanTaskTest, APauseHoldsTheCompletionUntilResumed) {
    write("a.txt", "same content");
    write("sub/b.txt", "same content");
    dispatch::Future<void> scanned = dispatch::makeSucceededFuture();
    {
        QueueGate gate(*queue);
        scanned = scanWatched();
        // Paused while the queue is held, so the walk has not begun its work and all of it must
        // wait for the resume.
        service->pauseScanning();
        EXPECT_FALSE(service->isScanning());
    }
    // Several rounds, because one step may queue the next; a walk that ignored the pause would get
    // its chance to finish here.
    for (int round = 0; round < 5; ++round) drain();
    EXPECT_FALSE(scanned.isCompleted());
    EXPECT_TRUE(store->saves().empty());

    service->resumeScanning();
    ASSERT_TRUE(finishes(scanned));
    EXPECT_TRUE(scanned.result()->ok());
    ASSERT_EQ(store->saves().size(), 1u);
    const auto saved = store->saves().front().candidates;
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(memberNames(*saved.front()), (std::vector<std::string>{"a.txt", "b.txt"}));
    drain();  // the task leaves the table on the scan queue once its completion has come
    EXPECT_TRUE(service->tasks(*location).empty());
}

// The queue stays held throughout, so the failure must come from the cancel call itself and not
// from a resumed walk.
TEST_F(ScanTaskTest, AStopWhilePausedFailsTheCompletionAtOnce) {
    write("a.txt", "x");
    QueueGate gate(*queue);
    const auto scanned = scanWatched();
    service->pauseScanning();
    service->cancelScanning({location});
    ASSERT_TRUE(scanned.isCompleted());
    EXPECT_EQ(scanned.result()->error(), dispatch::cancellationError());
    EXPECT_TRUE(service->tasks(*location).empty());
}

TEST_F(ScanTaskTest, StatusesStoppedAndCompletedAreFinal) {
    const auto task = service->makeRescanTask(std::nullopt, true, Task::Priority::userInitiated);
    // Stopping completes the future with a cancellation. The later attempts, completed among them,
    // change neither the status nor that error.
    task->setStatus(Status::stoped);
    for (const auto later : {Status::running, Status::paused, Status::completed, Status::ready}) {
        task->setStatus(later);
        EXPECT_EQ(task->status(), Status::stoped);
    }
    ASSERT_TRUE(task->completion().isCompleted());
    EXPECT_EQ(task->completion().result()->error(), dispatch::cancellationError());
}

// A finished save may clear only what it carried. The pair d and e is recorded while the first
// save is open, so clearing everything at its end would lose them.
TEST_F(ScanTaskTest, AGroupRecordedDuringASaveReachesTheNextSave) {
    write("a.txt", "first pair");
    write("b.txt", "first pair");
    write("d.txt", "second pair, recorded while the first save is on its way");
    write("e.txt", "second pair, recorded while the first save is on its way");
    // The store takes saves but does not report them as done, which keeps the first one open until
    // the release below.
    store->holdCompletions();
    rescanFile("a.txt");
    // A single file makes no group; b.txt completes the first pair, and two seconds later its save
    // is due.
    rescanFile("b.txt");
    clock->advance(std::chrono::seconds(2));
    ASSERT_TRUE(store->waitForSaves(1));

    rescanFile("d.txt");
    rescanFile("e.txt");
    store->releaseCompletions();
    drain();
    clock->advance(std::chrono::seconds(2));
    ASSERT_TRUE(store->waitForSaves(2));
    const auto saves = store->saves();
    ASSERT_EQ(saves[0].candidates.size(), 1u);
    EXPECT_EQ(memberNames(*saves[0].candidates.front()), (std::vector<std::string>{"a.txt", "b.txt"}));
    // Just the second pair: a.txt and b.txt went with the first save and are not sent again.
    ASSERT_EQ(saves[1].candidates.size(), 1u);
    EXPECT_EQ(memberNames(*saves[1].candidates.front()), (std::vector<std::string>{"d.txt", "e.txt"}));
    EXPECT_TRUE(saves[1].canGenerateRecentDuplicates);
}

}  // namespace
}  // namespace quorin::scanservicetest
