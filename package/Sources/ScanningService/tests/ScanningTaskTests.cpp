#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <QImage>
#include <QPainter>

#include "EquivalenceAccumulation/Sources/Hashing/DigestBufferPool.h"
#include "ScanningService/tests/ScanTestSupport.h"
#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;

namespace {

namespace fs = std::filesystem;
using namespace quorin::scantest;

// Copies, hard links, a symbolic link, same-size files and large files that differ in one byte.
class ScanTree {
public:
    ScanTree() {
        const auto alpha = pattern(3000, 'a');
        write(root() / "a.txt", alpha);
        write(root() / "dir1" / "a-copy.txt", alpha);
        fs::create_hard_link(root() / "a.txt", root() / "a-link.txt");
        write(root() / "same-size-1", pattern(3000, 'b'));
        write(root() / "same-size-2", pattern(3000, 'c'));
        write(root() / "h1.bin", pattern(2000, 'h'));
        fs::create_hard_link(root() / "h1.bin", root() / "h2.bin");
        fs::create_symlink(root() / "a.txt", root() / "sym.txt");
        write(root() / "empty1", "");
        write(root() / "empty2", "");

        auto big = pattern(4 * kMiB + 1, 'x');
        write(root() / "big1", big);
        write(root() / "big3", big);
        big.back() ^= 1;
        write(root() / "big2", big);
        auto middle = pattern(6 * kMiB, 'm');
        write(root() / "mid1", middle);
        middle[3 * kMiB] ^= 1;
        write(root() / "mid2", middle);
        write(root() / "\xFF\xFE.dat", pattern(5000, 'r'));
        write(root() / "dir2" / "\xFF\xFE-copy.dat", pattern(5000, 'r'));
    }
    const fs::path& root() const { return dir_.path(); }

private:
    quorin::testing::TempDir dir_;
};

const Groups kExpectedGroups = {
    {"a.txt", "a-link.txt", "dir1/a-copy.txt"},
    {"big1", "big3"},
    {"\xFF\xFE.dat", "dir2/\xFF\xFE-copy.dat"},
};

}  // namespace

TEST(ScanningTask, GroupsOfAGeneratedTreeAreTheTrueCopies) {
    ScanTree tree;
    CapturedLog log;
    ScanningTask::Options options;
    options.logger = &log.logger();
    ScanningService service(nullptr, options);
    auto task = service.perform(requestFor(tree.root()));
    StatusRecorder statuses;
    statuses.attach(*task);
    auto result = task->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(exactGroups(*result, tree.root()), kExpectedGroups);
    EXPECT_EQ(result->usedSizeThreshold, 0);
    EXPECT_GE(result->scannedNodesCount, 17);
    // Every file could be read: the two empty ones share a size but are no error to hash.
    EXPECT_FALSE(log.contains("NSError")) << log.text();

    // Identifiers are unique within the scan.
    std::set<std::int64_t> identifiers;
    std::size_t duplicates = 0;
    for (const auto& detected : result->detectionResults) {
        for (const auto& duplicate : detected.equivalence.duplicates) identifiers.insert(duplicate.identifier);
        duplicates += detected.equivalence.duplicates.size();
    }
    EXPECT_EQ(identifiers.size(), duplicates);

    const auto phases = statuses.phases();
    ASSERT_FALSE(phases.empty());
    EXPECT_TRUE(std::is_sorted(phases.begin(), phases.end()));
    EXPECT_NE(phases.back(), ScanningPhase::finished);  // the end is the channel's completion
}

// The buffers files were read through for their digests belong to no later stage: a scan that
// ended keeps none of them idle (the tree's copies of several mebibytes were digested).
TEST(ScanningTask, NoIdleDigestBufferOutlivesTheScan) {
    ScanTree tree;
    ScanningService service(nullptr);
    auto task = service.perform(requestFor(tree.root()));
    auto result = task->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());
    ASSERT_EQ(exactGroups(*result, tree.root()), kExpectedGroups);
    EXPECT_EQ(DigestBufferPool::shared().idleCount(), 0u);
}

TEST(ScanningTask, SimilarImagesAreGroupedByTheirPictures) {
    quorin::testing::TempDir root;
    // A picture, the same picture at another size, and a different picture, all larger than the
    // smallest size the rules hash.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.fillRect(60, 60, 340, 200, Qt::black);
        painter.fillRect(430, 300, 270, 230, Qt::darkGray);
    }
    QImage other(800, 600, QImage::Format_RGB32);
    other.fill(Qt::black);
    {
        QPainter painter(&other);
        painter.fillRect(0, 330, 800, 270, Qt::white);
        painter.fillRect(500, 0, 170, 600, Qt::lightGray);
    }
    ASSERT_TRUE(picture.save(QString::fromStdString((root.path() / "photo.png").native())));
    ASSERT_TRUE(picture.scaled(640, 480).save(QString::fromStdString((root.path() / "photo-small.png").native())));
    ASSERT_TRUE(other.save(QString::fromStdString((root.path() / "other.png").native())));

    auto request = requestFor(root.path());
    auto rules = rulesWithoutSizeThreshold();
    rules->setSimilarsDetectionEnabled(true);
    rules->setSimilarImagesMatchAllowed(true);
    request.scanRules = rules;
    ScanningService service(nullptr);
    auto result = service.perform(request)->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(groupsOfKind(*result, EquivalenceKind::similarImage, root.path()),
              (Groups{{"photo.png", "photo-small.png"}}));
}

namespace {

// Holds the scan inside its first image read until the test lets it go, so the test can act while
// the scan is under way.
class HeldImageReader final : public ImageFactsReader {
public:
    Result<Facts> readImage(const Request&) const override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return Error("ScanningTaskTests", 1, "the test reads no image");
    }
    // False when no read began within the time.
    bool waitUntilEntered() const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return entered_; });
    }
    void release() const {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool entered_ = false;
    mutable bool released_ = false;
};

}  // namespace

TEST(ScanningTask, CancellingDuringTheWalkKeepsResultsOnlyWhenAsked) {
    ScanTree tree;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(QString::fromStdString((tree.root() / "dir1" / "picture.png").native())));
    auto request = requestFor(tree.root());
    auto rules = rulesWithoutSizeThreshold();
    rules->setSimilarsDetectionEnabled(true);
    rules->setSimilarImagesMatchAllowed(true);
    request.scanRules = rules;
    const auto reader = std::make_shared<HeldImageReader>();
    ScanningTask::Options options;
    options.readers.images = reader;
    ScanningService service(nullptr, options);

    auto kept = service.perform(request);
    ASSERT_TRUE(reader->waitUntilEntered());  // the walk found the picture: the scan is under way
    kept->cancel(true);
    kept->cancel(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kept->canContinue() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_FALSE(kept->canContinue());
    reader->release();
    auto keptResult = kept->resultContainer().completion().wait();
    // The first request wins: the later one to stop without results does not turn this into a failure.
    ASSERT_TRUE(keptResult.ok()) << describe(keptResult.error());
    // A cancelled walk may have met only some copies of a file: every kept group holds at least two
    // of them and nothing else.
    for (const auto& group : exactGroups(*keptResult, tree.root())) {
        const bool copiesOfOneFile = group.size() >= 2 && std::any_of(kExpectedGroups.begin(), kExpectedGroups.end(), [&](const Group& whole) {
            return std::includes(whole.begin(), whole.end(), group.begin(), group.end());
        });
        EXPECT_TRUE(copiesOfOneFile) << ::testing::PrintToString(group);
    }

    auto stopped = service.perform(requestFor(tree.root()));
    stopped->cancel(false);
    auto stoppedResult = stopped->resultContainer().completion().wait();
    ASSERT_FALSE(stoppedResult.ok());
    EXPECT_TRUE(dispatch::isCancellation(stoppedResult.error()));
    EXPECT_FALSE(stopped->canContinue());
}

TEST(ScanningTask, TasksOfOneServiceRunOneAfterAnother) {
    ScanTree tree;
    ScanningService service(nullptr);
    auto first = service.perform(requestFor(tree.root()));
    auto second = service.perform(requestFor(tree.root()));
    std::atomic<bool> firstDone = false;
    std::atomic<bool> secondStartedBeforeFirstEnded = false;
    first->resultContainer().onComplete(dispatch::immediateExecutor(), [&](const auto&) { firstDone = true; });
    second->resultContainer().onUpdate(dispatch::immediateExecutor(), [&](const ScanningStatusSnapshot&) {
        if (!firstDone) secondStartedBeforeFirstEnded = true;
    });
    auto secondResult = second->resultContainer().completion().wait();
    ASSERT_TRUE(secondResult.ok());
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(secondStartedBeforeFirstEnded);
    EXPECT_EQ(exactGroups(*secondResult, tree.root()), kExpectedGroups);
}

TEST(ScanningTask, BackgroundModeNarrowsBothQueuesAndRestoresThem) {
    ScanTree tree;
    auto queue = dispatch::SerialQueue::create("scanning-task-test");
    auto task = ScanningTask::make(requestFor(tree.root()), nullptr, queue, {.maxConcurrentOperationCount = 6});
    task->updateIsBackgroundMode(true);
    task->updateIsBackgroundMode(true);
    ASSERT_TRUE(queue->sync([] {}).ok());
    EXPECT_EQ(task->workQueueWidth(), 2u);
    EXPECT_EQ(task->enumerationQueueWidth(), 2u);
    task->updateIsBackgroundMode(false);
    ASSERT_TRUE(queue->sync([] {}).ok());
    EXPECT_EQ(task->workQueueWidth(), 6u);
    EXPECT_EQ(task->enumerationQueueWidth(), 6u);
}

TEST(ScanningTask, TheDisksBackgroundModeIsTheRunningTasksAndIsGivenBackWhenItEnds) {
    ScanTree tree;
    auto& disks = DiskAccessManager::shared();
    ASSERT_FALSE(disks.isBackgroundMode());
    ScanningService service(nullptr);

    // Two scans queued, the first in background mode. Handlers run on the service's queue, in
    // order with the task's own steps.
    auto first = service.perform(requestFor(tree.root()));
    first->updateIsBackgroundMode(true);
    auto second = service.perform(requestFor(tree.root()));
    std::atomic<bool> firstDone = false;
    std::atomic<bool> firstRanInBackground = false;
    std::atomic<bool> backgroundWhenFirstEnded = true;
    std::atomic<bool> secondRanInBackground = false;
    first->resultContainer().onUpdate(dispatch::immediateExecutor(), [&](const ScanningStatusSnapshot&) {
        if (!firstDone && disks.isBackgroundMode()) firstRanInBackground = true;
    });
    first->resultContainer().onComplete(dispatch::immediateExecutor(), [&](const auto&) {
        backgroundWhenFirstEnded = disks.isBackgroundMode();
        firstDone = true;
    });
    second->resultContainer().onUpdate(dispatch::immediateExecutor(), [&](const ScanningStatusSnapshot&) {
        if (disks.isBackgroundMode()) secondRanInBackground = true;
    });
    ASSERT_TRUE(second->resultContainer().completion().wait().ok());
    EXPECT_TRUE(firstRanInBackground);
    EXPECT_FALSE(backgroundWhenFirstEnded);
    EXPECT_FALSE(secondRanInBackground);
    EXPECT_FALSE(disks.isBackgroundMode());

    // A background scan that is cancelled gives the mode back too. Started by hand, so its first
    // status send (queued by start() once it holds the mode) comes before anything else it does.
    auto queue = dispatch::SerialQueue::create("scanning-task-cancelled");
    auto cancelled = ScanningTask::make(requestFor(tree.root()), nullptr, queue);
    cancelled->updateIsBackgroundMode(true);
    cancelled->cancel(false);
    std::atomic<bool> startedInBackground = false;
    cancelled->resultContainer().onUpdate(dispatch::immediateExecutor(), [&](const ScanningStatusSnapshot&) {
        if (disks.isBackgroundMode()) startedInBackground = true;
    });
    cancelled->start();
    auto outcome = cancelled->resultContainer().completion().wait();
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(dispatch::isCancellation(outcome.error()));
    EXPECT_TRUE(startedInBackground);
    EXPECT_FALSE(disks.isBackgroundMode());
}
