#include "FileServices/Sources/Suggestions/SmartSelectionRuleCounter.h"

#include <utility>

namespace quorin {

namespace {

std::int64_t mandatoryLimit(const SmartSelectionRule& rule) {
    using Kind = SmartSelectionRule::Kind;
    switch (rule.kind()) {
        case Kind::sameUTIType:
        case Kind::nonFavorite:
        case Kind::nonLoved: return 0;
        default: return 1;
    }
}

}  // namespace

SmartSelectionRuleCounter::SmartSelectionRuleCounter(SmartSelectionRule rule, bool preferred)
    : rule(std::move(rule)),
      plausibleCounter{0, kPlausibleLimit},
      mandatoryCounter{0, mandatoryLimit(this->rule)},
      nodeTypesCounter(0),
      preferred(preferred) {}

}  // namespace quorin
