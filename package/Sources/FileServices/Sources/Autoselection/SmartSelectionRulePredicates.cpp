/*
 * Answers whether a smart-selection rule would select or keep one copy, by turning the rule's kind
 * into a difference and the end of the ranking it keeps. Rules with text compare names in the
 * copy's factors, flag rules read a boolean, and ranking rules compare the copy's arrangement
 * position with the kept end. The group must differ in the difference before a copy's factor or
 * position is read. Nothing is changed; the only lasting state is a constant table of differences
 * per rule.
 */
#include "FileServices/Sources/Autoselection/SmartSelectionRulePredicates.h"

#include <array>
#include <optional>

#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

namespace {

using Kind = SmartSelectionRule::Kind;
using D = EquivalenceDifference;
using A = ArrangementFactor;

// The one difference a rule without text is tested on.
D differenceOf(Kind kind) {
    // There is no default, so a compiler can warn when a new kind is left out. The text kinds are
    // listed too, because basedOnDifferences() asks for every kind.
    switch (kind) {
        case Kind::sameUTIType:
            return D::utiType;
        case Kind::sameSoftware:
        case Kind::nonSoftwareAndOriginal:
            return D::software;
        case Kind::nonBiggestImageDimension:
        case Kind::nonSmallestImageDimension:
            return D::imageSize;
        case Kind::nonHighestRating:
            return D::rating;
        case Kind::nonNewestModificationDate:
        case Kind::nonOldestModificationDate:
            return D::dateOfModification;
        case Kind::nonBiggestExactSize:
        case Kind::nonSmallestExactSize:
            return D::size;
        case Kind::nonLowestBitRate:
        case Kind::nonHighestBitRate:
            return D::audioBitrate;
        case Kind::nonFavorite:
            return D::favorite;
        case Kind::nonLoved:
            return D::loved;
        case Kind::nonLatestAppVersion:
            return D::appVersion;
    }
    assertUnreachable();
}

bool passesClassCheck(EquivalenceKind kind, const SmartSelectionRule& rule) {
    return kind.isSimilar() ? rule.supportsSimilarEquivalences() : rule.supportsExactEquivalences();
}

// The end of the arrangement a ranking rule keeps (the biggest, newest, ... copy); none for the
// flag rules (favorite, loved), which keep the copies whose flag is set. Not asked of text rules.
std::optional<A> keptEnd(Kind kind) {
    // The kind names what gets removed, so the result is the opposite of a removal:
    // nonLowestBitRate removes what is not the lowest and therefore keeps min.
    switch (kind) {
        case Kind::nonBiggestImageDimension:
        case Kind::nonHighestRating:
        case Kind::nonNewestModificationDate:
        case Kind::nonBiggestExactSize:
        case Kind::nonHighestBitRate:
        case Kind::nonLatestAppVersion:
            return A::max;
        case Kind::nonSmallestImageDimension:
        case Kind::nonOldestModificationDate:
        case Kind::nonSmallestExactSize:
        case Kind::nonLowestBitRate:
            return A::min;
        case Kind::nonFavorite:
        case Kind::nonLoved:
            return std::nullopt;
        default:
            assertUnreachable();
    }
}

A oppositeEnd(A end) { return end == A::max ? A::min : A::max; }

// Exact sizes say nothing about which copy of an application to keep.
bool comparesSizeOfApplication(EquivalenceKind kind, const SmartSelectionRule& rule) {
    const bool sizeRule = rule.kind() == Kind::nonBiggestExactSize || rule.kind() == Kind::nonSmallestExactSize;
    return sizeRule && (kind.value() == EquivalenceKind::exactApp || kind.value() == EquivalenceKind::similarApp);
}

// Whether the copy's factor has a payload of the type that passes `test`. The payload is read in
// place, not copied: the rule suggestions judge every logged copy once per candidate rule, and a
// software factor holds sets of names (a copy of the factor shares them).
template <typename Payload, typename Test>
bool factorPayloadPasses(const DuplicateDifferences& differences, D difference, Test&& test) {
    const auto factor = differences.factor(difference);
    // A missing factor and a payload of another type both end as false, so a caller that negates
    // the result treats such a copy as failing the test.
    const Payload* payload = factor ? factor->payload<Payload>() : nullptr;
    return payload && test(*payload);
}

bool flagFactorIsTrue(const DuplicateDifferences& differences, D difference) {
    return factorPayloadPasses<bool>(differences, difference, [](bool value) { return value; });
}

// The tests of the three rules that carry a text; plausible and mandatory are the same test.
bool textRuleSelects(const DuplicateDifferences& differences, const EquivalenceDifferencesInfo& differencesInfo,
                     const SmartSelectionRule& rule) {
    switch (rule.kind()) {
        case Kind::sameUTIType: {
            if (!differencesInfo.contains(D::utiType)) return false;
            return factorPayloadPasses<DuplicateFactor::UTIType>(
                differences, D::utiType, [&](const DuplicateFactor::UTIType& type) { return type.processable == rule.text(); });
        }
        case Kind::sameSoftware: {
            if (!differencesInfo.contains(D::software)) return false;
            return factorPayloadPasses<DuplicateFactor::Software>(
                differences, D::software, [&](const DuplicateFactor::Software& software) {
                    // The name alone is not enough: for the text "A", a copy named "A" with an
                    // empty sameInstantSoftware is not selected, while one with {"B"} there is.
                    return software.name == rule.text() && !software.sameInstantSoftware.empty();
                });
        }
        case Kind::nonSoftwareAndOriginal: {
            if (!differencesInfo.contains(D::software)) return false;
            return factorPayloadPasses<DuplicateFactor::Software>(
                differences, D::software, [&](const DuplicateFactor::Software& software) {
                    // All three conditions must hold. For the text "A", a copy named "B" in a
                    // group with {"A", "B"} is selected, but not when its own sameInstantSoftware
                    // contains "A", nor when "A" is absent from the group.
                    return software.name != rule.text() && software.groupSoftware.count(rule.text()) > 0 &&
                           software.sameInstantSoftware.count(rule.text()) == 0;
                });
        }
        default:
            assertUnreachable();
    }
}

}  // namespace

const std::vector<EquivalenceDifference>& basedOnDifferences(const SmartSelectionRule& rule) {
    // Built once on first use and never changed, so the returned reference stays valid for the
    // rest of the program.
    static const auto lists = [] {
        std::array<std::vector<D>, 15> result;
        // Kinds are used as indexes, so their values must run from 0 to 14 without gaps. A new
        // kind needs a larger array here, or the lookup below reads past its end.
        for (std::size_t i = 0; i < result.size(); ++i) result[i] = {differenceOf(static_cast<Kind>(i))};
        // Replaces the single entry from the loop, since this rule is the one based on two
        // differences.
        result[static_cast<std::size_t>(Kind::sameUTIType)] = {D::utiType, D::extension};
        return result;
    }();
    return lists[static_cast<std::size_t>(rule.kind())];
}

bool isPlausibleSelection(EquivalenceKind kind, const DuplicateDifferences& differences,
                          const EquivalenceDifferencesInfo& differencesInfo, const SmartSelectionRule& rule) {
    if (!passesClassCheck(kind, rule)) return false;
    // Text rules must leave here, because keptEnd() asserts on them.
    if (SmartSelectionRule::carriesText(rule.kind())) return textRuleSelects(differences, differencesInfo, rule);
    const D difference = differenceOf(rule.kind());
    if (!differencesInfo.contains(difference)) return false;
    const auto kept = keptEnd(rule.kind());
    // A flag rule has no ranking, so a copy whose flag is false or absent counts as one to select.
    if (!kept) return !flagFactorIsTrue(differences, difference);
    if (comparesSizeOfApplication(kind, rule)) return false;
    const A position = differences.arrangementFactor(difference);
    // An unrated copy would otherwise pass the test below, as undefined is not max. For the other
    // ranking rules a copy without a position does pass.
    if (rule.kind() == Kind::nonHighestRating && position == A::undefined) return false;
    // With image sizes small, middle and large, nonBiggestImageDimension selects small and middle
    // here, while isMandatorySelection() selects just small and isKeptByRule() holds for large.
    return position != *kept;
}

bool isMandatorySelection(EquivalenceKind kind, const DuplicateDifferences& differences,
                          const EquivalenceDifferencesInfo& differencesInfo, const SmartSelectionRule& rule) {
    if (!passesClassCheck(kind, rule)) return false;
    if (SmartSelectionRule::carriesText(rule.kind())) return textRuleSelects(differences, differencesInfo, rule);
    const D difference = differenceOf(rule.kind());
    if (!differencesInfo.contains(difference)) return false;
    const auto kept = keptEnd(rule.kind());
    // Flag rules have no opposite end to test, so they are never mandatory, even for a copy that
    // is plausible.
    if (!kept || comparesSizeOfApplication(kind, rule)) return false;
    // Equality with the far end leaves out middle and undefined positions, which makes this
    // stricter than the plausible test for ranking rules.
    return differences.arrangementFactor(difference) == oppositeEnd(*kept);
}

bool isKeptByRule(const DuplicateDifferences& differences, const EquivalenceDifferencesInfo& differencesInfo,
                  const SmartSelectionRule& rule) {
    // The text kinds are answered first, without looking at the group's differences, and so never
    // reach keptEnd().
    switch (rule.kind()) {
        case Kind::sameUTIType:
            return false;
        case Kind::sameSoftware:
        case Kind::nonSoftwareAndOriginal:
            return rule.text() != "Instagram";
        default:
            break;
    }
    const D difference = differenceOf(rule.kind());
    if (!differencesInfo.contains(difference)) return false;
    const auto kept = keptEnd(rule.kind());
    // A flag rule can keep several copies at once, or none when no copy has the flag set.
    if (!kept) return flagFactorIsTrue(differences, difference);
    return differences.arrangementFactor(difference) == *kept;
}

}  // namespace quorin
