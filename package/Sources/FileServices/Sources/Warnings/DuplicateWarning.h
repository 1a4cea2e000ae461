#pragma once
// Why a copy should not, or only with care, be selected for removal. Each warning implies a
// selection permission: only the last unselected copy of a group stays selectable (with the
// warning shown); every other warning denies selection. A copy without a warning is `allowed`.
//
// Raw values 0 to 5 in declaration order. The description is the warning's English text used as a
// key into the file services' string table; a missing translation gives the English text.

#include <cstdint>
#include <optional>
#include <string>

#include "FileServices/Sources/Warnings/SelectionPermission.h"

namespace quorin {

enum class DuplicateWarning : std::int64_t {
    isLastUnselectedDuplicateOfEquivalence = 0,
    isMemberOfNonDefaultITunesLibrary = 1,
    isMemberOfNonTestedITunesLibrary = 2,
    isMemberOfNonTestedPhotosLibrary = 3,
    isNonAccessible = 4,
    isNonWritable = 5,
};

// None for any value outside 0…5.
std::optional<DuplicateWarning> duplicateWarningFromRawValue(std::int64_t rawValue);
constexpr std::int64_t rawValue(DuplicateWarning warning) { return static_cast<std::int64_t>(warning); }

SelectionPermission selectionPermission(DuplicateWarning warning);
// The localised text shown beside the copy.
std::string description(DuplicateWarning warning);

}  // namespace quorin
