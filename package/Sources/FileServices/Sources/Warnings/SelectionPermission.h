#pragma once
// Whether the results views let the user select a copy for removal.

#include <cstdint>
#include <optional>

namespace quorin {

enum class SelectionPermission : std::int64_t {
    allowed = 0,
    allowedWithWarning = 1,  // selectable, the warning is shown beside the copy
    denied = 2,
};

// None for any value other than 0, 1 and 2.
std::optional<SelectionPermission> selectionPermissionFromRawValue(std::int64_t rawValue);
constexpr std::int64_t rawValue(SelectionPermission permission) { return static_cast<std::int64_t>(permission); }

}  // namespace quorin
