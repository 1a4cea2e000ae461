/*
 * Compares a tested group with a reference group and writes the outcome as JSON.
 * Equivalence::Difference::compare pairs the copies by index, has Duplicate::Difference::compare
 * judge each pair, and keeps the pairs that are not identical. It then takes the two groups'
 * difference sets against each other in both directions. The export methods work on the finished
 * record, so a comparison can be exported with any resolver later.
 */
#include "ScanningService/Sources/Export/EquivalenceComparison.h"

#include <algorithm>

#include "ScanningService/Sources/Export/ExportArrays.h"
#include "ScanningService/Sources/Export/PathTextKeys.h"

namespace quorin {

namespace {

using AutoselectionComparisonResult = Equivalence::Duplicate::Difference::AutoselectionComparisonResult;

// Serves both rawValue and fromRawValue, so the two directions cannot drift apart. A new
// enumerator needs a row here, or it exports as an empty text and cannot be read back.
constexpr std::pair<AutoselectionComparisonResult, std::string_view> kRawValues[] = {
    {AutoselectionComparisonResult::OK, "ok"},
    {AutoselectionComparisonResult::FalsePositive, "false-positive"},
    {AutoselectionComparisonResult::FalseNegative, "false-negative"},
    {AutoselectionComparisonResult::Undefined, "undefined"},
};

// The differences of `a` that `b` lacks and that matter for a test, by identifier.
std::vector<EquivalenceDifference> missingDifferences(const EquivalenceDifferenceSet& a,
                                                      const EquivalenceDifferenceSet& b) {
    std::vector<EquivalenceDifference> missing;
    for (const auto difference : a) {
        // One-sided on purpose: compare calls this twice with the sets swapped. If `a` holds size
        // and one difference that matters and `b` is empty, only the latter is returned, because
        // size is filtered out.
        if (!b.contains(difference) && mattersForTest(difference)) missing.push_back(difference);
    }
    // Makes the result independent of the order in which the set is walked.
    std::sort(missing.begin(), missing.end(),
              [](EquivalenceDifference x, EquivalenceDifference y) { return x.identifier() < y.identifier(); });
    return missing;
}

}  // namespace

bool mattersForTest(EquivalenceDifference difference) {
    switch (difference.value()) {
        case EquivalenceDifference::dateOfAccess:
        case EquivalenceDifference::dateOfCreation:
        case EquivalenceDifference::path:
        case EquivalenceDifference::size:
            return false;
        // Differences not listed above count, including any added later, until they are named
        // here.
        default:
            return true;
    }
}

// --- Duplicate::Difference

std::string_view Equivalence::Duplicate::Difference::rawValue(AutoselectionComparisonResult result) {
    for (const auto& [value, raw] : kRawValues) {
        if (value == result) return raw;
    }
    // Reached only for a value without a row in the table.
    return {};
}

std::optional<AutoselectionComparisonResult> Equivalence::Duplicate::Difference::fromRawValue(std::string_view raw) {
    // The match is exact: "ok" gives OK, while "OK" gives none.
    for (const auto& [value, text] : kRawValues) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

AutoselectionComparisonResult Equivalence::Duplicate::Difference::fromDuplicates(const Duplicate& testedDuplicate,
                                                                                 const Duplicate& referenceDuplicate) {
    // These tests ask whether a flag is known, not whether it is true. One unknown flag is enough
    // for Undefined, and so are two, so such a pair is never identical and stays in the list of
    // differing pairs.
    if (!testedDuplicate.autoselect || !referenceDuplicate.autoselect) return AutoselectionComparisonResult::Undefined;
    if (*testedDuplicate.autoselect == *referenceDuplicate.autoselect) return AutoselectionComparisonResult::OK;
    // The flags differ here, so the tested one decides: tested true against reference false is a
    // false positive, tested false against reference true a false negative.
    return *testedDuplicate.autoselect ? AutoselectionComparisonResult::FalsePositive
                                       : AutoselectionComparisonResult::FalseNegative;
}

Equivalence::Duplicate::Difference Equivalence::Duplicate::Difference::compare(const Duplicate& testedDuplicate,
                                                                               const Duplicate& referenceDuplicate) {
    // Scan locations that differ only in letter case count as equal. The copies' own locations
    // take no part in the verdict.
    const bool scanLocationsEqual = lowercasedPathKey(testedDuplicate.scanLocation.native()) ==
                                    lowercasedPathKey(referenceDuplicate.scanLocation.native());
    return Difference{testedDuplicate, referenceDuplicate, fromDuplicates(testedDuplicate, referenceDuplicate),
                      scanLocationsEqual};
}

Result<JSONObject> Equivalence::Duplicate::Difference::exportJSONObject(const TZURLResolver& resolver) const {
    // The first copy that cannot be exported ends the export with its error; no partial object is
    // returned.
    auto tested = testedDuplicate.exportJSONObject(resolver);
    if (!tested) return tested.error();
    auto reference = referenceDuplicate.exportJSONObject(resolver);
    if (!reference) return reference.error();
    JSONObject object;
    object.set("duplicate", std::move(*tested));
    object.set("reference duplicate", std::move(*reference));
    object.set("autoselect", Value(rawValue(autoselectionComparisonResult)));
    object.set("scan location", Value(isScanLocationsEqual ? "ok" : "difference"));
    return object;
}

Result<JSONObject> Equivalence::Duplicate::Difference::exportJSONObject() const {
    return exportJSONObject(*TZURLResolver::shared());
}

// --- Equivalence::Difference

Equivalence::Difference Equivalence::Difference::compare(const Equivalence& testedEquivalence,
                                                         const Equivalence& referenceEquivalence) {
    std::vector<Duplicate::Difference> pairs;
    // The shorter list sets the limit and keeps both indexes in range: with 3 tested and 2
    // reference copies, indexes 0 and 1 are paired, and the third tested copy appears only in
    // `duplicates`.
    const auto paired = std::min(testedEquivalence.duplicates.size(), referenceEquivalence.duplicates.size());
    for (std::size_t index = 0; index < paired; ++index) {
        auto pair = Duplicate::Difference::compare(testedEquivalence.duplicates[index], referenceEquivalence.duplicates[index]);
        // Only pairs that differ are kept; areIdentical relies on this when it takes an empty list
        // as agreement.
        if (!pair.areIdentical()) pairs.push_back(std::move(pair));
    }
    // The values follow the order of the fields. The last two calls swap their arguments: what
    // only the tested group has is a false positive, what only the reference has a false negative.
    return Difference{testedEquivalence,
                      referenceEquivalence,
                      testedEquivalence.duplicates,
                      std::move(pairs),
                      missingDifferences(testedEquivalence.differences, referenceEquivalence.differences),
                      missingDifferences(referenceEquivalence.differences, testedEquivalence.differences)};
}

Result<JSONObject> Equivalence::Difference::exportJSONObject(const TZURLResolver& resolver) const {
    // Lists the tested group's copies whether or not they differ from the reference.
    auto found = exportObjects(duplicates, resolver);
    if (!found) return found.error();
    JSONObject object;
    object.set("type", Value(testedEquivalence.equivalenceKind.oldType()));
    object.set("found duplicates", std::move(*found));
    // Empty lists leave their keys out, so a comparison without differences holds just the type
    // and the found copies.
    if (!falsePositiveDifferences.empty()) object.set("false-positive equivalence diffs", sortedIdentifiers(falsePositiveDifferences));
    if (!falseNegativeDifferences.empty()) object.set("false-negative equivalence diffs", sortedIdentifiers(falseNegativeDifferences));
    if (!duplicateDifferences.empty()) {
        auto pairs = exportObjects(duplicateDifferences, resolver);
        if (!pairs) return pairs.error();
        object.set("duplicates diffs", std::move(*pairs));
    }
    return object;
}

Result<JSONObject> Equivalence::Difference::exportJSONObject() const { return exportJSONObject(*TZURLResolver::shared()); }

}  // namespace quorin
