/*
 * Fills one class registry for the archived rule sets. The five rule storages register themselves
 * through their own static functions, while the exclusion rule and the smart selection info are
 * added here directly, under the archive class name each declares.
 */
#include "FileModel/Sources/Preferences/RulesArchiveClasses.h"

#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileModel/Sources/Preferences/ExclusionRule.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"

namespace quorin {

void registerRulesArchiveClasses(archive::ClassRegistry& registry) {
    ScanRules::registerArchiveClass(registry);
    ExtendedScanRules::registerArchiveClass(registry);
    CleaningRules::registerArchiveClass(registry);
    AutoselectionRules::registerArchiveClass(registry);
    ExtendedAutoselectionRules::registerArchiveClass(registry);
    registry.add<ExclusionRule>(ExclusionRule::kArchiveClassName);
    registry.add<SmartSelectionRuleInfo>(SmartSelectionRuleInfo::kArchiveClassName);
}

}  // namespace quorin
