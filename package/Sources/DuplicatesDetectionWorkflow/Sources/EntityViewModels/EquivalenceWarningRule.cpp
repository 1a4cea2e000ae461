/*
 * Reduces one copy's flags and its group's facts to at most one warning through a chain of early
 * returns, so a copy with several problems shows the one tested first.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceWarningRule.h"

namespace quorin {

std::optional<DuplicateWarning> equivalenceMemberWarning(DuplicateDifferenceFlags flags, bool selected,
                                                         const EquivalenceWarningFacts& facts) {
    using F = DuplicateDifferenceFlags;
    if (!flags.contains(F::accessible)) return DuplicateWarning::isNonAccessible;
    if (!flags.contains(F::writable)) return DuplicateWarning::isNonWritable;
    if (!facts.allowInvalidMediaLibraries) {
        if (flags.contains(F::memberOfNonTestedMediaLibrary)) {
            // With both library flags set the Music warning wins; the Photos one needs the Photos
            // flag alone.
            if (!flags.contains(F::memberOfITunesLibrary) && flags.contains(F::memberOfPhotosLibrary)) {
                return DuplicateWarning::isMemberOfNonTestedPhotosLibrary;
            }
            return DuplicateWarning::isMemberOfNonTestedITunesLibrary;
        }
        if (flags.contains(F::memberOfNonDefaultITunesLibrary)) return DuplicateWarning::isMemberOfNonDefaultITunesLibrary;
    }
    // The fact is the group's, so `selected` keeps the warning off copies already chosen.
    if (facts.lastOneLeft && !selected) return DuplicateWarning::isLastUnselectedDuplicateOfEquivalence;
    return std::nullopt;
}

}  // namespace quorin
