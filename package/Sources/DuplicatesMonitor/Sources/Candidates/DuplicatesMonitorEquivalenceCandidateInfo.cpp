/*
 * Takes a filtered snapshot of a candidate group, so later changes to the group's membership do
 * not alter it.
 */
#include "DuplicatesMonitor/Sources/Candidates/DuplicatesMonitorEquivalenceCandidateInfo.h"

namespace quorin {

DuplicatesMonitorEquivalenceCandidateInfo::DuplicatesMonitorEquivalenceCandidateInfo(const EquivalenceCandidateInfo& candidate,
                                                                                     const AllowedDuplicates& allowedDuplicates)
    : equivalenceKind_(candidate.equivalenceKind()), matchCriterion_(candidate.matchCriterion()) {
    // Null members are dropped before the filter sees them, since it takes a reference.
    for (auto& member : candidate.duplicateInfos()) {
        if (member && (!allowedDuplicates || allowedDuplicates(*member))) duplicateInfos_.push_back(std::move(member));
    }
}

}  // namespace quorin
