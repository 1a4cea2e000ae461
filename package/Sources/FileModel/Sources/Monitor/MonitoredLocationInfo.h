#pragma once
// One location the duplicates monitor watches: its scan location, whether it has been scanned once
// in full since the monitor took it, and whether the user added it by hand. Archived as
// "QNMonitoredLocationInfo" with "scanLocation" (object), "wasInitiallyScanned" and
// "wasAddedManually" (booleans; false when absent). Decoding fails without a scan location.
//
// Equality compares the scan location (its own equality) and both flags; the hash agrees with it.
// Immutable once made; may be shared between threads.

#include <cstddef>
#include <memory>

#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class MonitoredLocationInfo final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNMonitoredLocationInfo";
    static constexpr const char* kScanLocationKey = "scanLocation";
    static constexpr const char* kWasInitiallyScannedKey = "wasInitiallyScanned";
    static constexpr const char* kWasAddedManuallyKey = "wasAddedManually";

    // `scanLocation` must not be null.
    MonitoredLocationInfo(ScanLocationPtr scanLocation, bool wasInitiallyScanned, bool wasAddedManually);

    const ScanLocationPtr& scanLocation() const { return scanLocation_; }
    bool wasInitiallyScanned() const { return wasInitiallyScanned_; }
    bool wasAddedManually() const { return wasAddedManually_; }

    // The same location and manual flag, marked as scanned once in full.
    std::shared_ptr<const MonitoredLocationInfo> makeScannedLocationInfo() const;

    std::size_t hash() const;
    friend bool operator==(const MonitoredLocationInfo& a, const MonitoredLocationInfo& b);

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<MonitoredLocationInfo>> decode(archive::Decoder& decoder);

private:
    ScanLocationPtr scanLocation_;
    bool wasInitiallyScanned_;
    bool wasAddedManually_;
};

using MonitoredLocationInfoPtr = std::shared_ptr<const MonitoredLocationInfo>;

}  // namespace quorin
