/*
 * Converts between an equivalence's stored identifier text and EquivalenceDifference; a write
 * given no difference returns before it touches the object.
 */
#include "FileServices/Sources/Differences/SelectedDifference.h"

namespace quorin {

std::optional<EquivalenceDifference> selectedDifference(const QNEquivalence& equivalence) {
    return EquivalenceDifference::fromIdentifier(equivalence.rawSelectedDifference());
}

void setSelectedDifference(QNEquivalence& equivalence, std::optional<EquivalenceDifference> difference) {
    if (!difference) return;
    equivalence.setRawSelectedDifference(difference->identifier());
}

}  // namespace quorin
