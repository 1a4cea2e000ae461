#pragma once
// The groups found in the session shown and their statistic. Detaching forgets the undo actions
// of the results' context (they act on objects the model no longer shows) and empties the groups.
//
// Key-value keys: "groups", "stat" (inherited ones as ProcessModel).

#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"

namespace quorin {

class QNEquivalence;

class ScanResultsModel : public ProcessModel {
public:
    using Groups = std::vector<std::shared_ptr<QNEquivalence>>;
    static constexpr const char* kGroupsKey = "groups";
    static constexpr const char* kStatKey = "stat";

    using ProcessModel::ProcessModel;

    const Groups& groups() const { return groups_; }
    const DuplicatesDetectionStat& stat() const { return stat_; }

    void detach() override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    // No groups, and the statistic of no groups, as one change.
    void clearGroups();

    Groups groups_;
    DuplicatesDetectionStat stat_;
};

}  // namespace quorin
