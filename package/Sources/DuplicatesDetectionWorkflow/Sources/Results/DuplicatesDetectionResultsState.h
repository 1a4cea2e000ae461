#pragma once
// The per-results counters saved with the session state: the identifier the next activity-log
// item of this results store gets. A value missing from an archive or a JSON object reads 0.

#include <cstdint>
#include <memory>

#include "Tools/Sources/StorageClass.h"

namespace quorin {

class DuplicatesDetectionResultsState final : public StorageClass<DuplicatesDetectionResultsState> {
public:
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.DuplicatesDetectionResultsState";
    static constexpr const char* kActivityLogIdentifierAutoincrementKey = "activityLogIdentifierAutoincrement";

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();

    std::int64_t activityLogIdentifierAutoincrement() const { return activityLogIdentifierAutoincrement_; }
    void setActivityLogIdentifierAutoincrement(std::int64_t value) {
        assign(kActivityLogIdentifierAutoincrementKey, activityLogIdentifierAutoincrement_, value);
    }

private:
    std::int64_t activityLogIdentifierAutoincrement_ = 0;
};

using DuplicatesDetectionResultsStatePtr = std::shared_ptr<DuplicatesDetectionResultsState>;

}  // namespace quorin
