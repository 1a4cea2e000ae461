#pragma once
// What the auto-selector knows about one copy of a group: four facts fixed at creation, and the
// copy's mode and directory bonus, which the auto-selector fills in while it decides. One object
// per copy; the differences object is shared with its owner (the stored copy, or the detection's
// record), so the marks the auto-selector sets on it are seen by every holder.

#include <cstdint>
#include <memory>

#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/Sources/Differences/DuplicateNodeFacts.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"

namespace quorin {

// How the auto-selector treats a copy.
enum class AutoselectionMode : std::uint8_t {
    alwaysSelect = 0,     // lies under an always-select location; may be selected
    regular = 1,          // may be selected
    lastOrderSelect = 2,  // lies in a cloud service or an application folder; never selected automatically
    neverSelect = 3,      // must not be selected automatically
};

class NodeAutoselectionInfo {
public:
    // Mode regular, no directory bonus. Both pointers must be set.
    NodeAutoselectionInfo(std::int64_t identifier, std::shared_ptr<const DuplicateNodeFacts> node,
                          EquivalenceKind equivalenceKind, std::shared_ptr<DuplicateDifferences> differences);
    NodeAutoselectionInfo(const NodeAutoselectionInfo&) = delete;
    NodeAutoselectionInfo& operator=(const NodeAutoselectionInfo&) = delete;

    // The copy's identifier in its group, as selection configurations name it.
    std::int64_t identifier() const { return identifier_; }
    const DuplicateNodeFacts& node() const { return *node_; }
    EquivalenceKind equivalenceKind() const { return equivalenceKind_; }
    DuplicateDifferences& differences() const { return *differences_; }
    const std::shared_ptr<DuplicateDifferences>& sharedDifferences() const { return differences_; }

    AutoselectionMode mode = AutoselectionMode::regular;
    double sumOfBonusesForBeingInDirectory = 0.0;

private:
    std::int64_t identifier_;
    std::shared_ptr<const DuplicateNodeFacts> node_;
    EquivalenceKind equivalenceKind_;
    std::shared_ptr<DuplicateDifferences> differences_;
};

using NodeAutoselectionInfoPtr = std::shared_ptr<NodeAutoselectionInfo>;

}  // namespace quorin
