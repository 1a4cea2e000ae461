#pragma once
// Which groups belong to a result category. A group is looked at through three facts, each read
// only when the criterion needs it: whether its kind is a similar kind, its node type (none when
// unknown) and whether it has an original copy that is a folder.
//
// - `emptyExact` and `emptySimilar` admit every group, `empty` none;
// - the exact categories admit no similar group, the similar ones no exact group;
// - a criterion with node types admits a group of one of them or of unknown type;
// - `folders` needs an original that is a folder; `other` admits a group without an original or
//   whose original is not a folder.

#include <functional>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "FileModel/Sources/Node/NodeType.h"

namespace quorin {

class QNEquivalence;
struct ResultGroupFacts;

// The node types a criterion admits; none for a criterion without a node-type test.
const std::optional<std::vector<NodeType>>& admittedNodeTypes(FilteringCriterion criterion);

// The facts of one group, asked lazily.
struct GroupMembershipFacts {
    std::function<bool()> isSimilar;
    std::function<std::optional<NodeType>()> nodeType;
    // None without an original copy.
    std::function<std::optional<bool>()> originalIsFolder;
};

// The facts of one stored group (its kind, `typeOf`, the folder test of its original), each read
// at most once however many criteria are asked about the group.
class StoredGroupMembershipFacts {
public:
    explicit StoredGroupMembershipFacts(QNEquivalence& group) : group_(group) {}
    bool isSimilar() const;
    std::optional<NodeType> nodeType() const;
    std::optional<bool> originalIsFolder() const;

private:
    QNEquivalence& group_;
    mutable std::optional<bool> isSimilar_;
    mutable std::optional<std::optional<NodeType>> nodeType_;
    mutable std::optional<std::optional<bool>> originalIsFolder_;
};

bool filteringCriterionMatches(FilteringCriterion criterion, const GroupMembershipFacts& facts);
bool filteringCriterionMatches(FilteringCriterion criterion, const StoredGroupMembershipFacts& facts);
// The same over a stored group, for one criterion.
bool filteringCriterionMatches(FilteringCriterion criterion, QNEquivalence& group);
// The same over the facts already read of a group.
bool filteringCriterionMatches(FilteringCriterion criterion, const ResultGroupFacts& facts);

}  // namespace quorin
