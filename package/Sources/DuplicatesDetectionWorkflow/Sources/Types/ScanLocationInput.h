#pragma once
// What the router carries when scan locations are added: the inputs themselves and where they came
// from. Least form: the members the workflow and its analytics read; the filters and the list of
// sources come with the input model.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Sources/FileUrl.h"

namespace quorin {

class ScanLocationFilter;

struct ScanLocationInput {
    FileUrl url;
    std::vector<std::shared_ptr<const ScanLocationFilter>> filters;
    std::optional<std::string> customImageName;
    std::optional<std::string> customLocationName;
};

// Where scan locations come from, named as the analytics reports it.
struct ScanLocationsSource {
    std::string analyticsAction;
    std::string analyticsLabel;
};

}  // namespace quorin
