#include "platform/allocator/ArenaLimit.h"

#include "platform/toolchain/Sanitizers.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/allocator/GrowthPolicy.h"
#include "platform/fs/tests/ChildProcess.h"

using quorin::allocator::adoptArenaLimit;
using quorin::allocator::arenaLimit;
using quorin::allocator::kAllocatorErrorDomain;

namespace {

#if defined(QUORIN_ADDRESS_SANITIZER)

// The sanitizer's allocator replaces the C library's and refuses its settings: the program is told.
TEST(ArenaLimitTests, aRefusedLimitIsReported) {
    const auto adopted = adoptArenaLimit();
    ASSERT_FALSE(adopted.ok());
    EXPECT_TRUE(adopted.error().is(kAllocatorErrorDomain, M_ARENA_MAX)) << quorin::describe(adopted.error());
}

#else

// The arenas the allocator has made, main arena included, as its own report lists them.
std::size_t arenasMade() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    malloc_info(0, report);
    std::fclose(report);
    std::size_t count = 0;
    for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos; ++count) {
        rest.remove_prefix(rest.find("<heap nr=") + 1);
    }
    std::free(text);
    return count;
}

// More threads than the limit, each holding a block while all allocate: they share the arenas. In
// a child of its own, so that no arena of an earlier test counts, and none made here, without the
// heap growth policy, is handed to a later one.
TEST(ArenaLimitTests, threadsAllocatingAtOnceShareAtMostTheLimit) {
    const auto outcome = quorin::fs::testing::runInChild([] {
        if (!adoptArenaLimit().ok()) return std::string("refused");
        const std::size_t threads = 2 * arenaLimit() + 4;
        std::barrier allHold(static_cast<std::ptrdiff_t>(threads));
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < threads; ++i) {
            workers.emplace_back([&] {
                void* block = std::malloc(1024);
                allHold.arrive_and_wait();
                std::free(block);
            });
        }
        for (auto& worker : workers) worker.join();
        return std::to_string(arenasMade());
    });
    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    ASSERT_NE(outcome.output, "refused");
    const auto arenas = std::stoul(outcome.output);
    EXPECT_GE(arenas, 2U) << "the threads did not make arenas of their own";
    EXPECT_LE(arenas, arenaLimit());
    EXPECT_LE(arenas, quorin::allocator::kMostArenas) << "more arenas than any machine's limit";
}

#endif

}  // namespace
