#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"

#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "platform/undo/UndoManager.h"

namespace quorin {

const kv::PropertyTable& ScanResultsModel::table() {
    using M = ScanResultsModel;
    static const auto t = kv::PropertyTableBuilder<M>(&ProcessModel::table())
                              .computed<Groups>(kGroupsKey, [](const M& m) { return m.groups_; })
                              .computed<DuplicatesDetectionStat>(kStatKey, [](const M& m) { return m.stat_; })
                              .build();
    return t;
}

void ScanResultsModel::detach() {
    if (const auto context = managedObjectContext()) {
        if (auto* undoManager = context->undoManager()) undoManager->removeAllActions();
    }
    clearGroups();
}

void ScanResultsModel::clearGroups() {
    changeValuesForKeys({kGroupsKey, kStatKey}, [this] {
        groups_.clear();
        stat_ = DuplicatesDetectionStat();
    });
}

}  // namespace quorin
