/*
 * Answers which exclusion rule applies to an item, from copies of the rule maps and from name
 * patterns prepared in the constructor, so later changes to the scan rules do not reach an
 * existing matcher.
 */
#include "FileModel/Sources/Preferences/ExclusionRuleMatcher.h"

#include "platform/types/TypeRegistry.h"

namespace quorin {

namespace {

// A null result means no rule, so a key stored with a null rule acts as if it were absent.
ExclusionRulePtr find(const ExtendedScanRules::ExclusionRules& rules, std::string_view key) {
    auto found = rules.find(std::string(key));
    return found == rules.end() ? nullptr : found->second;
}

}  // namespace

ExclusionRuleMatcher::ExclusionRuleMatcher(const ExtendedScanRules& rules)
    : byPathExtension_(rules.exclusionRulesByPathExtension()), byPath_(rules.exclusionRulesByPath()) {
    const auto& patterns = rules.nodeNameRegExpByMembershipMode();
    for (auto mode : modesInCheckingOrder()) {
        const auto id = std::string(containerMembershipModeId(mode));
        auto listed = patterns.find(id);
        if (listed == patterns.end()) continue;
        // A pattern that cannot be made is left out, and the other modes still work.
        if (auto pattern = NamePattern::make(listed->second, "membership mode " + id)) {
            patternsInCheckingOrder_.emplace_back(mode, std::move(*pattern));
        }
    }
}

// The first rule found wins even if it is not an ignoring one, so such a rule for an extension
// keeps path rules and name patterns from being tried. An extension "JPG" is looked up as "jpg",
// so keys with capitals never match.
ExclusionRulePtr ExclusionRuleMatcher::ruleForItem(std::string_view name, std::string_view pathExtension,
                                                   std::string_view abbreviatedPath) const {
    if (!pathExtension.empty()) {
        if (auto rule = find(byPathExtension_, types::asciiLowercased(pathExtension))) return rule;
    }
    if (auto rule = find(byPath_, abbreviatedPath)) return rule;
    for (const auto& [mode, pattern] : patternsInCheckingOrder_) {
        if (pattern.hasNonEmptyMatch(name)) return std::make_shared<const ExclusionRule>(true, mode, std::vector<std::string>());
    }
    return nullptr;
}

ExclusionRulePtr ExclusionRuleMatcher::ruleForLocation(std::string_view abbreviatedPath) const {
    return find(byPath_, abbreviatedPath);
}

}  // namespace quorin
