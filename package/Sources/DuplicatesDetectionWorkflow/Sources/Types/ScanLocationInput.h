#pragma once
// What the router carries when scan locations are added: the inputs themselves and where they came
// from (ScanLocationsSource).

#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationFilter.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

struct ScanLocationInput {
    FileUrl url;
    ScanLocationFilters filters;
    std::optional<std::string> customImageName;
    std::optional<std::string> customLocationName;
};

// Locations added as bare URLs: one input per URL, in order, without filters or custom names.
std::vector<ScanLocationInput> scanLocationInputsFromURLs(const std::vector<FileUrl>& urls);
// The URLs of the inputs, in order.
std::vector<FileUrl> urlsOfScanLocationInputs(const std::vector<ScanLocationInput>& inputs);

}  // namespace quorin
