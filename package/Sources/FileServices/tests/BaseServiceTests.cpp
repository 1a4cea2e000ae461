/*
 * Checks the order in which a service starts its tasks and what happens to them on failure,
 * cancellation and destruction. A test adds hand-completed tasks to a service whose starts are
 * held in an executor, runs the held starts itself, and then completes a task's result to let the
 * next one through. A shared journal records starts and finishes, so the order can be compared at
 * the end. Since a completion reaches the service by way of other threads, a test must wait for
 * the next start to be pending before it runs it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileServices/Sources/Service/BaseService.h"
#include "FileServices/Sources/Service/TaskType.h"
#include "platform/dispatch/tests/ManualExecutor.h"

using namespace quorin;

namespace {

// Holds the task starts a service hands over until the test runs them, so a test sees exactly
// when a start was handed over.
using HeldStarts = dispatch::testing::ManualExecutor;

// Locked because a start may be journalled on a pool thread while the test thread adds or reads
// entries; readers get a copy, so they hold no reference into the vector.
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard guard(lock_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> entries_;
};

// A task whose result the test completes by hand.
class ManualTask final : public TaskImplOwner<std::string, dispatch::Promise<std::string>> {
public:
    ManualTask(std::string name, Journal& journal, std::shared_ptr<dispatch::SerialQueue> queue)
        : impl_(std::move(name), std::move(queue)), journal_(journal) {}

    const Impl& impl() const override { return impl_; }
    // Cancelling only turns this answer to false. It completes nothing, so a cancelled task holds
    // its service until its result container is ended too.
    bool canContinue() const override { return !cancelled_.load(); }
    // Leaves the result open, so the task counts as running until the test ends it. The journal
    // entry is made before the promise succeeds, so whoever waited on started() finds it there.
    void start() override {
        journal_.add("start " + request());
        started_.succeed(StartPlace{serviceTaskExecutor()->isCurrent(), impl_.internalQueue()->isCurrent()});
    }
    std::string logAuthor() const override { return "ManualTask"; }

    struct StartPlace {
        bool onServiceTaskPool;
        bool onServiceQueue;
    };
    dispatch::Future<StartPlace> started() const { return started_.future(); }
    void cancel() { cancelled_.store(true); }
    void finish(Result<std::string> result) {
        // Journalled before the result completes, because the completion may let the next task
        // start on another thread and its "start" could then come first.
        journal_.add("finish " + request());
        impl_.resultContainer().complete(std::move(result));
    }

private:
    Impl impl_;
    // Held by reference, so the journal must outlive the task; the tests declare it before their
    // services and tasks.
    Journal& journal_;
    std::atomic<bool> cancelled_{false};
    dispatch::Promise<StartPlace> started_;
};

class TestService final : public BaseService {
public:
    explicit TestService(dispatch::ExecutorPtr starts) : BaseService(std::move(starts)) {}

    // The task gets the service's own queue, which lets start() tell whether it runs there. The
    // returned pointer lets the test complete the task even after the service is gone.
    std::shared_ptr<ManualTask> perform(const std::string& name, Journal& journal) {
        auto task = std::make_shared<ManualTask>(name, journal, internalQueue());
        addTask(task);
        return task;
    }
    // Returns once everything queued on the service's queue so far has run.
    void settle() { ASSERT_TRUE(internalQueue()->sync([] {}).ok()); }
};

// Waits until the service has handed the next start over (the task completed before it had to
// travel through the background pool and the service's queue).
void waitForStarts(HeldStarts& starts, TestService& service, std::size_t count) {
    // Counts the starts pending now, not those handed over in total, so a test runs the earlier
    // ones first. Settling alone is not enough: the completion may still be in the background
    // pool, hence the yield and another look. The loop ends only when the count is reached, so ask
    // only for starts that must come.
    while (starts.pending() < count) {
        service.settle();
        std::this_thread::yield();
    }
}

}  // namespace

TEST(BaseServiceTests, TasksRunOneAfterAnotherInTheOrderAdded) {
    auto starts = std::make_shared<HeldStarts>();
    Journal journal;
    TestService service(starts);
    auto first = service.perform("1", journal);
    auto second = service.perform("2", journal);
    auto third = service.perform("3", journal);

    // Settling is enough here, as no earlier completion has to pass through the pool before the
    // first start.
    service.settle();
    ASSERT_EQ(starts->pending(), 1u);  // only the first was handed over
    starts->runAll();
    service.settle();
    EXPECT_EQ(starts->pending(), 0u);  // the second waits for the first's result

    first->finish(std::string("1"));
    waitForStarts(*starts, service, 1);
    starts->runAll();
    // The second task has started but has no result yet, so a drained queue must still not have
    // handed over the third.
    service.settle();
    EXPECT_EQ(starts->pending(), 0u);

    second->finish(std::string("2"));
    waitForStarts(*starts, service, 1);
    starts->runAll();
    third->finish(std::string("3"));
    ASSERT_TRUE(third->completionFuture().wait().ok());

    // Each "finish" stands before the next "start", which shows that no two tasks overlapped.
    EXPECT_EQ(journal.entries(),
              (std::vector<std::string>{"start 1", "finish 1", "start 2", "finish 2", "start 3", "finish 3"}));
}

TEST(BaseServiceTests, FailedOrCancelledTasksFreeTheServiceAndTheirCompletionSucceeds) {
    auto starts = std::make_shared<HeldStarts>();
    Journal journal;
    TestService service(starts);
    auto failing = service.perform("failing", journal);
    auto cancelledWhileQueued = service.perform("cancelled", journal);
    auto last = service.perform("last", journal);
    cancelledWhileQueued->cancel();

    waitForStarts(*starts, service, 1);
    starts->runAll();
    failing->finish(Error("Test.Error", 7));
    EXPECT_TRUE(failing->completionFuture().wait().ok());  // a failed result still completes the task

    // Cancelled while queued, it still starts when its turn comes; it then ends its result.
    waitForStarts(*starts, service, 1);
    starts->runAll();
    EXPECT_FALSE(cancelledWhileQueued->canContinue());
    // Ends the container directly instead of through finish(), which is why the journal below has
    // "start cancelled" but no "finish cancelled".
    cancelledWhileQueued->impl().resultContainer().fail(dispatch::cancellationError());
    EXPECT_TRUE(cancelledWhileQueued->completionFuture().wait().ok());

    waitForStarts(*starts, service, 1);
    starts->runAll();
    last->finish(std::string("3"));

    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"start failing", "finish failing", "start cancelled", "start last",
                                                           "finish last"}));
    // The completion future only tells that the task ended; the error itself, code 7, stays in the
    // result container.
    const auto failure = failing->resultContainer().wait();
    ASSERT_FALSE(failure.ok());
    EXPECT_EQ(failure.error().code(), 7);
}

TEST(BaseServiceTests, QueuedTasksOfADestroyedServiceCompleteAsCancelledWithoutStarting) {
    auto starts = std::make_shared<HeldStarts>();
    Journal journal;
    // Held by pointer so that the test can destroy the service while one task runs and another
    // waits.
    auto service = std::make_unique<TestService>(starts);
    auto running = service->perform("running", journal);
    auto queued = service->perform("queued", journal);
    waitForStarts(*starts, *service, 1);
    starts->runAll();

    // Nobody completes the queued task by hand, so the wait below returns only if destroying the
    // service ended its result.
    service.reset();
    const auto dropped = queued->resultContainer().wait();
    ASSERT_FALSE(dropped.ok());
    EXPECT_TRUE(dispatch::isCancellation(dropped.error()));
    EXPECT_TRUE(queued->completionFuture().wait().ok());

    // The running task goes on without its service.
    running->finish(std::string("5"));
    EXPECT_EQ(running->resultContainer().wait().value(), "5");
    // The running task's result must not release the queued one: its start is neither handed over
    // nor journalled.
    EXPECT_EQ(starts->pending(), 0u);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"start running", "finish running"}));
}

TEST(BaseServiceTests, ServicesRunTheirTasksIndependently) {
    auto starts = std::make_shared<HeldStarts>();
    Journal journal;
    TestService one(starts);
    TestService two(starts);
    auto a = one.perform("a", journal);
    auto b = two.perform("b", journal);
    // Both starts become pending although neither task has a result; a single service would hand
    // over only one. Only the first service's queue is settled here, and the repeated look covers
    // the other.
    waitForStarts(*starts, one, 2);
    starts->runAll();
    a->finish(std::string("1"));
    b->finish(std::string("2"));
    EXPECT_TRUE(a->completionFuture().wait().ok());
    EXPECT_TRUE(b->completionFuture().wait().ok());
}

TEST(BaseServiceTests, TasksStartOnTheServiceTaskPoolNeverOnTheServiceQueue) {
    class PoolService final : public BaseService {
    public:
        std::shared_ptr<ManualTask> perform(Journal& journal) {
            auto task = std::make_shared<ManualTask>("pooled", journal, internalQueue());
            addTask(task);
            return task;
        }
    };
    Journal journal;
    // Built without an executor of its own, so the start goes wherever the service sends it by
    // default.
    PoolService service;
    auto task = service.perform(journal);
    // The start happens on another thread, so its place is read through the future, which also
    // makes sure it ran before the task is finished.
    const auto where = task->started().wait();
    ASSERT_TRUE(where.ok());
    EXPECT_TRUE(where->onServiceTaskPool);
    EXPECT_FALSE(where->onServiceQueue);
    task->finish(std::string("1"));
    EXPECT_TRUE(task->completionFuture().wait().ok());
}

TEST(BaseServiceTests, ChannelTasksCompleteWithTheirChannel) {
    // A task reporting progress: its container is a channel of updates ending with a result.
    class ProgressTask final : public TaskImplOwner<int, dispatch::Producer<double, std::string>> {
    public:
        explicit ProgressTask(std::shared_ptr<dispatch::SerialQueue> queue) : impl_(3, std::move(queue)) {}
        const Impl& impl() const override { return impl_; }
        bool canContinue() const override { return true; }
        // Sends one update and then fails, all within the call, so the channel has ended when
        // start() returns.
        void start() override {
            impl_.resultContainer().update(0.5);
            impl_.resultContainer().fail(Error("Test.Error", 2));
        }
        std::string logAuthor() const override { return "ProgressTask"; }

    private:
        Impl impl_;
    };
    auto queue = dispatch::SerialQueue::create("progress");

    ProgressTask started(queue);
    EXPECT_EQ(started.request(), 3);
    // Taken before the start, so it must notice an end that comes later. It succeeds although the
    // channel fails with code 2.
    auto completion = started.completionFuture();
    started.start();
    EXPECT_TRUE(completion.wait().ok());
    EXPECT_EQ(started.resultContainer().completion().wait().error().code(), 2);

    ProgressTask unstarted(queue);
    // Stands for a task dropped before its turn: start() never runs, yet the channel must end,
    // here with a cancellation, or its listeners would wait forever.
    unstarted.cancelUnstarted();
    EXPECT_TRUE(unstarted.completionFuture().wait().ok());
    EXPECT_TRUE(dispatch::isCancellation(unstarted.resultContainer().completion().wait().error()));
}
