/*
 * Checks a bit set of claims on a node, where a higher bit is a stronger claim. The expected raw
 * values give similar match 1, exact match 2 and directory match 4. One test covers the strength
 * comparison, the other the set algebra and the changes made in place.
 */
#include <gtest/gtest.h>

#include "FileServices/Sources/Matching/MatchingNodeClaimers.h"

using quorin::MatchingNodeClaimers;

// Equal strength is enough, and an empty set lets any of the three claims be top. Similar plus
// directory is 5, so an exact claim of 2 loses to the 4 in it, although its own bit is not set.
TEST(MatchingNodeClaimersTests, IsTopAnswersWhetherTheClaimIsAtLeastAsStrongAsEveryClaimOnTheNode) {
    using C = MatchingNodeClaimers;
    struct Case {
        C set;
        C::RawValue claimer;
        bool isTop;
    } cases[] = {
        {C{}, C::similarMatch, true},
        {C{}, C::exactMatch, true},
        {C{}, C::directoryMatch, true},
        {C{C::exactMatch}, C::similarMatch, false},
        {C{C::exactMatch}, C::exactMatch, true},
        {C{C::similarMatch, C::exactMatch}, C::exactMatch, true},
        {C{C::similarMatch, C::exactMatch}, C::similarMatch, false},
        {C{C::directoryMatch}, C::exactMatch, false},
        {C{C::directoryMatch}, C::directoryMatch, true},
        {C{C::similarMatch}, C::similarMatch, true},
        {C{C::similarMatch, C::directoryMatch}, C::exactMatch, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set.isTop(C(c.claimer)), c.isTop) << "set " << c.set.rawValue() << ", claimer " << c.claimer;
    }
}

TEST(MatchingNodeClaimersTests, SetOperationsWorkOnTheRawBits) {
    using C = MatchingNodeClaimers;
    const C similarAndExact{C::similarMatch, C::exactMatch};
    EXPECT_EQ(similarAndExact.rawValue(), 3);
    EXPECT_EQ(similarAndExact.unite(C(C::directoryMatch)).rawValue(), 7);
    EXPECT_EQ(similarAndExact.intersect(C(C::exactMatch)).rawValue(), 2);
    // 3 and 6 share the bit 2, which drops out and leaves 1 + 4 = 5.
    EXPECT_EQ(similarAndExact.symmetricDifference(C{C::exactMatch, C::directoryMatch}).rawValue(), 5);
    EXPECT_EQ(similarAndExact.subtracting(C(C::similarMatch)).rawValue(), 2);
    EXPECT_TRUE(C(C::exactMatch).isSubset(similarAndExact));
    EXPECT_TRUE(similarAndExact.isSuperset(C(C::similarMatch)));
    EXPECT_FALSE(similarAndExact.isSuperset(C(C::directoryMatch)));
    EXPECT_TRUE(similarAndExact.isDisjoint(C(C::directoryMatch)));
    EXPECT_TRUE(C{}.isEmpty());

    C claims;
    claims.insert(C(C::directoryMatch));
    claims.insert(C(C::similarMatch));
    EXPECT_EQ(claims.rawValue(), 5);
    claims.remove(C(C::directoryMatch));
    EXPECT_EQ(claims, C(C::similarMatch));
}
