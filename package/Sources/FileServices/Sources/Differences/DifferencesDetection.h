#pragma once
// The differences detection: looks at all copies of one group at once and works out, for each
// copy, the facts that set it apart (its DuplicateDifferences, changed in place), and for the group
// which differences actually vary between the copies.
//
// Steps, in order, each over the copies in list order:
//   1. access: accessible when the copy's scan location has a URL; writable as scanned;
//   2. the copy markers of every path component, and the thumbnail flag of the copy's own name;
//   3. media libraries: items of a library with library facts get memberOfITunesLibrary or
//      memberOfPhotosLibrary by the library's kind, and memberOfNonTestedMediaLibrary unless its
//      version was tested;
//   4. audio copies lacking an artist or a title factor are flagged so (other copies untouched);
//   5. tracks of a Music/iTunes library that is not the default one are flagged so;
//   6. hard-link groups: copies sharing storage (by resource identifier, or through the copy they
//      were replaced with in a cleaning) get one group number, numbered from 1; every other copy
//      loses its hard-link factor;
//   7. every difference is tested (hasDifference); those that vary form the result.
// Nothing is reported: missing facts are normal input. Two detections over disjoint lists may run
// at once; one list must not be detected twice at the same time.

#include <cstdint>
#include <optional>
#include <vector>

#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "FileServices/Sources/Differences/NodeDifferencesInfo.h"

namespace quorin {

// What step 6 reads of one copy: its identifier, its node's resource identifier and the copy it
// was replaced with by a hard link in a cleaning.
struct HardLinkCandidate {
    std::int64_t identifier = 0;
    std::optional<DuplicateFactor::Bytes> resourceID;
    std::optional<std::int64_t> substitutionIdentifier;
};
// Step 6's outcome for one copy: the storage it shares with the others of its group and the
// group's number; neither for a copy in no hard-link group.
struct HardLinkGroupMembership {
    std::optional<DuplicateFactor::Bytes> key;
    std::optional<std::int64_t> number;
};
// Step 6 alone, one outcome per candidate in list order: what the sizes of a group need, without
// the cost of the other steps.
std::vector<HardLinkGroupMembership> detectHardLinkGroups(const std::vector<HardLinkCandidate>& candidates);

// An empty list gives no differences and changes nothing.
EquivalenceDifferencesInfo detectDifferenceInNodeInfos(const std::vector<NodeDifferencesInfoPtr>& infos);

// Whether the copies differ in one respect. As a side effect it completes that difference's
// factors: the two software sets, and the arrangement (min, mid, max) of an orderable difference,
// where ties keep the earlier copy's factor as the minimum or maximum.
bool hasDifference(EquivalenceDifference difference, const std::vector<NodeDifferencesInfoPtr>& infos);

}  // namespace quorin
