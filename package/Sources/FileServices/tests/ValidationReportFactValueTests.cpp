#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileServices/Sources/Matching/LazyFact.h"
#include "FileServices/Sources/Matching/ValidationReportFactValue.h"

using namespace quorin;

namespace {

using MembershipMode = ContainerMembershipMode;
using ReportFact = ValidationReportFactValue;

NodeValidationReport validationReport(bool isIgnored, MembershipMode mode, std::vector<std::string> paths = {}) {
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
        {"regular", validationReport(false, MembershipMode::regular), true},
        {"regular, ignored", validationReport(true, MembershipMode::regular), true},
        {"transparent", validationReport(false, MembershipMode::transparent), true},
        {"transparent, ignored", validationReport(true, MembershipMode::transparent), true},
        {"untouchable", validationReport(false, MembershipMode::untouchable), true},
        {"untouchable, ignored", validationReport(true, MembershipMode::untouchable), true},
        {"ignored, paths to walk", validationReport(true, MembershipMode::untouchable, {"/a/b", "/a/\xff\xfe"}), false},
        {"one path to walk", validationReport(false, MembershipMode::regular, {"/c"}), false},
        {"unknown mode", validationReport(false, static_cast<MembershipMode>(7)), false},
    };
    for (const auto& c : cases) {
        const auto fact = ReportFact::withFetchedValue(c.stored);
        EXPECT_FALSE(fact.shouldFetch()) << c.what;
        EXPECT_TRUE(fact.hasValue()) << c.what;
        EXPECT_EQ(fact.value(), c.stored) << c.what;
        EXPECT_EQ(fact.isShared(), c.shared) << c.what;
    }
}

TEST(ValidationReportFactValueTests, NotFetchedAndFailedHoldNoReport) {
    const ReportFact notFetched;
    EXPECT_TRUE(notFetched.shouldFetch());
    EXPECT_FALSE(notFetched.value());

    const auto failed = ReportFact::withFetchedValue(std::nullopt);
    EXPECT_FALSE(failed.shouldFetch());
    EXPECT_FALSE(failed.hasValue());
    EXPECT_FALSE(failed.value());
}

// An allocated report changes hands on a move and is released by whatever ends it; a shared one is
// never released (under the address sanitizer a wrong release is a double free or a leak).
TEST(ValidationReportFactValueTests, MovesResetsAndReplacementsKeepOwnershipStraight) {
    const auto withPaths = validationReport(true, MembershipMode::transparent, {"/walk/here"});
    auto fact = ReportFact::withFetchedValue(withPaths);
    ReportFact moved(std::move(fact));
    EXPECT_TRUE(fact.shouldFetch());  // a moved-from fact is not fetched
    EXPECT_EQ(moved.value(), withPaths);

    ReportFact assigned = ReportFact::withFetchedValue(validationReport(false, MembershipMode::regular));
    assigned = std::move(moved);
    EXPECT_EQ(assigned.value(), withPaths);

    assigned = ReportFact::withFetchedValue(validationReport(false, MembershipMode::untouchable));
    EXPECT_EQ(assigned.value(), validationReport(false, MembershipMode::untouchable));
    assigned.reset();
    EXPECT_TRUE(assigned.shouldFetch());

    // Two facts holding the same shared report: ending one leaves the other intact.
    auto first = ReportFact::withFetchedValue(validationReport(true, MembershipMode::regular));
    {
        const auto second = ReportFact::withFetchedValue(validationReport(true, MembershipMode::regular));
        EXPECT_EQ(second.value(), first.value());
    }
    EXPECT_EQ(first.value(), validationReport(true, MembershipMode::regular));
}

TEST(ValidationReportFactValueTests, ALazyFactFetchesTheReportOnce) {
    LazyFact<NodeValidationReport, ReportFact> fact;
    int fetches = 0;
    const auto fetch = [&] {
        ++fetches;
        return std::optional(validationReport(false, MembershipMode::regular, {"/x"}));
    };
    EXPECT_EQ(fact.fetchOnce(fetch), validationReport(false, MembershipMode::regular, {"/x"}));
    EXPECT_EQ(fact.fetchOnce(fetch), validationReport(false, MembershipMode::regular, {"/x"}));
    EXPECT_EQ(fetches, 1);
    fact.set(validationReport(true, MembershipMode::untouchable));
    EXPECT_EQ(fact.peek(), validationReport(true, MembershipMode::untouchable));
}
