#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "DuplicatesDetectionWorkflow/Sources/Results/ArchivesAhead.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/tests/ManualExecutor.h"

using namespace quorin;
using dispatch::testing::ManualExecutor;

namespace {

using TextArchives = ArchivesAhead<std::string>;

std::string archiveOf(std::size_t item) { return "item " + std::to_string(item); }

enum class Workers { none, heldBack, ranFirst, pool };

// A window wider than any case's chunks: workers may archive everything ahead.
constexpr std::size_t kWholeSet = 1000;

struct Case {
    const char* name;
    Workers workers;
    std::size_t chunkSize;
    std::size_t step;  // items taken: 0, step, 2·step, …
    std::size_t chunksAhead = kWholeSet;
};

}  // namespace

TEST(ArchivesAheadTests, EachItemGetsItsArchiveWhoeverMadeIt) {
    const std::vector<Case> cases = {
        {"no workers", Workers::none, 4, 1},
        {"workers never run: the writer archives every chunk", Workers::heldBack, 4, 1},
        {"workers ran first: every chunk archived ahead", Workers::ranFirst, 4, 1},
        {"workers ran first, chunks of one", Workers::ranFirst, 1, 1},
        {"pool workers alongside the writer", Workers::pool, 3, 1},
        {"pool workers, one chunk larger than the items", Workers::pool, 1000, 1},
        {"held back, items skipped across chunks", Workers::heldBack, 4, 5},
        {"ran first, items skipped", Workers::ranFirst, 4, 3},
        {"pool workers, items skipped", Workers::pool, 2, 3},
        {"ran first within a window of one chunk", Workers::ranFirst, 4, 1, 1},
        {"held back within a window", Workers::heldBack, 4, 1, 2},
        {"pool workers within a window of one chunk", Workers::pool, 3, 1, 1},
        {"pool workers within a window, chunks of one", Workers::pool, 1, 1, 3},
        {"pool workers within a window, items skipped past it", Workers::pool, 2, 7, 2},
    };
    constexpr std::size_t kItems = 101;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manual = std::make_shared<ManualExecutor>();
        dispatch::ExecutorPtr executor;
        if (c.workers == Workers::heldBack || c.workers == Workers::ranFirst) executor = manual;
        if (c.workers == Workers::pool) executor = dispatch::primaryBackgroundPool().executor();
        // Shared: a pool worker may still be on a chunk when the case is over.
        auto calls = std::make_shared<std::atomic<int>>(0);
        {
            TextArchives ahead(kItems, [calls](std::size_t item) {
                calls->fetch_add(1);
                return archiveOf(item);
            }, executor, 3, c.chunkSize, c.chunksAhead);
            if (c.workers == Workers::ranFirst) manual->runAll();
            for (std::size_t item = 0; item < kItems; item += c.step) EXPECT_EQ(ahead.take(item), archiveOf(item));
        }
        manual->dropAll();
        // Without a worker still running, each item was archived exactly once.
        if (c.workers != Workers::pool && c.step == 1) {
            EXPECT_EQ(calls->load(), static_cast<int>(kItems));
        }
    }
}

TEST(ArchivesAheadTests, TheWriterArchivesAChunkAWorkerIsStillOnInsteadOfWaiting) {
    constexpr std::size_t kItems = 10;
    std::mutex mutex;
    std::condition_variable changed;
    bool workerInside = false;
    bool writerDone = false;
    bool workerLetGoByTheWriter = false;
    const auto writerThread = std::this_thread::get_id();
    auto manual = std::make_shared<ManualExecutor>();
    TextArchives ahead(kItems, [&](std::size_t item) {
        std::unique_lock lock(mutex);
        // The worker stops in its first item until the writer has every archive.
        if (std::this_thread::get_id() != writerThread && !workerInside) {
            workerInside = true;
            changed.notify_all();
            // Bounded, so a writer that waited for this worker fails below instead of hanging.
            workerLetGoByTheWriter = changed.wait_for(lock, std::chrono::seconds(30), [&] { return writerDone; });
        }
        return archiveOf(item);
    }, manual, 1, kItems, kWholeSet);
    ASSERT_EQ(manual->pending(), 1u);
    std::thread worker([&] { manual->runAll(); });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return workerInside; }));
    }
    for (std::size_t item = 0; item < kItems; ++item) EXPECT_EQ(ahead.take(item), archiveOf(item));
    {
        std::lock_guard lock(mutex);
        writerDone = true;
    }
    changed.notify_all();
    worker.join();
    EXPECT_TRUE(workerLetGoByTheWriter) << "the writer waited for the worker";
}

TEST(ArchivesAheadTests, WorkersStartedAfterTheWriterIsGoneArchiveNothing) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto manual = std::make_shared<ManualExecutor>();
    {
        TextArchives ahead(20, [calls](std::size_t item) {
            calls->fetch_add(1);
            return archiveOf(item);
        }, manual, 4, 5, kWholeSet);
        EXPECT_EQ(manual->pending(), 4u);
    }
    manual->runAll();
    EXPECT_EQ(calls->load(), 0);
}

TEST(ArchivesAheadTests, WorkersArchiveNoFurtherAheadThanTheirWindowAndFollowTheWriter) {
    struct WindowCase {
        const char* name;
        std::size_t chunkSize;
        std::size_t chunksAhead;
        std::size_t workerCount;
    };
    const std::vector<WindowCase> cases = {
        {"a window of one chunk, one worker", 4, 1, 1},
        {"a window of one chunk, more workers than it holds", 4, 1, 3},
        {"a window of three chunks, two workers", 5, 3, 2},
        {"chunks of one item", 1, 2, 2},
        {"a window longer than the items", 4, 100, 2},
    };
    constexpr std::size_t kItems = 37;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manual = std::make_shared<ManualExecutor>();
        std::size_t calls = 0;
        TextArchives ahead(kItems, [&calls](std::size_t item) {
            ++calls;
            return archiveOf(item);
        }, manual, c.workerCount, c.chunkSize, c.chunksAhead);
        // Tasks run on this thread, so every count below is exact: before the writer took anything,
        // the workers fill the window from the first chunk, one task for each chunk in it at most.
        const auto chunkCount = (kItems + c.chunkSize - 1) / c.chunkSize;
        EXPECT_EQ(manual->pending(), std::min({c.workerCount, c.chunksAhead, chunkCount}));
        manual->runAll();
        EXPECT_EQ(calls, std::min(kItems, c.chunksAhead * c.chunkSize));
        for (std::size_t item = 0; item < kItems; ++item) {
            EXPECT_EQ(ahead.take(item), archiveOf(item));
            EXPECT_LE(manual->pending(), c.workerCount);
            manual->runAll();
            // The writer holds the chunk of `item`; the workers archived the window past it, no more.
            const auto heldChunk = item / c.chunkSize;
            EXPECT_EQ(calls, std::min(kItems, (heldChunk + 1 + c.chunksAhead) * c.chunkSize)) << "after item " << item;
        }
        EXPECT_EQ(calls, kItems);
    }
}

TEST(ArchivesAheadTests, EveryArchiveIsRightWhilePoolWorkersLeaveAndRejoinTheWindow) {
    // Many one-item chunks in a window of one: workers leave the window again and again just as the
    // writer moves it on and starts them anew, each handing over chunks the writer may be taking.
    constexpr std::size_t kItems = 20'000;
    TextArchives ahead(kItems, archiveOf, dispatch::primaryBackgroundPool().executor(), 3, 1, 1);
    for (std::size_t item = 0; item < kItems; ++item) ASSERT_EQ(ahead.take(item), archiveOf(item));
}
