#pragma once
// Registers the archived classes of the rule sets: the storages themselves and the objects they
// hold in archives ("QNExclusionRule", "SmartSelectionRuleInfo").

#include "platform/archive/ClassRegistry.h"

namespace quorin {

void registerRulesArchiveClasses(archive::ClassRegistry& registry);

}  // namespace quorin
