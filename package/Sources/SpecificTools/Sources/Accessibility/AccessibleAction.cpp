/*
 * Joins the stored identifier with a fixed suffix through quorin::identifier, qualified because
 * the member identifier() hides the free function.
 */
#include "SpecificTools/Sources/Accessibility/AccessibleAction.h"

#include "base/Sources/StringExtensions.h"

namespace quorin {

std::string AccessibleAction::buttonIdentifier() const { return quorin::identifier(identifier_, "button"); }

std::string AccessibleAction::menuItemIdentifier() const { return quorin::identifier(identifier_, "menu-item"); }

}  // namespace quorin
