#pragma once
// What the router carries when scan locations are added: the inputs themselves and where they came
// from. Least form: the members the workflow and its analytics read; the list of sources comes with
// the input model.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationFilter.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

struct ScanLocationInput {
    FileUrl url;
    ScanLocationFilters filters;
    std::optional<std::string> customImageName;
    std::optional<std::string> customLocationName;
};

// Where scan locations come from, named as the analytics reports it.
struct ScanLocationsSource {
    std::string analyticsAction;
    std::string analyticsLabel;
};

}  // namespace quorin
