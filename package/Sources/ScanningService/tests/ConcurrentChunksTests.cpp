/*
 * Checks that forEachChunk cuts an index range into chunks that together cover it exactly once.
 * One test counts the visits to each index over awkward cuts and helper counts. The other holds
 * the helpers back on a manual executor, so the caller must finish alone and late helpers must do
 * nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScanningService/Sources/Results/ConcurrentChunks.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/tests/ManualExecutor.h"

using namespace quorin;

namespace {

// How many times each index was visited.
std::vector<int> visits(const ConcurrentChunks& chunks) {
    // Atomic, because chunk bodies may run on pool threads at the same time as on the caller.
    std::vector<std::atomic<int>> counted(chunks.count);
    forEachChunk(chunks, [&](std::size_t begin, std::size_t end) {
        ASSERT_LT(begin, end);
        ASSERT_LE(end, chunks.count);
        for (std::size_t i = begin; i < end; ++i) counted[i].fetch_add(1);
    });
    std::vector<int> result;
    for (const auto& count : counted) result.push_back(count.load());
    return result;
}

}  // namespace

TEST(ConcurrentChunksTests, EveryIndexRunsExactlyOnceWhateverTheCutAndHelpers) {
    const auto pool = dispatch::backgroundExecutor();
    struct Case {
        const char* name;
        ConcurrentChunks chunks;
    };
    // For example, 103 indexes in chunks of 10 make eleven chunks, the last holding only 3.
    const std::vector<Case> cases = {
        {"nothing to do", {0, 4, 3, pool}},
        {"one chunk, helpers unneeded", {5, 10, 3, pool}},
        {"uneven last chunk", {103, 10, 3, pool}},
        {"chunk size 0 taken as 1", {17, 0, 2, pool}},
        {"more helpers than chunks", {9, 4, 16, pool}},
        {"no executor", {50, 7, 4, nullptr}},
        {"many chunks", {10'000, 3, 7, pool}},
    };
    for (const auto& [name, chunks] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(visits(chunks), std::vector<int>(chunks.count, 1));
    }
}

TEST(ConcurrentChunksTests, TheCallerDoesAllTheWorkWhenNoHelperStarts) {
    dispatch::testing::ManualExecutor held;
    // The deleter does nothing: the executor lives on the stack, and the shared pointer must not
    // free it.
    std::shared_ptr<dispatch::testing::ManualExecutor> executor(&held, [](dispatch::testing::ManualExecutor*) {});
    std::atomic<int> calls = 0;
    // Needs no lock only because the helpers are held and every call runs on this thread.
    std::vector<std::thread::id> threads;
    forEachChunk({40, 4, 3, executor}, [&](std::size_t, std::size_t) {
        calls.fetch_add(1);
        threads.push_back(std::this_thread::get_id());
    });
    // 40 indexes in chunks of 4.
    EXPECT_EQ(calls.load(), 10);
    EXPECT_EQ(threads, std::vector<std::thread::id>(10, std::this_thread::get_id()));
    EXPECT_EQ(held.pending(), 3u);

    // Helpers that start once the work is over find nothing to do and never call the body, which
    // is gone by then.
    held.runAll();
    EXPECT_EQ(calls.load(), 10);
}
