/*
 * Finds the exclusion rule of a node and turns it into a validation report. The lookup tries the
 * extension, then the path, then the name expressions, and the first hit ends it; only a node
 * without a rule is judged by its hidden attribute. The pre-scan check takes a shorter way that
 * consults the path rules alone. The name expressions are the only state changed after
 * construction, and they are filled once.
 */
#include "FileServices/Sources/Matching/NodesValidator.h"

namespace quorin {

namespace {

// A missing key and a stored null rule look alike to the callers, which treat both as no rule.
ExclusionRulePtr find(const ExtendedScanRules::ExclusionRules& rules, const std::string& key) {
    auto found = rules.find(key);
    return found == rules.end() ? nullptr : found->second;
}

}  // namespace

NodesValidator::NodesValidator(std::shared_ptr<const ExtendedScanRules> scanRules, std::shared_ptr<const TZURLResolver> resolver)
    : scanRules_(std::move(scanRules)), resolver_(std::move(resolver)) {}

const NodesValidator::NameExpressions& NodesValidator::nodeNameRegExpByMembershipMode() const {
    // Concurrent first callers wait here until the map is filled. Afterwards nothing changes it,
    // which is why the returned reference can be read without a lock.
    std::call_once(expressionsOnce_, [this] {
        for (const auto& [id, patterns] : scanRules_->nodeNameRegExpByMembershipMode()) {
            const auto mode = containerMembershipModeFromId(id);
            if (!mode) continue;
            // Untouchable names protect what they match: a pattern of theirs that cannot finish
            // on a name protects it all the same.
            const auto unfinished = *mode == ContainerMembershipMode::untouchable ? NamePattern::Unfinished::matches
                                                                                   : NamePattern::Unfinished::doesNotMatch;
            if (auto expression = NamePattern::make(patterns, "membership mode " + id, unfinished)) {
                expressions_.emplace(*mode, std::move(*expression));
            }
        }
    });
    return expressions_;
}

ExclusionRulePtr NodesValidator::exclusionRuleForNodeLocation(const NodeLocation& location) const {
    if (const auto& extension = location.pathExtension()) {
        // An extension rule wins even when the location has a path rule of its own.
        if (auto rule = find(scanRules_->exclusionRulesByPathExtension(), *extension)) return rule;
    }
    if (auto rule = find(scanRules_->exclusionRulesByPath(), location.abbreviatedPath())) return rule;
    const auto& expressions = nodeNameRegExpByMembershipMode();
    // The order matters when a name matches the expressions of several modes: the first mode in
    // checking order is taken.
    for (auto mode : modesInCheckingOrder()) {
        auto expression = expressions.find(mode);
        if (expression == expressions.end()) continue;
        if (expression->second.matches(location.relativeName())) {
            // A new rule object is made on each call, so rules from name matches must be compared
            // by content, not by pointer.
            return std::make_shared<const ExclusionRule>(true, mode, std::vector<std::string>());
        }
    }
    return nullptr;
}

NodeValidationReport NodesValidator::buildValidationReport(const ExclusionRule& rule) const {
    NodeValidationReport report{rule.isIgnored(), rule.membershipMode(), {}};
    for (const auto& path : rule.pathsToEnumerate()) {
        // The order of the rule's paths is kept; one that does not expand is dropped without
        // affecting the others.
        if (auto expanded = resolver_->expandedPathForPath(path)) report.pathsToEnumerate.push_back(std::move(*expanded));
    }
    return report;
}

NodeValidationReport NodesValidator::buildValidationReport(const NodeLocation& location, const NodeAttributes& attributes) const {
    if (auto rule = exclusionRuleForNodeLocation(location)) return buildValidationReport(*rule);
    return NodeValidationReport{attributes.isHidden(), ContainerMembershipMode::regular, {}};
}

NodesValidator::PreScanAnswer NodesValidator::canSkipLocationOnPreScan(const NodeLocation& location) const {
    auto rule = find(scanRules_->exclusionRulesByPath(), location.abbreviatedPath());
    // Without a path rule the answer is not to skip and has no paths, even if an extension or name
    // rule would ignore the node later.
    if (!rule) return {};
    // The paths are handed out even when the location may not be skipped, and unexpanded, unlike
    // those in a validation report.
    return {rule->isIgnored() && rule->isInternal(), rule->pathsToEnumerate()};
}

}  // namespace quorin
