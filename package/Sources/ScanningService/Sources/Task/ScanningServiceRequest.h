#pragma once
// What one scan is asked to do: where to look, how to match, how to pre-select, and the path
// resolver the auto-selector reads locations with.

#include <memory>
#include <vector>

#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileServices/Sources/Enumeration/EnumerationSpecification.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

struct ScanningServiceRequest {
    std::vector<LocationSpecification> specifications;
    std::shared_ptr<const ExtendedScanRules> scanRules;
    std::shared_ptr<const ExtendedAutoselectionRules> autoselectionRules;
    std::shared_ptr<const TZURLResolver> resolver;
};

}  // namespace quorin
