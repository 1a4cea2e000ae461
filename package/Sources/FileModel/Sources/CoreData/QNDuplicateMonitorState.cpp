/*
 * Gives typed access to the monitor's stored record and keeps no copy of its own: each getter
 * reads the store and each setter writes to it. Lists of archived objects go through the
 * transformable helpers, whose setters return a Result because storing can fail, while plain
 * numbers and flags use get and setValue. Groups and recent copies are relationships, read through
 * a cast that filters them and changed one object at a time.
 */
#include "FileModel/Sources/CoreData/QNDuplicateMonitorState.h"

#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/QNRecentDuplicate.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"

namespace quorin {

namespace {

// Keeps the order of the input. A failed cast gives null, so objects of another class and null
// entries are skipped, and the result can be shorter than the relationship.
template <typename T>
std::vector<std::shared_ptr<T>> typed(const std::vector<std::shared_ptr<objectstore::ManagedObject>>& objects) {
    std::vector<std::shared_ptr<T>> result;
    for (const auto& object : objects) {
        if (auto typedObject = std::dynamic_pointer_cast<T>(object)) result.push_back(std::move(typedObject));
    }
    return result;
}

}  // namespace

std::vector<MonitoredLocationInfoPtr> QNDuplicateMonitorState::monitoredLocations() const {
    std::vector<MonitoredLocationInfoPtr> locations;
    // The value stays in a local variable because the pointer taken from it below leads into it
    // for the whole loop.
    auto value = transformableValue(*this, kMonitoredLocationsKey);
    if (const auto* objects = value.get<std::vector<archive::CodablePtr>>()) {
        for (const auto& object : *objects) {
            if (auto location = std::dynamic_pointer_cast<const MonitoredLocationInfo>(object)) locations.push_back(std::move(location));
        }
    }
    return locations;
}

Result<void> QNDuplicateMonitorState::setMonitoredLocations(const std::vector<MonitoredLocationInfoPtr>& locations) {
    // The list is converted to a vector of the base pointer type, the very type
    // monitoredLocations() asks for when it reads the value back. Change one only together with
    // the other.
    return setTransformableValue(*this, kMonitoredLocationsKey, std::vector<archive::CodablePtr>(locations.begin(), locations.end()));
}

bool QNDuplicateMonitorState::hadScanLocations() const { return get<bool>(kHadScanLocationsKey).value_or(false); }
void QNDuplicateMonitorState::setHadScanLocations(bool hadScanLocations) { setValue(kHadScanLocationsKey, hadScanLocations); }

std::vector<FileUrl> QNDuplicateMonitorState::urlsToMonitor() const {
    // An absent list, one that does not decode and a stored empty list all come back empty, so
    // callers cannot tell them apart.
    return transformableValue(*this, kURLsToMonitorKey).as<std::vector<FileUrl>>().value_or(std::vector<FileUrl>());
}

Result<void> QNDuplicateMonitorState::setURLsToMonitor(const std::vector<FileUrl>& urls) {
    return setTransformableValue(*this, kURLsToMonitorKey, urls);
}

// Returns the figure as last stored; adding or removing recent duplicates in this class does not
// recompute it. An absent value reads as 0.
std::int64_t QNDuplicateMonitorState::cachedRecentDuplicatesSize() const {
    return get<std::int64_t>(kCachedRecentDuplicatesSizeKey).value_or(0);
}

void QNDuplicateMonitorState::setCachedRecentDuplicatesSize(std::int64_t bytes) { setValue(kCachedRecentDuplicatesSizeKey, bytes); }

std::int64_t QNDuplicateMonitorState::automaticThresholdSize() const {
    return get<std::int64_t>(kAutomaticThresholdSizeKey).value_or(0);
}

void QNDuplicateMonitorState::setAutomaticThresholdSize(std::int64_t bytes) { setValue(kAutomaticThresholdSizeKey, bytes); }

// The vector is built anew on each call. Changing it leaves the relationship as it is, and a
// caller may walk it while calling removeEquivalence(). The same goes for recentDuplicates().
std::vector<std::shared_ptr<QNEquivalence>> QNDuplicateMonitorState::equivalences() const {
    return typed<QNEquivalence>(toMany(kEquivalencesKey));
}

void QNDuplicateMonitorState::addEquivalence(const std::shared_ptr<QNEquivalence>& equivalence) {
    addToMany(kEquivalencesKey, equivalence);
}

void QNDuplicateMonitorState::removeEquivalence(const std::shared_ptr<QNEquivalence>& equivalence) {
    removeFromMany(kEquivalencesKey, equivalence);
}

std::vector<std::shared_ptr<QNRecentDuplicate>> QNDuplicateMonitorState::recentDuplicates() const {
    return typed<QNRecentDuplicate>(toMany(kRecentDuplicatesKey));
}

void QNDuplicateMonitorState::addRecentDuplicate(const std::shared_ptr<QNRecentDuplicate>& recentDuplicate) {
    addToMany(kRecentDuplicatesKey, recentDuplicate);
}

void QNDuplicateMonitorState::removeRecentDuplicate(const std::shared_ptr<QNRecentDuplicate>& recentDuplicate) {
    removeFromMany(kRecentDuplicatesKey, recentDuplicate);
}

}  // namespace quorin
