/*
 * Writes a location and its filters under two keys and reads them back with unequal strictness: an
 * undecodable location fails the whole decode, while filter trouble is logged and leaves an empty
 * list.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ScanLocationSpecification.h"

#include "SpecificTools/Sources/Logging/Logger.h"
#include "Tools/Sources/Coding.h"
#include "platform/archive/Encoder.h"

namespace quorin {

ScanLocationSpecification::ScanLocationSpecification(ScanLocationPtr scanLocation, ScanLocationFilters filters)
    : scanLocation_(std::move(scanLocation)), filters_(std::move(filters)) {}

Result<void> ScanLocationSpecification::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kScanLocationKey, scanLocation_);
    encoder.encodeData(kFiltersKey, encodeScanLocationFilters(filters_));
    return {};
}

Result<std::shared_ptr<ScanLocationSpecification>> ScanLocationSpecification::decode(archive::Decoder& decoder) {
    auto scanLocation = tzDecodeObject<ScanLocation>(decoder, kScanLocationKey);
    if (!scanLocation.ok()) return scanLocation.error();
    ScanLocationFilters filters;
    // Broken filter data costs the filters, never the location.
    auto data = decoder.decodeData(kFiltersKey);
    // Starts as a success without filters, so data that reads as an empty optional passes through
    // with nothing logged. An error from either the data read or the filter parsing replaces it
    // and ends in the log, with the location kept.
    Result<ScanLocationFilters> decoded = ScanLocationFilters{};
    if (!data.ok()) {
        decoded = data.error();
    } else if (*data) {
        decoded = decodeScanLocationFilters(**data);
    }
    if (decoded.ok()) {
        filters = std::move(*decoded);
    } else {
        Logger::instance().logError(decoded.error(), std::string_view(kArchiveClassName));
    }
    return std::make_shared<ScanLocationSpecification>(std::move(*scanLocation), std::move(filters));
}

}  // namespace quorin
