/*
 * Implements the access to one copy's factors, passing lookups and arrangements on to the
 * DuplicateFactors it owns.
 */
#include "FileServices/Sources/Differences/DuplicateDifferences.h"

namespace quorin {

DuplicateDifferences::DuplicateDifferences(DuplicateDifferenceFlags flags_, PathComponentPatterns patterns,
                                           DuplicateFactors factors)
    : flags(flags_), pathComponentPatterns(std::move(patterns)), factors_(std::move(factors)) {}

// Returns a copy of the factor, so changing the result does not change what is stored; use
// setFactor or setArrangementFactor for that.
std::optional<DuplicateFactor> DuplicateDifferences::factor(EquivalenceDifference difference) const {
    const auto found = factors_.find(difference);
    if (found == factors_.end()) return std::nullopt;
    return (*found).second;
}

void DuplicateDifferences::setFactor(EquivalenceDifference difference, std::optional<DuplicateFactor> factor) {
    if (!factor) {
        factors_.erase(difference);
        return;
    }
    factors_.insert_or_assign(difference, std::move(*factor));
}

ArrangementFactor DuplicateDifferences::arrangementFactor(EquivalenceDifference difference) const {
    return factors_.arrangementFactor(difference);
}

void DuplicateDifferences::setArrangementFactor(EquivalenceDifference difference, ArrangementFactor arrangement) {
    factors_.setArrangementFactor(difference, arrangement);
}

// Gives none in two ordinary cases: the copy has no hard-link factor, or the factor carries a
// resource identifier but no group number. Having a factor is therefore not proof of being in a
// group.
std::optional<std::int64_t> DuplicateDifferences::hardlinkedGroupID() const {
    const auto found = factor(EquivalenceDifference::hardLinkedGroup);
    const auto* group = found ? found->payload<DuplicateFactor::HardLinkedGroup>() : nullptr;
    return group ? group->groupID : std::nullopt;
}

}  // namespace quorin
