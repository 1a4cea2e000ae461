/*
 * Tests a record of four optional facts, each of which is not fetched, failed or fetched. Storing
 * goes under the guard of the fact concerned, either taken by the test or through fetchOnce, which
 * the tests call without holding it. The cases cover what the states answer, the independence of
 * the facts, the ownership of stored values, the caching of answers until a reset, and changes
 * made from several threads at once.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "FileServices/Sources/Matching/RareNodeFacts.h"

using namespace quorin;

namespace {

using Facts = RareNodeFacts;

BundleInfoPtr someBundle() { return BundleInfo::make({std::nullopt, std::nullopt, std::nullopt, "bundle", nullptr}); }

// Runs `step` with the fact's guard held, as the node does.
template <typename T, typename Step>
auto guarded(Facts& facts, Facts::Fact<T> fact, Step step) {
    // The lock lives until the step's result has been produced, so a step must not ask for the
    // same guard again, for instance by nesting another guarded() call on that fact.
    std::lock_guard lock(facts.guard(fact));
    return step();
}

}  // namespace

TEST(RareNodeFactsTests, StatesAnswerAsFetchableValueDoes) {
    struct Case {
        const char* what;
        // The outer optional says whether store() is called at all, the inner one is what it is
        // given. An outer value holding an empty inner one is therefore a failed fetch, which is
        // different from never having fetched.
        std::optional<std::optional<PerceptualImageHashes>> stored;  // none: never stored
        bool shouldFetch;
        std::optional<PerceptualImageHashes> value;
    };
    const Case cases[] = {
        {"not fetched", std::nullopt, true, std::nullopt},
        {"failed", std::optional<PerceptualImageHashes>(), false, std::nullopt},
        {"fetched", PerceptualImageHashes{1, 2}, false, PerceptualImageHashes{1, 2}},
        {"fetched empty", PerceptualImageHashes{}, false, PerceptualImageHashes{}},
    };
    for (const auto& c : cases) {
        // A new record for each case, so that no state is carried over from the case before.
        Facts facts;
        std::lock_guard lock(facts.guard(Facts::imageHash));
        if (c.stored) facts.store(Facts::imageHash, std::optional<PerceptualImageHashes>(*c.stored));
        EXPECT_EQ(facts.shouldFetch(Facts::imageHash), c.shouldFetch) << c.what;
        EXPECT_EQ(facts.value(Facts::imageHash), c.value) << c.what;
    }
}

// Each fact keeps its own state and value: storing, failing or resetting one leaves the other three
// as they were, whichever of them holds a value in the shared record.
TEST(RareNodeFactsTests, EachFactKeepsItsOwnStateBesideTheOthers) {
    const auto audio = std::make_shared<const AudioInfo>(2.0, "a", "b", "c", std::nullopt, 64);
    const auto bundle = someBundle();
    Facts facts;
    guarded(facts, Facts::audioInfo, [&] { facts.store(Facts::audioInfo, std::optional<AudioInfoPtr>(audio)); });
    // An empty optional stores a failure: the fact counts as answered, and shouldFetch turns false
    // although there is no value.
    guarded(facts, Facts::imageInfo, [&] { facts.store(Facts::imageInfo, std::optional<ImageInfoPtr>()); });
    guarded(facts, Facts::bundleInfo, [&] { facts.store(Facts::bundleInfo, std::optional<BundleInfoPtr>(bundle)); });

    EXPECT_EQ(facts.value(Facts::audioInfo), audio);
    EXPECT_FALSE(facts.shouldFetch(Facts::imageInfo));
    EXPECT_EQ(facts.value(Facts::imageInfo), std::nullopt);
    // imageHash is never stored in this test, so it must go on asking for a fetch through the
    // changes to its neighbours.
    EXPECT_TRUE(facts.shouldFetch(Facts::imageHash));
    EXPECT_EQ(facts.value(Facts::bundleInfo), bundle);

    // A reset goes back to not fetched, whereas storing an empty optional, as done for audioInfo
    // below, drops the value but keeps the fact answered.
    guarded(facts, Facts::bundleInfo, [&] { facts.reset(Facts::bundleInfo); });
    EXPECT_TRUE(facts.shouldFetch(Facts::bundleInfo));
    EXPECT_EQ(facts.value(Facts::bundleInfo), std::nullopt);
    EXPECT_EQ(facts.value(Facts::audioInfo), audio);
    EXPECT_FALSE(facts.shouldFetch(Facts::imageInfo));
    EXPECT_TRUE(facts.shouldFetch(Facts::imageHash));

    guarded(facts, Facts::audioInfo, [&] { facts.store(Facts::audioInfo, std::optional<AudioInfoPtr>()); });
    EXPECT_FALSE(facts.shouldFetch(Facts::audioInfo));
    EXPECT_EQ(facts.value(Facts::audioInfo), std::nullopt);
    EXPECT_FALSE(facts.shouldFetch(Facts::imageInfo));
    EXPECT_TRUE(facts.shouldFetch(Facts::bundleInfo));
}

// A value is owned: replacing it, failing or resetting the fact, and destroying the facts each let go
// of it exactly once (a count that is off means a leak or a second release).
TEST(RareNodeFactsTests, TheValueIsReleasedOnceWhateverEndsIt) {
    const auto payload = someBundle();
    const auto other = someBundle();
    {
        Facts facts;
        // Declared after facts, so the lock is released before the record that owns the guard is
        // destroyed at the end of the block.
        std::lock_guard lock(facts.guard(Facts::bundleInfo));
        facts.store(Facts::bundleInfo, std::optional(payload));
        // One reference is held by the test's own variable and one by the record. A count of 1
        // later on means the record has let go.
        EXPECT_EQ(payload.use_count(), 2);
        EXPECT_EQ(facts.value(Facts::bundleInfo), payload);

        facts.store(Facts::bundleInfo, std::optional<BundleInfoPtr>());
        EXPECT_EQ(payload.use_count(), 1);
        EXPECT_FALSE(facts.shouldFetch(Facts::bundleInfo));

        facts.store(Facts::bundleInfo, std::optional(payload));
        // Replacing moves the record's reference from one bundle to the other: payload falls from
        // 2 to 1 and other rises from 1 to 2.
        facts.store(Facts::bundleInfo, std::optional(other));
        EXPECT_EQ(payload.use_count(), 1);
        EXPECT_EQ(other.use_count(), 2);

        facts.reset(Facts::bundleInfo);
        EXPECT_EQ(other.use_count(), 1);
        EXPECT_TRUE(facts.shouldFetch(Facts::bundleInfo));

        // A value is left in place on purpose, so that the destructor is what has to release it.
        facts.store(Facts::bundleInfo, std::optional(payload));
        EXPECT_EQ(payload.use_count(), 2);
    }
    EXPECT_EQ(payload.use_count(), 1);
}

TEST(RareNodeFactsTests, AFetchKeepsAFailedOrFetchedAnswerUntilReset) {
    Facts facts;
    int fetches = 0;
    auto failing = [&] {
        ++fetches;
        return std::optional<AudioInfoPtr>();
    };
    EXPECT_FALSE(facts.fetchOnce(Facts::audioInfo, failing));
    // The failure is kept as an answer, so the second call does not run the fetcher and the
    // counter stays at 1.
    EXPECT_FALSE(facts.fetchOnce(Facts::audioInfo, failing));
    EXPECT_EQ(fetches, 1);

    guarded(facts, Facts::audioInfo, [&] { facts.reset(Facts::audioInfo); });
    const auto audio = std::make_shared<const AudioInfo>(1.0, "a", "b", "c", std::nullopt, 8);
    EXPECT_EQ(facts.fetchOnce(Facts::audioInfo,
                              [&] {
                                  ++fetches;
                                  return std::optional<AudioInfoPtr>(audio);
                              }),
              audio);
    // The fetcher passed here would yield nothing and raise the counter to 3. Getting audio back
    // with the counter at 2 shows that it was not run.
    EXPECT_EQ(facts.fetchOnce(Facts::audioInfo, failing), audio);
    EXPECT_EQ(fetches, 2);
}

// Facts under different guards are stored at once from several threads: each keeps its own answer
// (the state bits of one are never lost to a change of another's, and the record is made once).
// Run under ThreadSanitizer as well.
TEST(RareNodeFactsTests, FactsUnderDifferentGuardsChangeAtOnce) {
    const auto audio = std::make_shared<const AudioInfo>(2.0, "a", "b", "c", std::nullopt, 64);
    const auto bundle = someBundle();
    // A clash between threads depends on timing, so the race is repeated with a new record each
    // round, which also makes the first store contend every time.
    for (int round = 0; round < 200; ++round) {
        Facts facts;
        // The barrier holds the three threads until the last has arrived, so that their stores
        // overlap instead of following the order in which the threads were started.
        std::barrier start(3);
        std::thread audioThread([&] {
            start.arrive_and_wait();
            facts.fetchOnce(Facts::audioInfo, [&] { return std::optional<AudioInfoPtr>(audio); });
        });
        std::thread imageThread([&] {
            start.arrive_and_wait();
            guarded(facts, Facts::imageHash, [&] { facts.store(Facts::imageHash, std::optional(PerceptualImageHashes{9})); });
        });
        std::thread bundleThread([&] {
            start.arrive_and_wait();
            facts.fetchOnce(Facts::bundleInfo, [&] { return std::optional<BundleInfoPtr>(); });
        });
        // The joins order the threads' writes before the reads below, which is why those reads
        // take no guard.
        audioThread.join();
        imageThread.join();
        bundleThread.join();
        ASSERT_EQ(facts.value(Facts::audioInfo), audio) << "round " << round;
        ASSERT_EQ(facts.value(Facts::imageHash), PerceptualImageHashes{9}) << "round " << round;
        ASSERT_FALSE(facts.shouldFetch(Facts::bundleInfo)) << "round " << round;
        ASSERT_EQ(facts.value(Facts::bundleInfo), std::nullopt) << "round " << round;
        // No thread touches imageInfo, so its state must still be the initial one after the others
        // have changed theirs.
        ASSERT_TRUE(facts.shouldFetch(Facts::imageInfo)) << "round " << round;
    }
}
