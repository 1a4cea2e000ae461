#include "FileServices/Sources/Differences/SelectedDifference.h"

namespace quorin {

namespace {
constexpr const char* kRawSelectedDifferenceKey = "rawSelectedDifference";
}  // namespace

std::optional<EquivalenceDifference> selectedDifference(const objectstore::ManagedObject& equivalence) {
    return EquivalenceDifference::fromIdentifier(equivalence.get<std::string>(kRawSelectedDifferenceKey).value_or(""));
}

void setSelectedDifference(objectstore::ManagedObject& equivalence, std::optional<EquivalenceDifference> difference) {
    if (!difference) return;
    equivalence.setValue(kRawSelectedDifferenceKey, difference->identifier());
}

}  // namespace quorin
