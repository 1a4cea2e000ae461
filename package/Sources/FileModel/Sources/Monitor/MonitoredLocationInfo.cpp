/*
 * Joins a scan location with two flags as an immutable value that can be compared, hashed and
 * archived. A change of state is made by building a new object that shares the same scan location.
 * Comparison and hash cope with a null location, but decoding refuses one.
 */
#include "FileModel/Sources/Monitor/MonitoredLocationInfo.h"

#include <functional>

#include "platform/archive/Encoder.h"

namespace quorin {

MonitoredLocationInfo::MonitoredLocationInfo(ScanLocationPtr scanLocation, bool wasInitiallyScanned, bool wasAddedManually)
    : scanLocation_(std::move(scanLocation)), wasInitiallyScanned_(wasInitiallyScanned), wasAddedManually_(wasAddedManually) {}

// The receiver stays as it was, so holders of the old pointer still see the old flag and the
// caller must put the result in its place.
std::shared_ptr<const MonitoredLocationInfo> MonitoredLocationInfo::makeScannedLocationInfo() const {
    return std::make_shared<const MonitoredLocationInfo>(scanLocation_, true, wasAddedManually_);
}

std::size_t MonitoredLocationInfo::hash() const {
    // The shift keeps the flags apart: where true hashes to 1, scanned alone adds 1 and manual
    // alone adds 2. Unshifted, the two cases would collide.
    return (scanLocation_ ? scanLocation_->hash() : 0) ^ std::hash<bool>()(wasInitiallyScanned_) ^
           (std::hash<bool>()(wasAddedManually_) << 1);
}

bool operator==(const MonitoredLocationInfo& a, const MonitoredLocationInfo& b) {
    // Two separate objects for an equal location count as the same. If either pointer is null the
    // pointers themselves are compared, which is true only when both are null.
    const bool sameLocation = a.scanLocation_ && b.scanLocation_ ? *a.scanLocation_ == *b.scanLocation_
                                                                 : a.scanLocation_ == b.scanLocation_;
    return sameLocation && a.wasInitiallyScanned_ == b.wasInitiallyScanned_ && a.wasAddedManually_ == b.wasAddedManually_;
}

Result<void> MonitoredLocationInfo::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kScanLocationKey, scanLocation_);
    encoder.encodeBool(kWasInitiallyScannedKey, wasInitiallyScanned_);
    encoder.encodeBool(kWasAddedManuallyKey, wasAddedManually_);
    return {};
}

Result<std::shared_ptr<MonitoredLocationInfo>> MonitoredLocationInfo::decode(archive::Decoder& decoder) {
    auto location = decoder.decodeObjectOf<ScanLocation>(kScanLocationKey, {ScanLocation::kArchiveClassName});
    if (!location.ok()) return location.error();
    // A read can succeed and still give a null pointer, so this test is needed besides the one for
    // errors.
    if (!*location) return archive::archiveError(archive::kMissingValue, "A monitored location has no scan location");
    auto wasInitiallyScanned = decoder.decodeBool(kWasInitiallyScannedKey);
    if (!wasInitiallyScanned.ok()) return wasInitiallyScanned.error();
    auto wasAddedManually = decoder.decodeBool(kWasAddedManuallyKey);
    if (!wasAddedManually.ok()) return wasAddedManually.error();
    return std::make_shared<MonitoredLocationInfo>(std::move(*location), *wasInitiallyScanned, *wasAddedManually);
}

}  // namespace quorin
