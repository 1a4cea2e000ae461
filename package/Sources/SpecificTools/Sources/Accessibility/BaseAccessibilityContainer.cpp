/*
 * Joins the subclass's baseIdentifier() and a name; the qualifier reaches the free function this
 * member hides.
 */
#include "SpecificTools/Sources/Accessibility/BaseAccessibilityContainer.h"

#include "base/Sources/StringExtensions.h"

namespace quorin {

std::string BaseAccessibilityContainer::identifier(std::string_view name) const { return quorin::identifier(baseIdentifier(), name); }

}  // namespace quorin
