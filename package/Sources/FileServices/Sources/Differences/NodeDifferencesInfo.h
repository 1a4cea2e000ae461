#pragma once
// One copy of a group as the differences detection sees it: its identifier, its node's facts, the
// group's kind, the copy it was replaced with by a hard link in a cleaning (if any), and its
// differences, made at creation from the node's fetched factors with empty flags and no patterns
// and then filled by the detection. Identity matters: the detection tells copies apart by object.

#include <cstdint>
#include <memory>
#include <optional>

#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/Sources/Differences/DuplicateNodeFacts.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"

namespace quorin {

class NodeDifferencesInfo {
public:
    NodeDifferencesInfo(std::int64_t identifier, std::shared_ptr<const DuplicateNodeFacts> node,
                        EquivalenceKind equivalenceKind, std::optional<std::int64_t> substitutionIdentifier);
    NodeDifferencesInfo(const NodeDifferencesInfo&) = delete;
    NodeDifferencesInfo& operator=(const NodeDifferencesInfo&) = delete;

    std::int64_t identifier() const { return identifier_; }
    const DuplicateNodeFacts& node() const { return *node_; }
    EquivalenceKind equivalenceKind() const { return equivalenceKind_; }
    const std::optional<std::int64_t>& substitutionIdentifier() const { return substitutionIdentifier_; }

    DuplicateDifferences differences;

private:
    std::int64_t identifier_;
    std::shared_ptr<const DuplicateNodeFacts> node_;
    EquivalenceKind equivalenceKind_;
    std::optional<std::int64_t> substitutionIdentifier_;
};

using NodeDifferencesInfoPtr = std::shared_ptr<NodeDifferencesInfo>;

}  // namespace quorin
