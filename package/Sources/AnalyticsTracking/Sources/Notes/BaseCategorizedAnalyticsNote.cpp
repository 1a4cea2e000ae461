/*
 * Adds the category to the base note's filter check and description; the filter needs an exact
 * match, and an unset one accepts any category.
 */
#include "AnalyticsTracking/Sources/Notes/BaseCategorizedAnalyticsNote.h"

#include "AnalyticsTracking/Sources/Tracker/ConfigInfo.h"

namespace quorin {

bool BaseCategorizedAnalyticsNote::matches(const ConfigInfo& info) const {
    if (!passesBaseFilters(info)) return false;
    return !info.category || *info.category == category_;
}

std::string BaseCategorizedAnalyticsNote::description() const {
    return BaseAnalyticsNote::description() + " category: " + category_;
}

}  // namespace quorin
