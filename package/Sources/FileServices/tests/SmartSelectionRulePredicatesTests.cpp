/*
 * Checks the predicates that decide, for one copy in a group of duplicates, whether a selection
 * rule may pick it (plausible), must pick it (mandatory) or protects it (kept). No group is built
 * or compared: the helpers hand-make a copy's factors and the set of differences its group shows,
 * and the tests pass both straight to the predicates. A selection predicate also takes the
 * equivalence kind, while isKeptByRule does not. The last test pins the mapping from a rule to its
 * differences, which the ordered-rule test uses to choose its factor.
 */
#include "FileServices/Sources/Autoselection/SmartSelectionRulePredicates.h"

#include <gtest/gtest.h>

#include "FileServices/tests/DifferencesTestSupport.h"

using namespace quorin;
using differencestest::dateAt;
using D = EquivalenceDifference;
using A = ArrangementFactor;
using Kind = SmartSelectionRule::Kind;
using Rule = SmartSelectionRule;

namespace {

// Gives a factor of the kind that belongs to the difference. The values are arbitrary, since
// copyAt stamps the position on afterwards and the ordered rules are expected to answer from that
// position alone.
DuplicateFactor factorFor(D difference) {
    switch (difference.value()) {
        case D::imageSize: return DuplicateFactor::imageSize(ImageSize{10, 10});
        case D::rating: return DuplicateFactor::rating(60);
        case D::dateOfModification: return DuplicateFactor::dateOfModification(dateAt(1));
        case D::size: return DuplicateFactor::size(4096, 100);
        case D::audioBitrate: return DuplicateFactor::audioBitrate(128000);
        case D::appVersion: return DuplicateFactor::appVersion(Version::parse("1.2"), "1.2");
        // ADD_FAILURE records the failure without leaving the function, so a factor must still be
        // returned. A new ordered rule based on another difference ends up here until it gets a
        // case above.
        default: ADD_FAILURE() << difference.identifier(); return DuplicateFactor::name("");
    }
}

// A copy at a position in one difference; undefined means it has no factor for it.
DuplicateDifferences copyAt(D difference, A position) {
    DuplicateDifferences differences({}, {}, {});
    // The undefined position is modelled by leaving the factor out, not by a factor marked
    // undefined, so the predicates must cope with a missing entry.
    if (position != A::undefined) {
        auto factor = factorFor(difference);
        // The position is set by hand because a single copy has no others to be ranked against.
        // The same rating of 60 thus serves as the lowest, the middle and the highest one.
        factor.setArrangementFactor(position);
        differences.setFactor(difference, factor);
    }
    return differences;
}

// Files each factor under the difference it reports itself, so a caller cannot pair a factor with
// the wrong key. An empty list gives a copy with no factors.
DuplicateDifferences copyWith(std::vector<DuplicateFactor> factors) {
    DuplicateDifferences differences({}, {}, {});
    for (auto& factor : factors) differences.setFactor(factor.equivalenceDifference(), factor);
    return differences;
}

// Stands for the group's side of the question: the differences in which its copies are not all
// alike. An empty list means a group without differences.
EquivalenceDifferencesInfo differingIn(std::initializer_list<D> differences) {
    return EquivalenceDifferencesInfo(EquivalenceDifferenceSet(differences));
}

}  // namespace

// Runs ten rules through four positions. A rule such as nonBiggestExactSize may select a copy
// anywhere but at max, must select it at min and keeps it at max; the nonSmallest rules mirror
// this.
TEST(SmartSelectionRulePredicatesTests, OrderedRulesFollowTheCopysPosition) {
    // Expected answers for the positions min, mid, max, undefined.
    struct Case {
        Kind rule;
        // Each string holds one digit per entry of positions below, in the same order, and '1'
        // means true. For example "1101" says yes at min and mid, no at max and yes for a copy
        // without the factor.
        const char* plausible;
        const char* mandatory;
        const char* kept;
    };
    // The rating row differs from the other nonBiggest-like rows in its last digit: a copy without
    // a rating is not plausible, whereas a copy without a size or a date is.
    const Case cases[] = {
        {Kind::nonBiggestImageDimension, "1101", "1000", "0010"},
        {Kind::nonSmallestImageDimension, "0111", "0010", "1000"},
        {Kind::nonHighestRating, "1100", "1000", "0010"},
        {Kind::nonNewestModificationDate, "1101", "1000", "0010"},
        {Kind::nonOldestModificationDate, "0111", "0010", "1000"},
        {Kind::nonBiggestExactSize, "1101", "1000", "0010"},
        {Kind::nonSmallestExactSize, "0111", "0010", "1000"},
        {Kind::nonLowestBitRate, "0111", "0010", "1000"},
        {Kind::nonHighestBitRate, "1101", "1000", "0010"},
        {Kind::nonLatestAppVersion, "1101", "1000", "0010"},
    };
    // The order must match the digits in the table, because the index i is used for both.
    const A positions[] = {A::min, A::mid, A::max, A::undefined};
    for (const auto& c : cases) {
        const auto rule = Rule::simple(c.rule);
        // Taking the front is enough for rules based on one difference. It would not do for the
        // type rule, which lists two.
        const D difference = basedOnDifferences(rule).front();
        // The class the rule serves, and the other one.
        const EquivalenceKind served = rule.supportsExactEquivalences() ? EquivalenceKind::exactHash : EquivalenceKind::similarImage;
        // For a rule that supports exact equivalences this is a similar kind, otherwise an exact
        // one. It must be a kind the rule refuses, as the two checks below expect false at all
        // four positions.
        const EquivalenceKind other = rule.supportsExactEquivalences() ? EquivalenceKind::similarAudio : EquivalenceKind::exactApp;
        for (int i = 0; i < 4; ++i) {
            const auto copy = copyAt(difference, positions[i]);
            const auto differs = differingIn({difference});
            // Four positions share these expectations, so the trace names the rule and the index:
            // "position 3" is the copy without a factor.
            const auto trace = std::string(rule.identifier()) + " at position " + std::to_string(i);
            EXPECT_EQ(isPlausibleSelection(served, copy, differs, rule), c.plausible[i] == '1') << trace;
            EXPECT_EQ(isMandatorySelection(served, copy, differs, rule), c.mandatory[i] == '1') << trace;
            EXPECT_EQ(isKeptByRule(copy, differs, rule), c.kept[i] == '1') << trace;

            EXPECT_FALSE(isPlausibleSelection(other, copy, differs, rule)) << trace;
            EXPECT_FALSE(isMandatorySelection(other, copy, differs, rule)) << trace;

            // None of the rules in the table is based on the name. A group that differs only there
            // must give no answer, even for a copy whose position would otherwise be selected or
            // kept.
            const auto same = differingIn({D::name});
            EXPECT_FALSE(isPlausibleSelection(served, copy, same, rule)) << trace;
            EXPECT_FALSE(isMandatorySelection(served, copy, same, rule)) << trace;
            EXPECT_FALSE(isKeptByRule(copy, same, rule)) << trace;
        }
    }
}

// The size rules do select at one end for the kind they serve, so both ends are tried here to show
// that similarApp alone turns the answer to false.
TEST(SmartSelectionRulePredicatesTests, SizeRulesNeverSelectApplications) {
    for (auto kind : {Kind::nonBiggestExactSize, Kind::nonSmallestExactSize}) {
        const auto rule = Rule::simple(kind);
        for (auto position : {A::min, A::max}) {
            const auto copy = copyAt(D::size, position);
            EXPECT_FALSE(isPlausibleSelection(EquivalenceKind::similarApp, copy, differingIn({D::size}), rule));
            EXPECT_FALSE(isMandatorySelection(EquivalenceKind::similarApp, copy, differingIn({D::size}), rule));
        }
        // Keeping has no kind test.
        const auto keptPosition = kind == Kind::nonBiggestExactSize ? A::max : A::min;
        EXPECT_TRUE(isKeptByRule(copyAt(D::size, keptPosition), differingIn({D::size}), rule));
    }
}

// The two rules work alike, with a yes-or-no mark in place of a position. A missing factor counts
// as unmarked for plausibility, and selection is never mandatory because an unmarked copy is only
// a candidate.
TEST(SmartSelectionRulePredicatesTests, FavoriteAndLovedRulesKeepTheMarkedCopies) {
    struct Case {
        Kind rule;
        D difference;
    };
    for (const auto& c : {Case{Kind::nonFavorite, D::favorite}, Case{Kind::nonLoved, D::loved}}) {
        const auto rule = Rule::simple(c.rule);
        // Both factories take the mark as a bool and return a factor, so one function pointer can
        // stand for either and the rest of the loop stays the same.
        const auto make = c.rule == Kind::nonFavorite ? &DuplicateFactor::favorite : &DuplicateFactor::loved;
        const auto differs = differingIn({c.difference});
        const auto without = copyWith({});
        const auto unmarked = copyWith({make(false)});
        const auto marked = copyWith({make(true)});
        EXPECT_TRUE(isPlausibleSelection(EquivalenceKind::similarImage, without, differs, rule));
        EXPECT_TRUE(isPlausibleSelection(EquivalenceKind::similarImage, unmarked, differs, rule));
        EXPECT_FALSE(isPlausibleSelection(EquivalenceKind::similarImage, marked, differs, rule));
        EXPECT_TRUE(isKeptByRule(marked, differs, rule));
        EXPECT_FALSE(isKeptByRule(unmarked, differs, rule));
        // Pointers keep the initializer list from copying the three copies.
        for (const auto* copy : {&without, &unmarked, &marked}) {
            EXPECT_FALSE(isMandatorySelection(EquivalenceKind::similarImage, *copy, differs, rule));
        }
        EXPECT_FALSE(isPlausibleSelection(EquivalenceKind::similarImage, without, differingIn({D::name}), rule));
        EXPECT_FALSE(isKeptByRule(marked, differingIn({D::name}), rule));
    }
}

// A copy of the rule's type is both plausible and mandatory; another type, or no type at all, is
// neither plausible nor an error. The rule has no copies to protect, so even a matching one is not
// kept.
TEST(SmartSelectionRulePredicatesTests, TypeRuleSelectsCopiesOfItsType) {
    const auto rule = Rule::sameUTIType("public.png");
    const auto png = copyWith({DuplicateFactor::utiType("public.png")});
    const auto jpeg = copyWith({DuplicateFactor::utiType("public.jpeg")});
    const auto differs = differingIn({D::utiType});
    EXPECT_TRUE(isPlausibleSelection(EquivalenceKind::similarImage, png, differs, rule));
    EXPECT_TRUE(isMandatorySelection(EquivalenceKind::similarImage, png, differs, rule));
    EXPECT_FALSE(isPlausibleSelection(EquivalenceKind::similarImage, jpeg, differs, rule));
    EXPECT_FALSE(isPlausibleSelection(EquivalenceKind::similarImage, copyWith({}), differs, rule));
    // The rule lists the extension among its differences, yet a group differing in the extension
    // alone does not make the copy plausible: the type itself must differ.
    EXPECT_FALSE(isPlausibleSelection(EquivalenceKind::similarImage, png, differingIn({D::extension}), rule));
    EXPECT_FALSE(isPlausibleSelection(EquivalenceKind::exactHash, png, differs, rule));
    EXPECT_FALSE(isKeptByRule(png, differs, rule));
}

// A software factor holds the copy's own program, the programs of copies at the same instant and
// the programs of the whole group. sameSoftware needs its program here and another copy at that
// instant; nonSoftwareAndOriginal needs a different program here, its own one in the group and not
// at that instant.
TEST(SmartSelectionRulePredicatesTests, SoftwareRulesCompareNamesAndTheGroupsSoftware) {
    using F = DuplicateFactor;
    const auto differs = differingIn({D::software});
    const auto kind = EquivalenceKind::similarImage;
    struct Case {
        const char* name;
        Rule rule;
        F factor;
        bool expected;
    };
    const std::vector<Case> cases{
        {"edited, with a same-instant original", Rule::sameSoftware("Editor"), F::software("Editor", {"Camera"}, {"Camera", "Editor"}), true},
        {"edited, alone at its instant", Rule::sameSoftware("Editor"), F::software("Editor", {}, {"Camera", "Editor"}), false},
        {"another program", Rule::sameSoftware("Editor"), F::software("Other", {"Camera"}, {"Camera", "Other"}), false},
        {"not the program, which the group has", Rule::nonSoftwareAndOriginal("Editor"), F::software("Camera", {}, {"Camera", "Editor"}), true},
        {"the program itself", Rule::nonSoftwareAndOriginal("Editor"), F::software("Editor", {}, {"Editor"}), false},
        {"the program at the same instant", Rule::nonSoftwareAndOriginal("Editor"), F::software("Camera", {"Editor"}, {"Camera", "Editor"}), false},
        {"the group lacks the program", Rule::nonSoftwareAndOriginal("Editor"), F::software("Camera", {}, {"Camera"}), false},
    };
    for (const auto& c : cases) {
        const auto copy = copyWith({c.factor});
        EXPECT_EQ(isPlausibleSelection(kind, copy, differs, c.rule), c.expected) << c.name;
        // These rules draw no line between may and must, so one expected value serves both
        // predicates.
        EXPECT_EQ(isMandatorySelection(kind, copy, differs, c.rule), c.expected) << c.name;
        EXPECT_FALSE(isPlausibleSelection(kind, copy, differingIn({D::name}), c.rule)) << c.name;
        // Keeping depends on the program's name alone.
        EXPECT_TRUE(isKeptByRule(copy, differingIn({}), c.rule)) << c.name;
    }
    // The same factor as in the last case above, which the Editor rules keep. Only the program
    // named by the rule has changed, so that name must be what turns the answer to false.
    const auto copy = copyWith({F::software("Camera", {}, {"Camera"})});
    EXPECT_FALSE(isKeptByRule(copy, differs, Rule::sameSoftware("Instagram")));
    EXPECT_FALSE(isKeptByRule(copy, differs, Rule::nonSoftwareAndOriginal("Instagram")));
}

TEST(SmartSelectionRulePredicatesTests, EachRuleIsBasedOnItsDifference) {
    // Vectors compare in order, so the type has to come before the extension, not merely be
    // present.
    EXPECT_EQ(basedOnDifferences(Rule::sameUTIType("public.png")), (std::vector<D>{D::utiType, D::extension}));
    EXPECT_EQ(basedOnDifferences(Rule::sameSoftware("x")), std::vector<D>{D::software});
    EXPECT_EQ(basedOnDifferences(Rule::simple(Kind::nonFavorite)), std::vector<D>{D::favorite});
    EXPECT_EQ(basedOnDifferences(Rule::simple(Kind::nonLatestAppVersion)), std::vector<D>{D::appVersion});
    // The casts walk through the numeric values 1 to 14 of Kind, so renumbering or adding kinds
    // changes what this loop covers. Streaming the number identifies the kind that fails.
    for (int kind = 1; kind < 15; ++kind) {
        EXPECT_EQ(basedOnDifferences(Rule::simple(static_cast<Kind>(kind))).size(), 1u) << kind;
    }
}
