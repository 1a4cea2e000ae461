#pragma once
// What narrows a scan inside one location: only images, or only files above a size. Filters travel
// with the location from where it is chosen into its stored specification (as JSON data) and into
// the scan, where the whole list becomes one predicate of the file-system walk.
//
// JSON form of one filter: {"fileType": "image"|"any"} or {"fileSize": <signed 64-bit integer>}.
// Reading tries "fileType" first, then "fileSize"; a member holding neither in a usable form is
// corrupt data, and a list with one corrupt member does not decode at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FileServices/Sources/Enumeration/EnumerationFilter.h"
#include "platform/archive/Archive.h"
#include "platform/error/Result.h"

namespace quorin {

enum class ScanLocationFileType { image, any };

// "image" or "any", case-sensitive; none for any other text.
std::optional<ScanLocationFileType> scanLocationFileTypeFromRawValue(std::string_view rawValue);
std::string rawValueOfScanLocationFileType(ScanLocationFileType type);

class ScanLocationFilter {
public:
    static constexpr const char* kFileTypeKey = "fileType";
    static constexpr const char* kFileSizeKey = "fileSize";

    static ScanLocationFilter fileType(ScanLocationFileType type) { return ScanLocationFilter(type); }
    static ScanLocationFilter minimumFileSize(std::int64_t byteCount) { return ScanLocationFilter(byteCount); }

    std::optional<ScanLocationFileType> fileTypeValue() const;
    std::optional<std::int64_t> minimumFileSizeValue() const;

    friend bool operator==(const ScanLocationFilter&, const ScanLocationFilter&) = default;

private:
    explicit ScanLocationFilter(std::variant<ScanLocationFileType, std::int64_t> value) : value_(value) {}
    std::variant<ScanLocationFileType, std::int64_t> value_;
};

using ScanLocationFilters = std::vector<ScanLocationFilter>;

// The JSON of the list, one object per filter in list order.
archive::Bytes encodeScanLocationFilters(const ScanLocationFilters& filters);
// Fails (Tools.JSONError, import failed, naming the member's index) on text that is not a JSON array
// or on any member that is not a filter.
Result<ScanLocationFilters> decodeScanLocationFilters(const archive::Bytes& json);

// One predicate checking the filters in list order, stopping at the first that rejects; an empty
// list passes everything.
EnumerationFilterPredicate makeEnumerationFilter(const ScanLocationFilters& filters);

}  // namespace quorin
