#pragma once
// The comparison of a tested group with a reference group: copies paired by position, a verdict on
// each pair's selection flags and scan locations, and the differences one group has and the other
// lacks. Groups built from a scan or imported have their copies sorted, so two groups of the same
// files pair file with file. Kinds are not compared.

#include <optional>
#include <string_view>
#include <vector>

#include "ScanningService/Sources/Export/EquivalenceExport.h"

namespace quorin {

// False for dateOfAccess, dateOfCreation, path and size: they differ between copies in every test run.
bool mattersForTest(EquivalenceDifference difference);

struct Equivalence::Duplicate::Difference {
    enum class AutoselectionComparisonResult { OK, FalsePositive, FalseNegative, Undefined };
    static std::string_view rawValue(AutoselectionComparisonResult result);
    static std::optional<AutoselectionComparisonResult> fromRawValue(std::string_view rawValue);
    static AutoselectionComparisonResult fromDuplicates(const Duplicate& testedDuplicate, const Duplicate& referenceDuplicate);

    Duplicate testedDuplicate;
    Duplicate referenceDuplicate;
    AutoselectionComparisonResult autoselectionComparisonResult;
    bool isScanLocationsEqual = false;

    static Difference compare(const Duplicate& testedDuplicate, const Duplicate& referenceDuplicate);
    bool areIdentical() const {
        return isScanLocationsEqual && autoselectionComparisonResult == AutoselectionComparisonResult::OK;
    }
    static constexpr bool canImportJSON = false;
    Result<JSONObject> exportJSONObject(const TZURLResolver& resolver) const;
    Result<JSONObject> exportJSONObject() const;
};

struct Equivalence::Difference {
    Equivalence testedEquivalence;
    Equivalence referenceEquivalence;
    std::vector<Duplicate> duplicates;
    std::vector<Duplicate::Difference> duplicateDifferences;
    std::vector<EquivalenceDifference> falsePositiveDifferences;
    std::vector<EquivalenceDifference> falseNegativeDifferences;

    static Difference compare(const Equivalence& testedEquivalence, const Equivalence& referenceEquivalence);
    bool areIdentical() const {
        return duplicateDifferences.empty() && falsePositiveDifferences.empty() && falseNegativeDifferences.empty();
    }
    static constexpr bool canImportJSON = false;
    Result<JSONObject> exportJSONObject(const TZURLResolver& resolver) const;
    Result<JSONObject> exportJSONObject() const;
};

}  // namespace quorin
