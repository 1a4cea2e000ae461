#pragma once
// The duplicates monitor's one state record: the locations it watches, the folders its watcher
// listens to, the groups and recent copies it found, and its size figures. Stored under the entity
// "DuplicateMonitorState" of the file model.
//
// Stored lists that are absent or do not decode read as empty; list elements of another class are
// left out.

#include <cstdint>
#include <memory>
#include <vector>

#include "FileModel/Sources/Monitor/MonitoredLocationInfo.h"
#include "base/Sources/FileUrl.h"
#include "platform/error/Result.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNEquivalence;
class QNRecentDuplicate;

class QNDuplicateMonitorState : public objectstore::ManagedObject {
public:
    static constexpr const char* className = "QNDuplicateMonitorState";
    static constexpr const char* kRecentDuplicatesKey = "recentDuplicates";
    static constexpr const char* kEquivalencesKey = "equivalences";
    static constexpr const char* kMonitoredLocationsKey = "monitoredLocations";
    static constexpr const char* kHadScanLocationsKey = "hadScanLocations";
    static constexpr const char* kCachedRecentDuplicatesSizeKey = "cachedRecentDuplicatesSize";
    static constexpr const char* kAutomaticThresholdSizeKey = "automaticThresholdSize";
    static constexpr const char* kURLsToMonitorKey = "urlsToMonitor";

    // In the monitor's order.
    std::vector<MonitoredLocationInfoPtr> monitoredLocations() const;
    Result<void> setMonitoredLocations(const std::vector<MonitoredLocationInfoPtr>& locations);
    bool hadScanLocations() const;
    void setHadScanLocations(bool hadScanLocations);
    // Absent reads as no folders.
    std::vector<FileUrl> urlsToMonitor() const;
    Result<void> setURLsToMonitor(const std::vector<FileUrl>& urls);
    std::int64_t cachedRecentDuplicatesSize() const;
    void setCachedRecentDuplicatesSize(std::int64_t bytes);
    std::int64_t automaticThresholdSize() const;
    void setAutomaticThresholdSize(std::int64_t bytes);

    std::vector<std::shared_ptr<QNEquivalence>> equivalences() const;
    void addEquivalence(const std::shared_ptr<QNEquivalence>& equivalence);
    void removeEquivalence(const std::shared_ptr<QNEquivalence>& equivalence);
    std::vector<std::shared_ptr<QNRecentDuplicate>> recentDuplicates() const;
    void addRecentDuplicate(const std::shared_ptr<QNRecentDuplicate>& recentDuplicate);
    void removeRecentDuplicate(const std::shared_ptr<QNRecentDuplicate>& recentDuplicate);
};

}  // namespace quorin
