/*
 * Checks that a fact held in a SmallFactValue keeps three states apart: not fetched, failed, and
 * fetched with a value, where a fetched false must not read as missing. The first test puts a
 * table of states through shouldFetch(), value() and reset(); the second wraps the same type in a
 * LazyFact and counts how often its fetch functions run.
 */
#include <gtest/gtest.h>

#include <optional>

#include "FileModel/Sources/Node/NodeType.h"
#include "FileServices/Sources/Matching/LazyFact.h"
#include "FileServices/Sources/Matching/SmallFactValue.h"

using namespace quorin;

namespace {

using Flag = SmallFactValue<bool>;

}  // namespace

// A fetched "no" is an answer: neither a fact still to fetch nor a failed one.
TEST(SmallFactValueTests, StatesAnswerAsFetchableValueDoes) {
    struct Case {
        const char* what;
        Flag fact;
        bool shouldFetch;
        std::optional<bool> value;
    };
    const Case cases[] = {
        {"not fetched", Flag(), true, std::nullopt},
        {"failed", Flag::withFetchedValue(std::nullopt), false, std::nullopt},
        {"fetched no", Flag::withFetchedValue(false), false, false},
        {"fetched yes", Flag::withFetchedValue(true), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fact.shouldFetch(), c.shouldFetch) << c.what;
        EXPECT_EQ(c.fact.value(), c.value) << c.what;
        // Resets a copy, because the cases are const.
        Flag reset = c.fact;
        reset.reset();
        EXPECT_TRUE(reset.shouldFetch()) << c.what;
        EXPECT_EQ(reset.value(), std::nullopt) << c.what;
    }
}

TEST(SmallFactValueTests, ALazyFactKeepsAFetchedNoOrAFailureUntilReset) {
    LazyFact<bool, Flag> fact;
    int fetches = 0;
    EXPECT_EQ(fact.fetchOnce([&] {
        ++fetches;
        return std::optional(false);
    }),
              std::optional(false));
    // The kept false stands, so this function must not run: the answer stays false rather than
    // true, and fetches stays at 1.
    EXPECT_EQ(fact.computeOnce([&] {
        ++fetches;
        return std::optional(true);
    }),
              std::optional(false));
    EXPECT_EQ(fetches, 1);

    // Setting nullopt records a failure, which differs from reset(): the next fetchOnce must
    // return nullopt without calling its function.
    fact.set(std::nullopt);
    EXPECT_FALSE(fact.shouldFetch());
    EXPECT_EQ(fact.fetchOnce([&] {
        ++fetches;
        return std::optional(true);
    }),
              std::nullopt);
    EXPECT_EQ(fetches, 1);

    fact.reset();
    EXPECT_TRUE(fact.shouldFetch());
    EXPECT_EQ(fact.peek(), std::nullopt);

    // A kind is a byte: it keeps every value it is given.
    LazyFact<NodeType, SmallFactValue<NodeType>> kind;
    kind.set(NodeType(NodeType::iTunesLibrary));
    EXPECT_EQ(kind.peek(), std::optional(NodeType(NodeType::iTunesLibrary)));
}
