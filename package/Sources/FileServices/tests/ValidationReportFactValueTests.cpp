#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileServices/Sources/Matching/LazyFact.h"
#include "FileServices/Sources/Matching/ValidationReportFactValue.h"

using namespace quorin;

namespace {

using Mode = ContainerMembershipMode;
using Fact = ValidationReportFactValue;

NodeValidationReport report(bool isIgnored, Mode mode, std::vector<std::string> paths = {}) {
    return NodeValidationReport{isIgnored, mode, std::move(paths)};
}

}  // namespace

// Every report reads back exactly as it was stored, whether it is shared or allocated; a mode
// outside the three known ones must not index the shared constants.
TEST(ValidationReportFactValueTests, EveryReportReadsBackAsStored) {
    struct Case {
        const char* what;
        NodeValidationReport stored;
        bool shared;
    };
    const Case cases[] = {
        {"regular", report(false, Mode::regular), true},
        {"regular, ignored", report(true, Mode::regular), true},
        {"transparent", report(false, Mode::transparent), true},
        {"transparent, ignored", report(true, Mode::transparent), true},
        {"untouchable", report(false, Mode::untouchable), true},
        {"untouchable, ignored", report(true, Mode::untouchable), true},
        {"ignored, paths to walk", report(true, Mode::untouchable, {"/a/b", "/a/\xff\xfe"}), false},
        {"one path to walk", report(false, Mode::regular, {"/c"}), false},
        {"unknown mode", report(false, static_cast<Mode>(7)), false},
    };
    for (const auto& c : cases) {
        const auto fact = Fact::withFetchedValue(c.stored);
        EXPECT_FALSE(fact.shouldFetch()) << c.what;
        EXPECT_TRUE(fact.hasValue()) << c.what;
        EXPECT_EQ(fact.value(), c.stored) << c.what;
        EXPECT_EQ(fact.isShared(), c.shared) << c.what;
    }
}

TEST(ValidationReportFactValueTests, NotFetchedAndFailedHoldNoReport) {
    const Fact notFetched;
    EXPECT_TRUE(notFetched.shouldFetch());
    EXPECT_FALSE(notFetched.value());

    const auto failed = Fact::withFetchedValue(std::nullopt);
    EXPECT_FALSE(failed.shouldFetch());
    EXPECT_FALSE(failed.hasValue());
    EXPECT_FALSE(failed.value());
}

// An allocated report changes hands on a move and is released by whatever ends it; a shared one is
// never released (under the address sanitizer a wrong release is a double free or a leak).
TEST(ValidationReportFactValueTests, MovesResetsAndReplacementsKeepOwnershipStraight) {
    const auto withPaths = report(true, Mode::transparent, {"/walk/here"});
    auto fact = Fact::withFetchedValue(withPaths);
    Fact moved(std::move(fact));
    EXPECT_TRUE(fact.shouldFetch());  // a moved-from fact is not fetched
    EXPECT_EQ(moved.value(), withPaths);

    Fact assigned = Fact::withFetchedValue(report(false, Mode::regular));
    assigned = std::move(moved);
    EXPECT_EQ(assigned.value(), withPaths);

    assigned = Fact::withFetchedValue(report(false, Mode::untouchable));
    EXPECT_EQ(assigned.value(), report(false, Mode::untouchable));
    assigned.reset();
    EXPECT_TRUE(assigned.shouldFetch());

    // Two facts holding the same shared report: ending one leaves the other intact.
    auto first = Fact::withFetchedValue(report(true, Mode::regular));
    {
        const auto second = Fact::withFetchedValue(report(true, Mode::regular));
        EXPECT_EQ(second.value(), first.value());
    }
    EXPECT_EQ(first.value(), report(true, Mode::regular));
}

TEST(ValidationReportFactValueTests, ALazyFactFetchesTheReportOnce) {
    LazyFact<NodeValidationReport, Fact> fact;
    int fetches = 0;
    const auto fetch = [&] {
        ++fetches;
        return std::optional(report(false, Mode::regular, {"/x"}));
    };
    EXPECT_EQ(fact.fetchOnce(fetch), report(false, Mode::regular, {"/x"}));
    EXPECT_EQ(fact.fetchOnce(fetch), report(false, Mode::regular, {"/x"}));
    EXPECT_EQ(fetches, 1);
    fact.set(report(true, Mode::untouchable));
    EXPECT_EQ(fact.peek(), report(true, Mode::untouchable));
}
