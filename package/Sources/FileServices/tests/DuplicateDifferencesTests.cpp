/*
 * Checks the flag set and the factor table that a copy carries in its differences. The flag tests
 * work on raw numbers, while the others start from copyOf with default facts, take the differences
 * by value and change them through setFactor and the flags. A factor must be stored under its own
 * difference, and the death test shows that a mismatch ends the program.
 */
#include <gtest/gtest.h>

#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/tests/DifferencesTestSupport.h"

using namespace quorin;
using namespace differencestest;
using D = EquivalenceDifference;
using F = DuplicateFactor;
using Flags = DuplicateDifferenceFlags;

TEST(DuplicateDifferenceFlagsTests, BitsAndSetOperations) {
    // 6 is 2 + 4, so exactly two bits are set, and accessible is neither of them.
    const Flags six(6);
    EXPECT_TRUE(six.contains(Flags::writable));
    EXPECT_TRUE(six.contains(Flags::nameLooksLikeCopy));
    EXPECT_FALSE(six.contains(Flags::accessible));
    EXPECT_EQ((Flags{Flags::accessible, Flags::randomAmongEqual}).rawValue(), 4097);
    EXPECT_EQ((Flags::smartRandom | Flags::lacksTrackTitle).rawValue(), 2048 + 512);
    Flags flags;
    EXPECT_TRUE(flags.isEmpty());
    flags.set(Flags::memberOfPhotosLibrary, true);
    // Setting a flag twice must leave 64, neither adding up to 128 nor toggling back to 0.
    flags.set(Flags::memberOfPhotosLibrary, true);
    EXPECT_EQ(flags.rawValue(), 64);
    flags.set(Flags::memberOfPhotosLibrary, false);
    EXPECT_TRUE(flags.isEmpty());
    EXPECT_TRUE(six.isDisjoint(Flags::accessible));
}

TEST(DuplicateDifferencesTests, FactorsByDifference) {
    const auto copy = copyOf(1, FakeNodeFacts{});
    DuplicateDifferences differences = copy->differences;
    EXPECT_EQ(differences.flags.rawValue(), 0);
    EXPECT_TRUE(differences.pathComponentPatterns.empty());

    const auto before = differences.factors().size();
    // Default facts have neither track nor audio, so there is no album to remove.
    differences.setFactor(D::album, std::nullopt);
    EXPECT_EQ(differences.factors().size(), before) << "removing a missing entry changes nothing";

    EXPECT_EQ(differences.arrangementFactor(D::rating), ArrangementFactor::undefined) << "no factor";
    differences.setFactor(D::album, F::album("Album"));
    EXPECT_EQ(differences.arrangementFactor(D::album), ArrangementFactor::undefined) << "no arrangement";
    // This is a separate copy of the factor; the arrangement reaches the table only when setFactor
    // stores it again.
    auto size = *differences.factor(D::size);
    size.setArrangementFactor(ArrangementFactor::min);
    differences.setFactor(D::size, size);
    EXPECT_EQ(differences.arrangementFactor(D::size), ArrangementFactor::min);

    differences.setFactor(D::hardLinkedGroup, F::hardLinkedGroup(bytes("id"), std::nullopt));
    EXPECT_FALSE(differences.hardlinkedGroupID()) << "fetched, not yet numbered";
    // Storing under the same difference replaces the factor without a number by the one numbered
    // 3.
    differences.setFactor(D::hardLinkedGroup, F::hardLinkedGroup(bytes("id"), 3));
    EXPECT_EQ(differences.hardlinkedGroupID(), 3);
}

TEST(DuplicateDifferencesTests, CopiesAreIndependent) {
    const auto copy = copyOf(1, FakeNodeFacts{});
    DuplicateDifferences copied = copy->differences;
    copied.flags.insert(Flags::smartRandom);
    copied.setFactor(D::name, F::name("other"));
    EXPECT_FALSE(copy->differences.flags.contains(Flags::smartRandom));
    // "file" is the default name of the facts, still there after the copied table was given
    // "other".
    EXPECT_EQ(copy->differences.factor(D::name)->text(), "file");
}

TEST(DuplicateDifferencesDeathTests, AFactorUnderAnotherDifferenceStopsTheProgram) {
    // The copy is made inside the statement because a death test runs it in a child process; the
    // message is matched against what that process prints to the error stream.
    EXPECT_DEATH(
        {
            auto copy = copyOf(1, FakeNodeFacts{});
            copy->differences.setFactor(D::album, F::artist("x"));
        },
        "Unreachable Condition");
}
