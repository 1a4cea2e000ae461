#pragma once
// Finds the exclusion rule of an item as the matching engine asks for it: by the item's lower-case
// path extension, else by its abbreviated path, else by its name against the name patterns of the
// membership modes, tried untouchable first and regular last. A name match gives a new ignored,
// internal rule of that mode. The patterns are compiled once, when the matcher is made.
//
// Immutable once made; may be used from several threads at once.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileModel/Sources/Preferences/NamePattern.h"

namespace quorin {

class ExclusionRuleMatcher {
public:
    explicit ExclusionRuleMatcher(const ExtendedScanRules& rules);

    // `pathExtension` as the item has it (any case, without the dot; empty when it has none).
    ExclusionRulePtr ruleForItem(std::string_view name, std::string_view pathExtension,
                                 std::string_view abbreviatedPath) const;
    // The rule of a scan location: its path rule only.
    ExclusionRulePtr ruleForLocation(std::string_view abbreviatedPath) const;

private:
    ExtendedScanRules::ExclusionRules byPathExtension_;
    ExtendedScanRules::ExclusionRules byPath_;
    std::vector<std::pair<ContainerMembershipMode, NamePattern>> patternsInCheckingOrder_;
};

}  // namespace quorin
