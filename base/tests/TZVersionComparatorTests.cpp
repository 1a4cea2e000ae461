/*
 * Checks how a version string is cut into tokens, how a token is classed and how two versions are
 * ordered. The comparison cases rest on the other two: number tokens compare by value, and letters
 * after a number rank below the bare number.
 */
#include "base/Sources/TZVersionComparator.h"

#include <gtest/gtest.h>

using quorin::ComparisonResult;
using quorin::TZVersionComparator;
using Kind = TZVersionComparator::TokenKind;

// The argument is a whole token, and its first character does not settle the kind: "b2" is a
// number, and "**" is a separator although "*" alone is a wildcard.
TEST(TZVersionComparatorTests, TokenKinds) {
    EXPECT_EQ(TZVersionComparator::typeOfCharacter("."), Kind::separator);
    EXPECT_EQ(TZVersionComparator::typeOfCharacter("*"), Kind::wildcard);
    EXPECT_EQ(TZVersionComparator::typeOfCharacter("**"), Kind::separator);
    EXPECT_EQ(TZVersionComparator::typeOfCharacter("b2"), Kind::number);
    EXPECT_EQ(TZVersionComparator::typeOfCharacter("-"), Kind::separator);
    EXPECT_EQ(TZVersionComparator::typeOfCharacter("beta"), Kind::text);
    EXPECT_EQ(TZVersionComparator::typeOfCharacter(" "), Kind::text);
}

// Digits and letters are grouped in runs, while each separator is a token of its own, so "1..2"
// keeps both dots. White space is trimmed at the ends only: the inner space stays in " beta".
TEST(TZVersionComparatorTests, Splitting) {
    using Tokens = std::vector<std::string>;
    EXPECT_EQ(TZVersionComparator::splitVersionString("1.10b2"), (Tokens{"1", ".", "10", "b", "2"}));
    EXPECT_EQ(TZVersionComparator::splitVersionString("1..2"), (Tokens{"1", ".", ".", "2"}));
    EXPECT_EQ(TZVersionComparator::splitVersionString("  \n"), Tokens{});
    EXPECT_EQ(TZVersionComparator::splitVersionString(" 2.0 beta\n"), (Tokens{"2", ".", "0", " beta"}));
}

TEST(TZVersionComparatorTests, ComparisonTable) {
    struct Case {
        const char* a;
        const char* b;
        ComparisonResult expected;
    };
    // Missing trailing parts count as zero, so "1.0" equals "1.0.0" but is below "1.0.1". "1.9" is
    // below "1.10" because 9 is less than 10 as a number, and "*" ranks above 99.
    const std::vector<Case> cases = {
        {"1.0", "1.0.0", ComparisonResult::same},
        {"1.0.1", "1.0", ComparisonResult::descending},
        {"1.0", "1.0b1", ComparisonResult::descending},
        {"1.0b2", "1.0b1", ComparisonResult::descending},
        {"1.9", "1.10", ComparisonResult::ascending},
        {"1.0A", "1.0a", ComparisonResult::same},
        {"2.*", "2.99", ComparisonResult::descending},
        {"1-2", "1.2", ComparisonResult::same},
        {"", "", ComparisonResult::same},
        {"  ", "\n", ComparisonResult::same},
        {"010", "10", ComparisonResult::same},
        // Digit runs far beyond 64 bits compare as numbers, without overflow.
        {"1.99999999999999999999999999", "1.100000000000000000000000000", ComparisonResult::ascending},
        {"18446744073709551617", "18446744073709551616", ComparisonResult::descending},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TZVersionComparator::compareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Runs each pair the other way round too, so an order that holds in one direction only is
        // caught.
        EXPECT_EQ(TZVersionComparator::compareVersion(c.b, c.a), quorin::inversed(c.expected)) << c.b << " vs " << c.a;
    }
}
