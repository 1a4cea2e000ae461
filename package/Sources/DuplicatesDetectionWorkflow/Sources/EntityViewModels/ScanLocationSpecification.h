#pragma once
// One scan location the user chose together with the filters that narrow what is scanned in it.
// Immutable. Archived as "QNScanLocationSpecification": "scanLocation" (the location object) and
// "filters" (the filters' JSON as data).
//
// Decoding fails without a "scanLocation" of the location class; filter data that is missing, not
// data, or not a list of filters reads as no filters, so the location is still scanned, unfiltered.

#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationFilter.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class ScanLocationSpecification final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNScanLocationSpecification";
    static constexpr const char* kScanLocationKey = "scanLocation";
    static constexpr const char* kFiltersKey = "filters";

    // `scanLocation` must not be null.
    ScanLocationSpecification(ScanLocationPtr scanLocation, ScanLocationFilters filters);

    const ScanLocationPtr& scanLocation() const { return scanLocation_; }
    const ScanLocationFilters& filters() const { return filters_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<ScanLocationSpecification>> decode(archive::Decoder& decoder);

private:
    ScanLocationPtr scanLocation_;
    ScanLocationFilters filters_;
};

using ScanLocationSpecificationPtr = std::shared_ptr<const ScanLocationSpecification>;

}  // namespace quorin
