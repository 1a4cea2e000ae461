/*
 * Converts a stored number to a selection permission, checking the range before the cast.
 */
#include "FileServices/Sources/Warnings/SelectionPermission.h"

namespace quorin {

std::optional<SelectionPermission> selectionPermissionFromRawValue(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<SelectionPermission>(rawValue);
}

}  // namespace quorin
