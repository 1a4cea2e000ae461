#pragma once
// NodesValidator: decides, from the scan rules, whether a node is ignored, how it counts in its
// folder and which paths inside it are still walked. The rule of a node is found by its
// extension (which the location hands out in the one case folding the preferences keep the
// extensions they ignore in), else by its exact abbreviated path, else by its name against the name
// patterns of each membership mode (see NamePattern), untouchable first, then transparent, then
// regular; a name match gives an ignored internal rule of that mode with no paths. Without a rule a node is ignored
// exactly when it is hidden, and counts as regular: hidden items are left out yet still counted as
// matchable in their folder, and a rule decides even for hidden items.
//
// One validator serves a whole scan. The exclusion rules are read from the scan rules on each call;
// the name expressions are compiled once, on first use, under a once-guard. Every operation may run
// on several threads at once (the scan rules must not be changed while the validator is in use:
// the factory replaces its rules object instead of changing it).

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/NodeLocation.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileModel/Sources/Preferences/NamePattern.h"
#include "FileServices/Sources/Matching/NodeValidationReport.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

class NodesValidator {
public:
    using NameExpressions = std::map<ContainerMembershipMode, NamePattern>;

    struct PreScanAnswer {
        bool canSkip = false;
        std::vector<std::string> pathsToEnumerate;  // abbreviated, as the rule stores them
    };

    NodesValidator(std::shared_ptr<const ExtendedScanRules> scanRules, std::shared_ptr<const TZURLResolver> resolver);
    virtual ~NodesValidator() = default;
    NodesValidator(const NodesValidator&) = delete;
    NodesValidator& operator=(const NodesValidator&) = delete;

    // One pattern list per mode whose identifier names a mode and whose patterns are not empty (and
    // compile); built on the first read and kept.
    const NameExpressions& nodeNameRegExpByMembershipMode() const;

    virtual NodeValidationReport buildValidationReport(const NodeLocation& location, const NodeAttributes& attributes) const;
    // The rule of a location; null when none applies.
    virtual ExclusionRulePtr exclusionRuleForNodeLocation(const NodeLocation& location) const;
    // The rule's flags, and its paths expanded to full paths (a path that does not expand is left out).
    virtual NodeValidationReport buildValidationReport(const ExclusionRule& rule) const;
    // Path rules only: a location may be skipped when its rule is both ignored and internal.
    virtual PreScanAnswer canSkipLocationOnPreScan(const NodeLocation& location) const;

    const ExtendedScanRules& scanRules() const { return *scanRules_; }

private:
    std::shared_ptr<const ExtendedScanRules> scanRules_;
    std::shared_ptr<const TZURLResolver> resolver_;
    mutable std::once_flag expressionsOnce_;
    mutable NameExpressions expressions_;
};

}  // namespace quorin
