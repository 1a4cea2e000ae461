/*
 * Checks a flag that computes its answer on demand and then keeps it. The tests count
 * computations, store an answer while one is under way, and let threads meet on fresh flags.
 * Several threads may compute the same flag, but the first stored answer is the one returned to
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "FileServices/Sources/Matching/ComputedFlag.h"

using namespace quorin;

// A flag is computed on its first read only, and a "no" is kept as an answer like a "yes".
TEST(ComputedFlagTests, FirstReadComputesAndLaterReadsKeepTheAnswer) {
    struct Case {
        const char* what;
        std::optional<bool> setFirst;
        bool computed;
        bool expected;
        int computations;
    };
    // In the rows set beforehand the computation would give the opposite answer, so running it
    // would show in the value as well as in the count.
    const Case cases[] = {
        {"fresh, computes no", std::nullopt, false, false, 1},
        {"fresh, computes yes", std::nullopt, true, true, 1},
        {"set to no", false, true, false, 0},
        {"set to yes", true, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComputedFlag flag;
        if (c.setFirst) flag.set(*c.setFirst);
        int computations = 0;
        const auto compute = [&] {
            ++computations;
            return c.computed;
        };
        EXPECT_EQ(flag.computeOnce(compute), c.expected);
        // This computation is not counted; it returns the opposite, so a second computation would
        // show as a wrong answer.
        EXPECT_EQ(flag.computeOnce([&] { return !c.computed; }), c.expected);
        EXPECT_EQ(computations, c.computations);
        // An explicit set replaces an answer already kept, and the next read returns it without
        // computing.
        flag.set(!c.expected);
        EXPECT_EQ(flag.computeOnce(compute), !c.expected);
        EXPECT_EQ(computations, c.computations);
    }
}

// What another reader stored while this one computed is the answer, not this one's result.
TEST(ComputedFlagTests, AnAnswerStoredDuringTheComputationWins) {
    for (const bool storedMeanwhile : {false, true}) {
        SCOPED_TRACE(storedMeanwhile);
        ComputedFlag flag;
        // Setting the flag inside its own computation plays the other reader without a second
        // thread. It relies on the computation running while set() can still get through.
        EXPECT_EQ(flag.computeOnce([&] {
            flag.set(storedMeanwhile);
            return !storedMeanwhile;
        }),
                  storedMeanwhile);
        EXPECT_EQ(flag.computeOnce([&] { return !storedMeanwhile; }), storedMeanwhile);
    }
}

TEST(ComputedFlagTests, ThreadsReadingFirstAtOnceAllGetTheOneAnswerKept) {
    constexpr int kThreads = 4;
    constexpr int kFlags = 500;
    std::vector<ComputedFlag> flags(kFlags);
    // One vector per thread, since vector<bool> packs its elements into shared words and writes to
    // neighbouring elements from different threads would race.
    std::vector<std::vector<bool>> answers(kThreads, std::vector<bool>(kFlags));
    std::atomic<int> computations{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFlags; ++i) {
                answers[t][i] = flags[i].computeOnce([&] {
                    computations.fetch_add(1, std::memory_order_relaxed);
                    return i % 3 == 0;
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kFlags; ++i) EXPECT_EQ(answers[t][i], i % 3 == 0) << t << " " << i;
    }
    // Each of the 500 flags is computed at least once, and at most once per thread, so the total
    // lies between 500 and 2000.
    EXPECT_GE(computations.load(), kFlags);
    EXPECT_LE(computations.load(), kThreads * kFlags);
}
