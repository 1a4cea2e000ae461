/*
 * Turns a location's filters into JSON and back, and into the predicate of the file walk. A filter
 * holds either a file type or a minimum size, so the code asks for the type first and takes the
 * size when there is none. Encoding and decoding share the two key names, and a decoded list keeps
 * the order of the JSON array.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationFilter.h"

#include <nlohmann/json.hpp>

#include "Tools/Sources/JSONError.h"

namespace quorin {

std::optional<ScanLocationFileType> scanLocationFileTypeFromRawValue(std::string_view rawValue) {
    if (rawValue == "image") return ScanLocationFileType::image;
    if (rawValue == "any") return ScanLocationFileType::any;
    return std::nullopt;
}

std::string rawValueOfScanLocationFileType(ScanLocationFileType type) {
    return type == ScanLocationFileType::image ? "image" : "any";
}

std::optional<ScanLocationFileType> ScanLocationFilter::fileTypeValue() const {
    if (const auto* type = std::get_if<ScanLocationFileType>(&value_)) return *type;
    return std::nullopt;
}

std::optional<std::int64_t> ScanLocationFilter::minimumFileSizeValue() const {
    if (const auto* size = std::get_if<std::int64_t>(&value_)) return *size;
    return std::nullopt;
}

namespace {

// A file type that is not a string, or not a known one, is passed over rather than refused:
// {"fileType": "video", "fileSize": 10} reads as a minimum size of 10.
std::optional<ScanLocationFilter> scanLocationFilterFromJSONMember(const nlohmann::json& member) {
    if (!member.is_object()) return std::nullopt;
    if (auto type = member.find(ScanLocationFilter::kFileTypeKey); type != member.end() && type->is_string()) {
        if (auto fileType = scanLocationFileTypeFromRawValue(type->get_ref<const std::string&>())) {
            return ScanLocationFilter::fileType(*fileType);
        }
    }
    auto size = member.find(ScanLocationFilter::kFileSizeKey);
    if (size == member.end()) return std::nullopt;
    // The parser stores non-negative integers as unsigned, so this branch takes the negative ones.
    if (size->is_number_integer() && !size->is_number_unsigned()) return ScanLocationFilter::minimumFileSize(size->get<std::int64_t>());
    // The bound is checked before the cast: 9223372036854775807 passes, one more is corrupt data.
    // A fraction such as 1.5 matches neither branch.
    if (size->is_number_unsigned() && size->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return ScanLocationFilter::minimumFileSize(static_cast<std::int64_t>(size->get<std::uint64_t>()));
    }
    return std::nullopt;
}

}  // namespace

archive::Bytes encodeScanLocationFilters(const ScanLocationFilters& filters) {
    auto list = nlohmann::json::array();
    for (const auto& filter : filters) {
        if (auto type = filter.fileTypeValue()) {
            list.push_back({{ScanLocationFilter::kFileTypeKey, rawValueOfScanLocationFileType(*type)}});
        } else {
            // The size can be dereferenced because the value has just two alternatives and the
            // type was ruled out.
            list.push_back({{ScanLocationFilter::kFileSizeKey, *filter.minimumFileSizeValue()}});
        }
    }
    const auto text = list.dump();
    return archive::Bytes(text.begin(), text.end());
}

Result<ScanLocationFilters> decodeScanLocationFilters(const archive::Bytes& json) {
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    auto parsed = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return JSONError::importFailed("Scan-location filters are not a JSON array");
    ScanLocationFilters filters;
    for (std::size_t index = 0; index < parsed.size(); ++index) {
        auto filter = scanLocationFilterFromJSONMember(parsed[index]);
        if (!filter) return JSONError::importFailed("Data corrupted at [" + std::to_string(index) + "]");
        filters.push_back(*filter);
    }
    return filters;
}

EnumerationFilterPredicate makeEnumerationFilter(const ScanLocationFilters& filters) {
    std::vector<EnumerationFilterPredicate> predicates;
    for (const auto& filter : filters) {
        if (auto type = filter.fileTypeValue()) {
            // The type "any" adds no predicate as it rejects nothing; "any" with a minimum size
            // makes a list of one.
            if (*type == ScanLocationFileType::image) predicates.push_back(EnumerationFilter::image());
        } else {
            predicates.push_back(EnumerationFilter::minimumSize(*filter.minimumFileSizeValue()));
        }
    }
    // The returned function owns its predicates, so it does not depend on the filter list staying
    // alive.
    return [predicates = std::move(predicates)](const EnumeratedItem& item) {
        for (const auto& predicate : predicates) {
            if (!predicate(item)) return false;
        }
        return true;
    };
}

}  // namespace quorin
