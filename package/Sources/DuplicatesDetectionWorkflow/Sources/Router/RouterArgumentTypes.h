#pragma once
// The types the detection router passes through to its listeners and asks its validator about.
// Types that belong to the presentation side are only named here: the router hands them on and
// never reads them.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CleaningService/Sources/Model/CleaningResult.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesMonitorReviewSpec.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/ScanLocationInput.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "FileModel/Sources/Preferences/SmartSelectionRule.h"
#include "FileModel/Sources/Selection/SelectionStrategy.h"
#include "FileServices/Sources/Suggestions/SmartSelectionRuleCounter.h"
#include "Tools/Sources/RouterActionSender.h"
#include "Tools/Sources/RouterValidationResult.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class BaseDuplicatesDetectionScreen;
class QNEquivalence;
class QNScanLocationViewModel;
class DuplicateViewModel;

// The user's answer to a smart-selection rule suggestion.
enum class SmartSelectionRuleSuggestionResolution : int { accept = 0, decline = 1, ignore = 2 };

using RouterCallback = std::function<void()>;
using ScanLocationViewModels = std::vector<std::shared_ptr<QNScanLocationViewModel>>;
using DuplicateViewModels = std::vector<std::shared_ptr<DuplicateViewModel>>;
using SmartSelectionRuleCounters = std::vector<SmartSelectionRuleCounter>;
using SelectionStrategies = std::set<SelectionStrategy>;

}  // namespace quorin
