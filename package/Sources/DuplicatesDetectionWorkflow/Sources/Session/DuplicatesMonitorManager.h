#pragma once
// What a detection window asks of the background Duplicates Monitor: to keep still while the window
// scans, and, after a clean, to watch the cleaned locations with what the scan found. The
// application's monitor adopts it; the services locator holds it weakly. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "CleaningService/Sources/Model/SharedFileUrlSet.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"

namespace quorin {

class EquivalenceCandidatesStorage;

class DuplicatesMonitorManager {
public:
    virtual ~DuplicatesMonitorManager() = default;

    // While the window scans, the monitor scans nothing.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // The size threshold the last scan of the window computed for itself.
    virtual void updateAutomaticThresholdSize(std::int64_t size) = 0;
    // Watches `locations` from now on; the candidates of a finished scan (none without one) spare
    // the monitor a first scan, and the cleaned URLs are not reported as missing.
    virtual void add(const std::vector<ScanLocationPtr>& locations, std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
                     const SharedFileUrlSet& cleanedURLs, bool shouldNotifyUser, bool wasAddedManually) = 0;
};

}  // namespace quorin
