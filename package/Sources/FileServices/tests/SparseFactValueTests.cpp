/*
 * Exercises a compact holder for a fact that is in one of three states: not fetched, fetch failed,
 * or fetched with a value. The tests check the answers in each state, then the ownership of the
 * value by counting shared references, and last the holder's use as storage for LazyFact, which
 * runs a fetch at most once until it is reset.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileServices/Sources/Matching/LazyFact.h"
#include "FileServices/Sources/Matching/SparseFactValue.h"

using namespace quorin;

namespace {

using Fact = SparseFactValue<std::vector<int>>;

}  // namespace

// A failed fetch and an unfetched fact both have no value; only shouldFetch tells them apart. An
// empty vector is a real value and must not be mistaken for a failure.
TEST(SparseFactValueTests, StatesAnswerAsFetchableValueDoes) {
    struct Case {
        const char* what;
        Fact fact;
        bool shouldFetch;
        std::optional<std::vector<int>> value;
    };
    Case cases[] = {
        {"not fetched", Fact(), true, std::nullopt},
        {"failed", Fact::withFetchedValue(std::nullopt), false, std::nullopt},
        {"fetched", Fact::withFetchedValue(std::vector<int>{1, 2}), false, std::vector<int>{1, 2}},
        {"fetched empty", Fact::withFetchedValue(std::vector<int>{}), false, std::vector<int>{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fact.shouldFetch(), c.shouldFetch) << c.what;
        EXPECT_EQ(c.fact.hasValue(), c.value.has_value()) << c.what;
        EXPECT_EQ(c.fact.value(), c.value) << c.what;
    }
}

// The value is owned: replacing, resetting, moving and destroying a fact each let go of it exactly
// once (a count that is off means a leak or a second release).
TEST(SparseFactValueTests, TheValueIsReleasedOnceWhateverEndsIt) {
    const auto payload = std::make_shared<std::string>("facts");
    using PointerFact = SparseFactValue<std::shared_ptr<std::string>>;

    auto fact = PointerFact::withFetchedValue(payload);
    // One reference is the local payload and one is the fact's, so 2 means held once and 1 means
    // let go.
    EXPECT_EQ(payload.use_count(), 2);
    EXPECT_EQ(fact.value(), payload);

    // Assigning a failure over a value releases the value but still counts as fetched, unlike
    // reset further down.
    fact = PointerFact::withFetchedValue(std::nullopt);
    EXPECT_EQ(payload.use_count(), 1);
    EXPECT_FALSE(fact.shouldFetch());

    fact = PointerFact::withFetchedValue(payload);
    PointerFact moved(std::move(fact));
    EXPECT_EQ(payload.use_count(), 2);
    EXPECT_TRUE(fact.shouldFetch());  // a moved-from fact is not fetched
    EXPECT_EQ(moved.value(), payload);

    PointerFact assigned;
    assigned = std::move(moved);
    EXPECT_EQ(payload.use_count(), 2);
    EXPECT_EQ(assigned.value(), payload);

    assigned.reset();
    EXPECT_EQ(payload.use_count(), 1);
    EXPECT_TRUE(assigned.shouldFetch());

    {
        const auto scoped = PointerFact::withFetchedValue(payload);
        EXPECT_EQ(payload.use_count(), 2);
    }
    EXPECT_EQ(payload.use_count(), 1);
}

TEST(SparseFactValueTests, ALazyFactKeepsAFailedOrFetchedAnswerUntilReset) {
    LazyFact<std::vector<int>, Fact> fact;
    int fetches = 0;
    auto failing = [&] {
        ++fetches;
        return std::optional<std::vector<int>>();
    };
    // The second call must return the remembered failure without running the lambda, which leaves
    // the counter at 1.
    EXPECT_FALSE(fact.fetchOnce(failing));
    EXPECT_FALSE(fact.fetchOnce(failing));
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(fact.shouldFetch());

    fact.reset();
    EXPECT_TRUE(fact.shouldFetch());
    EXPECT_EQ(fact.fetchOnce([&] {
        ++fetches;
        return std::optional(std::vector<int>{7});
    }),
              std::vector<int>{7});
    // The failing fetch is not run, since 7 is already stored; the counter stays at 2, one run
    // before the reset and one after.
    EXPECT_EQ(fact.fetchOnce(failing), std::vector<int>{7});
    EXPECT_EQ(fetches, 2);

    // Setting nothing records a failure, so no new fetch is wanted.
    fact.set(std::nullopt);
    EXPECT_FALSE(fact.peek());
    EXPECT_FALSE(fact.shouldFetch());
}
