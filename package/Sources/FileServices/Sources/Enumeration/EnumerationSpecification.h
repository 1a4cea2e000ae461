#pragma once
// The roots of a walk. The chosen scan locations become enumeration specifications, one root each,
// with the scan location it belongs to and the filter of the items below it.
//
// acceptableSpecifications keeps, in input order, every location that
// - has a URL (one whose bookmark no longer resolves is dropped and takes no further part);
// - is not inside another kept location, and is not the same folder as an earlier one: folders are
//   compared by whole path components, case-sensitively, and by device and inode (a symbolic link
//   or a bind mount to a folder is that folder; where an item cannot be stated, by path alone);
// - is not inside an ignored path unless it is also inside one of the let-through paths of the
//   ignore rules. Both tests compare whole components, trailing separators dropped: with "Photo"
//   ignored, "Photos Library Copy" beside it is kept.
// The specification emitted keeps the scan location's own URL (node locations are relative to it),
// even where another path names the same folder.
//
// Cost: each location and its ancestors are stated once; containers are found by lookup, so n
// locations cost O(n·d) for paths of d components (thousands of locations start at once).

#include <memory>
#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "FileServices/Sources/Enumeration/EnumerationFilter.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

struct LocationSpecification {
    ScanLocationPtr scanLocation;
    EnumerationFilterPredicate filter;
};

// The expanded paths of the ignore rules in force, and the paths those rules still let be walked
// (ExtendedScanRules::ignoredAndWhitelistedPaths gives them from the user's ignore list).
using IgnoredAndWhitelistedPaths = ExtendedScanRules::IgnoredAndWhitelistedPaths;

struct EnumerationSpecification {
    FileUrl url;
    ScanLocationPtr scanLocation;
    EnumerationFilterPredicate filter;

    // As the scanning task asks: one filter per location.
    static std::vector<EnumerationSpecification> acceptableSpecifications(const std::vector<LocationSpecification>& locations,
                                                                          const IgnoredAndWhitelistedPaths& ignoreRules);
    // As the duplicates monitor asks: every location (in the order given) with the same filter.
    static std::vector<EnumerationSpecification> acceptableSpecifications(const std::vector<ScanLocationPtr>& locations,
                                                                          const EnumerationFilterPredicate& filter,
                                                                          const IgnoredAndWhitelistedPaths& ignoreRules);
};

}  // namespace quorin
