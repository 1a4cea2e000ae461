#pragma once
// One changed candidate group as the monitor's scan hands it to the monitor store: the members
// that passed the scan's filter, in the group's order, with the group's kind and criterion, all
// fixed when it is made. The callers drop a group left with fewer than two members.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"

namespace quorin {

class DuplicatesMonitorEquivalenceCandidateInfo final : public EquivalenceCandidateInfo {
public:
    using DuplicateInfoPtr = std::shared_ptr<const DuplicateCandidateInfo>;
    using AllowedDuplicates = std::function<bool(const DuplicateCandidateInfo&)>;

    // The candidate's members for which `allowedDuplicates` answers true (all without one).
    DuplicatesMonitorEquivalenceCandidateInfo(const EquivalenceCandidateInfo& candidate, const AllowedDuplicates& allowedDuplicates);

    std::vector<DuplicateInfoPtr> duplicateInfos() const override { return duplicateInfos_; }
    std::size_t duplicatesCount() const override { return duplicateInfos_.size(); }
    EquivalenceKind equivalenceKind() const override { return equivalenceKind_; }
    std::optional<MatchCriterion> matchCriterion() const override { return matchCriterion_; }

private:
    std::vector<DuplicateInfoPtr> duplicateInfos_;
    EquivalenceKind equivalenceKind_;
    std::optional<MatchCriterion> matchCriterion_;
};

}  // namespace quorin
