/*
 * Maps each duplicate warning to its raw value check, its selection permission and its display
 * text. The text goes through keyOf, whose English sentence is the key for the string table
 * lookup, so rewording a sentence here also changes the key that translations must carry.
 */
#include "FileServices/Sources/Warnings/DuplicateWarning.h"

#include "FileServices/Sources/FileServicesModule.h"
#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

std::optional<DuplicateWarning> duplicateWarningFromRawValue(std::int64_t rawValue) {
    // The upper bound is the last enumerator's value and must grow with the enum; 5 gives
    // isNonWritable, 6 gives none.
    if (rawValue < 0 || rawValue > 5) return std::nullopt;
    return static_cast<DuplicateWarning>(rawValue);
}

// A newly added warning is denied unless it is named here.
SelectionPermission selectionPermission(DuplicateWarning warning) {
    return warning == DuplicateWarning::isLastUnselectedDuplicateOfEquivalence ? SelectionPermission::allowedWithWarning
                                                                                 : SelectionPermission::denied;
}

namespace {

const char* keyOf(DuplicateWarning warning) {
    switch (warning) {
        case DuplicateWarning::isLastUnselectedDuplicateOfEquivalence:
            return "Last non-selected duplicate of equivalence";
        case DuplicateWarning::isMemberOfNonDefaultITunesLibrary:
            return "Members of non-default iTunes library may not be cleaned without corruption of library";
        case DuplicateWarning::isMemberOfNonTestedITunesLibrary:
            return "We did not test this version of iTunes library yet. Cleanup denied to prevent data loss";
        case DuplicateWarning::isMemberOfNonTestedPhotosLibrary:
            return "We did not test this version of Photos library yet. Cleanup denied to prevent data loss";
        case DuplicateWarning::isNonAccessible:
            return "File is no longer accessible.";
        case DuplicateWarning::isNonWritable:
            return "The privileges of this item do not allow modification or removal. Please change item permissions in "
                   "Finder.";
    }
    // Reached only by a value that matches no enumerator, since every case above returns.
    assertUnreachable();
}

}  // namespace

std::string description(DuplicateWarning warning) { return FileServicesLocalizedString(keyOf(warning)); }

}  // namespace quorin
