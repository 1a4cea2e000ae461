/*
 * Checks LazyNodeValue, which keeps either the value given to set or the one made by the function
 * passed to get. The tests compare addresses as well as contents, because reads must keep
 * returning the same object. The threaded test repeats a race between first readers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FileModel/Sources/Node/LazyNodeValue.h"

using quorin::LazyNodeValue;

TEST(LazyNodeValueTests, FirstReadMakesTheValueAndLaterReadsKeepIt) {
    LazyNodeValue<std::string> value;
    int made = 0;
    const std::string& first = value.get([&] { ++made; return std::string("made"); });
    const std::string& second = value.get([&] { ++made; return std::string("again"); });
    EXPECT_EQ(first, "made");
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(made, 1);
}

TEST(LazyNodeValueTests, AValueSetBeforeReadingIsWhatReadsGive) {
    LazyNodeValue<std::string> value;
    value.set("given");
    value.set("given again");
    EXPECT_EQ(value.get([] { return std::string("made"); }), "given again");
}

TEST(LazyNodeValueTests, ThreadsReadingFirstTogetherAllGetTheOneKeptValue) {
    for (int round = 0; round < 50; ++round) {
        LazyNodeValue<std::string> value;
        // Holds the readers back until all four are started, so that their first reads overlap.
        std::atomic<bool> go{false};
        std::atomic<int> made{0};
        std::vector<const std::string*> seen(4);
        std::vector<std::thread> readers;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            readers.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                seen[i] = &value.get([&] { return "value " + std::to_string(made.fetch_add(1)); });
            });
        }
        go.store(true);
        for (auto& reader : readers) reader.join();
        const std::string* kept = &value.get([] { return std::string("late"); });
        for (const std::string* read : seen) EXPECT_EQ(read, kept);
        EXPECT_EQ(kept->rfind("value ", 0), 0u);
        // Several readers may run their function, so made can exceed 1, but only one result is
        // kept and all of them must see it.
        EXPECT_GE(made.load(), 1);
    }
}
