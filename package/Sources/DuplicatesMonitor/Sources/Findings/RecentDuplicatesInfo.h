#pragma once
// The summary of the monitor's current findings, for the menu-bar item, the notification popovers
// and the recently-found section: a snapshot the store replaces whole whenever its findings
// change, never changed itself, so a reader may keep it on any thread.
//
// kv (read-only): "latest", "new", "newCount", "newSize", "newIDs", "notViewedCount",
// "totalCount", "totalSize". Key paths through the store's "recentDuplicatesInfo" reach them.

#include <cstdint>
#include <memory>
#include <vector>

#include "DuplicatesMonitor/Sources/Findings/RecentDuplicate.h"
#include "platform/kv/Object.h"
#include "platform/objectstore/ObjectID.h"

namespace quorin {

class RecentDuplicatesInfo final : public kv::Object {
public:
    static constexpr const char* kLatestKey = "latest";
    static constexpr const char* kNewKey = "new";
    static constexpr const char* kNewCountKey = "newCount";
    static constexpr const char* kNewSizeKey = "newSize";
    static constexpr const char* kNewIDsKey = "newIDs";
    static constexpr const char* kNotViewedCountKey = "notViewedCount";
    static constexpr const char* kTotalCountKey = "totalCount";
    static constexpr const char* kTotalSizeKey = "totalSize";
    static constexpr std::size_t kLatestLimit = 3;

    // `newCount` is the number of entries of `newDuplicates`; `latest` keeps at most kLatestLimit.
    RecentDuplicatesInfo(std::vector<RecentDuplicatePtr> latest, std::vector<RecentDuplicatePtr> newDuplicates, std::int64_t newSize,
                         std::vector<objectstore::ObjectID> newIDs, std::int64_t notViewedCount, std::int64_t totalCount,
                         std::int64_t totalSize);
    // No findings: empty lists, every count and size 0.
    static std::shared_ptr<RecentDuplicatesInfo> empty();

    // The newest findings, newest first.
    const std::vector<RecentDuplicatePtr>& latest() const { return latest_; }
    // The findings not yet announced, newest first.
    const std::vector<RecentDuplicatePtr>& newDuplicates() const { return new_; }
    std::int64_t newCount() const { return static_cast<std::int64_t>(new_.size()); }
    // In bytes, of the entries of newDuplicates().
    std::int64_t newSize() const { return newSize_; }
    // The findings the user has not viewed yet.
    const std::vector<objectstore::ObjectID>& newIDs() const { return newIDs_; }
    std::int64_t notViewedCount() const { return notViewedCount_; }
    // The current (active) findings.
    std::int64_t totalCount() const { return totalCount_; }
    // The cached total size in bytes of the current findings.
    std::int64_t totalSize() const { return totalSize_; }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    const std::vector<RecentDuplicatePtr> latest_;
    const std::vector<RecentDuplicatePtr> new_;
    const std::int64_t newSize_;
    const std::vector<objectstore::ObjectID> newIDs_;
    const std::int64_t notViewedCount_;
    const std::int64_t totalCount_;
    const std::int64_t totalSize_;
};

using RecentDuplicatesInfoPtr = std::shared_ptr<RecentDuplicatesInfo>;

}  // namespace quorin
