/*
 * Checks the contract of a media library task through a small double that fails when the requested
 * library node has no URL. A request carries the node, the task does its check on a serial queue,
 * and the result container reports the outcome to observers on another executor. The tests cover
 * the bridged error, the queue the task's execution context uses, and how repeated cancel calls
 * combine.
 */
#include <gtest/gtest.h>

#include <future>

#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationError.h"
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationTaskType.h"
#include "FileServices/tests/MatchingTestSupport.h"

using namespace quorin;

namespace {

struct LibraryRequest final : MediaLibraryEnumerationRequest {
    explicit LibraryRequest(MatchingDirectoryNodePtr node) : node_(std::move(node)) {}
    const MatchingDirectoryNodePtr& libraryNode() const override { return node_; }
    MatchingDirectoryNodePtr node_;
};

// The shape of a library task: a service task over a library request, a cancellable subtask and
// the execution context of its own work. It refuses a library without a URL, as the library tasks do.
class LibraryTask final : public TaskImplOwner<LibraryRequest, dispatch::Promise<int>>, public MediaLibraryEnumerationTaskType {
public:
    LibraryTask(LibraryRequest request, std::shared_ptr<dispatch::SerialQueue> queue) : impl_(std::move(request), std::move(queue)) {}

    const Impl& impl() const override { return impl_; }
    const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const override { return impl_.internalQueue(); }
    const dispatch::ReleasePool& releasePool() const override { return releasePool_; }
    std::string logAuthor() const override { return "LibraryTask"; }
    void start() override {
        // The block captures a bare this, so the task must stay alive until its queue has run it.
        internalQueue()->async([this] {
            if (!request().libraryNode()->url()) {
                impl_.resultContainer().fail(makeError(MediaLibraryEnumerationError::invalidLibraryURL));
            } else {
                impl_.resultContainer().succeed(1);
            }
        });
    }

protected:
    CancellationState& cancellation() override { return cancellation_; }
    const CancellationState& cancellation() const override { return cancellation_; }

private:
    Impl impl_;
    dispatch::ReleasePool releasePool_;
    CancellationState cancellation_;
};

// Fails the build, rather than a test, if the double stops meeting the concept.
static_assert(MediaLibraryEnumerationTask<LibraryTask>);

}  // namespace

TEST(MediaLibraryEnumerationTests, InvalidLibraryURLIsBridgedWithItsDomainAndCodeZero) {
    const Error error = makeError(MediaLibraryEnumerationError::invalidLibraryURL);
    EXPECT_EQ(error.domain(), "FileSystemEnumeration.MediaLibraryEnumerationError");
    // The code is 0, so callers have to tell this error by its domain and not by a non-zero code.
    EXPECT_EQ(error.code(), 0);
}

TEST(MediaLibraryEnumerationTests, ALibraryTaskWorksOnItsQueueAndIsCancelledAsASubtask) {
    auto factory = std::make_shared<matchingtest::FakeFactory>();
    // An empty FileUrl with a single byte of data gives a location whose URL is absent, which
    // sends start() into its failing branch.
    const auto noURL = std::make_shared<MatchingDirectoryNode>(
        *factory,
        std::make_shared<const NodeLocation>(std::make_shared<const ScanLocation>(FileUrl(), archive::Bytes{1}, ""),
                                             NodeLocation::Components{}, NodeLocation::Components{}),
        matchingtest::folderAttributes(), nullptr);
    LibraryTask task(LibraryRequest(noURL), dispatch::SerialQueue::create("library-task-test"));

    std::promise<bool> ranOnQueue;
    dispatch::Promise<int> trigger;
    // The callback is registered before the trigger fires, and get() below blocks until it has
    // run, so its captured references stay valid.
    trigger.future().onComplete(task.executionContext(),
                                [&](const Result<int>&) { ranOnQueue.set_value(task.internalQueue()->isCurrent()); });
    trigger.succeed(0);
    EXPECT_TRUE(ranOnQueue.get_future().get());

    std::promise<Result<int>> outcome;
    // The observer runs on the background executor, leaving the test thread free to wait for the
    // outcome.
    task.resultContainer().onComplete(dispatch::backgroundExecutor(), [&](const Result<int>& result) { outcome.set_value(result); });
    task.start();
    const auto result = outcome.get_future().get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain(), kMediaLibraryEnumerationErrorDomain);

    EXPECT_TRUE(task.canContinue());
    // The first cancellation wins: after keepLightActivities, the stricter stopAllActivities
    // leaves the mode as it was, so light work is still permitted while canContinue() is false.
    task.cancel(CancellationMode::keepLightActivities);
    task.cancel(CancellationMode::stopAllActivities);
    EXPECT_EQ(task.mode(), CancellationMode::keepLightActivities);
    EXPECT_FALSE(task.canContinue());
    EXPECT_TRUE(task.canPerformLightActivities());
    EXPECT_TRUE(task.internalQueue()->sync([] {}).ok());  // its work has returned before it goes
}
