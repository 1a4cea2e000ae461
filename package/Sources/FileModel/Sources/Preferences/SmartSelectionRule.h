#pragma once
// A preference for which copies of a group to select for removal: files of one type, images
// edited by one application, the smaller or larger images, the older or newer files, and so on.
// Fifteen rules, the first three carrying a text (a type identifier or an application name).
//
// JSON object: {"identifier": <identifier>} plus "UTIType" for sameUTIType and "name" for
// sameSoftware and nonSoftwareAndOriginal. An unknown identifier fails the import with importFailed
// "Invalid identifier <identifier>".

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Tools/Sources/JSON.h"

namespace quorin {

class SmartSelectionRuleInfo;

class SmartSelectionRule {
public:
    // In declaration order.
    enum class Kind {
        sameUTIType,
        sameSoftware,
        nonSoftwareAndOriginal,
        nonBiggestImageDimension,
        nonSmallestImageDimension,
        nonHighestRating,
        nonNewestModificationDate,
        nonOldestModificationDate,
        nonBiggestExactSize,
        nonSmallestExactSize,
        nonLowestBitRate,
        nonHighestBitRate,
        nonFavorite,
        nonLoved,
        nonLatestAppVersion,
    };
    static constexpr std::string_view jsonTypeName = "SmartSelectionRule";

    static SmartSelectionRule sameUTIType(std::string typeIdentifier) { return {Kind::sameUTIType, std::move(typeIdentifier)}; }
    static SmartSelectionRule sameSoftware(std::string name) { return {Kind::sameSoftware, std::move(name)}; }
    static SmartSelectionRule nonSoftwareAndOriginal(std::string name) { return {Kind::nonSoftwareAndOriginal, std::move(name)}; }
    // A rule of any kind without text (the three text-carrying kinds then carry "").
    static SmartSelectionRule simple(Kind kind);

    Kind kind() const { return kind_; }
    // The type identifier or application name of the text-carrying rules, else "".
    const std::string& text() const { return text_; }
    static bool carriesText(Kind kind) { return kind <= Kind::nonSoftwareAndOriginal; }

    // "SameUTIType" … "NonLatestAppVersion": names the kind, never the text.
    std::string_view identifier() const;
    std::string analyticsIdentifier() const;
    // The localised rule text ("Select all %@ files" with the type's description, …).
    std::string description() const;
    // The localised question that proposes the rule; none for nonSoftwareAndOriginal, which is
    // never proposed.
    std::optional<std::string> suggestionQuestion() const;

    // The ten text-free rules offered to the user, the two modification-date rules first.
    static const std::vector<SmartSelectionRule>& simpleRules();
    // The rules this one contradicts (the four pairs: dates, dimensions, sizes, bit rates).
    const std::vector<SmartSelectionRule>& oppositeRules() const;
    // True only for the two modification-date rules.
    bool supportsExactEquivalences() const;
    bool supportsSimilarEquivalences() const { return !supportsExactEquivalences(); }

    // False when the list holds this rule (enabled or not) or an enabled opposite rule.
    bool canSuggest(const std::vector<std::shared_ptr<SmartSelectionRuleInfo>>& otherRuleInfos) const;

    Result<JSONObject> exportJSONObject() const;
    static Result<SmartSelectionRule> importJSONObject(const JSONObject& object);

    friend bool operator==(const SmartSelectionRule&, const SmartSelectionRule&) = default;
    std::size_t hash() const;

private:
    SmartSelectionRule(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::SmartSelectionRule> {
    std::size_t operator()(const quorin::SmartSelectionRule& rule) const noexcept { return rule.hash(); }
};
