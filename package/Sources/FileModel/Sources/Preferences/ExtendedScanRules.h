#pragma once
// The scan rules a scan receives: the scan rules plus the user's ignore list as exclusion rules,
// keyed by lower-case path extension (without the dot) and by abbreviated path. A settings storage
// archived as "QNExtendedScanRules": the scan-rules keys plus "exclusionRulesByPathExtension" and
// "exclusionRulesByPath", each a dictionary of "QNExclusionRule" objects. In JSON each map is an
// object of the rules' JSON objects. It has no default rules of its own (ScanRules::defaultRules()).

#include <map>
#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/ExclusionRule.h"
#include "FileModel/Sources/Preferences/ScanRules.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

class ExtendedScanRules : public StorageClass<ExtendedScanRules, ScanRules> {
public:
    static constexpr const char* kArchiveClassName = "QNExtendedScanRules";
    using ExclusionRules = std::map<std::string, ExclusionRulePtr>;

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();

    const ExclusionRules& exclusionRulesByPathExtension() const { return exclusionRulesByPathExtension_; }
    void setExclusionRulesByPathExtension(ExclusionRules v) {
        assign("exclusionRulesByPathExtension", exclusionRulesByPathExtension_, std::move(v));
    }
    const ExclusionRules& exclusionRulesByPath() const { return exclusionRulesByPath_; }
    void setExclusionRulesByPath(ExclusionRules v) { assign("exclusionRulesByPath", exclusionRulesByPath_, std::move(v)); }

    struct IgnoredAndWhitelistedPaths {
        std::vector<std::string> ignored;      // full paths of the excluded locations
        std::vector<std::string> whitelisted;  // full paths still enumerated inside them
    };
    // The path rules that exclude something (ignored, or not regular), expanded to full paths in
    // key order; a rule whose key does not expand gives neither its key nor its paths.
    IgnoredAndWhitelistedPaths ignoredAndWhitelistedPaths(const TZURLResolver& resolver) const;

private:
    ExclusionRules exclusionRulesByPathExtension_;
    ExclusionRules exclusionRulesByPath_;
};

}  // namespace quorin
