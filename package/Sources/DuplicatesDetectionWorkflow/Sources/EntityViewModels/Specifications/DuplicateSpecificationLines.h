#pragma once
// The facts lines of a copy: one line for each fact in which its group's copies differ, built from
// the copy's stored factors (see DuplicateDifferences).
//
// Priorities: title 24, artist, album, size, duration, audioBitrate, favorite, loved, rating,
// playDate, playCount, dateOfCreation, dateOfAccess, dateOfModification, path 10; every other
// difference 0. A copy's list is sorted by priority, highest first, then by title in plain
// character order (stable), and ends with the hard-link badge line (without badges when the copy
// is not hard-linked). Titles come from the workflow's "Details" string table, except "Photos UUID"
// and "UTI type". Name, software and hard-link-group factors give no line of their own.
//
// `isSelectedDifference` builds the one line shown for the difference chosen for the group: the
// size as the disk size alone and the play count as "%d time(s) played". A favorite or loved track
// shows a heart, in the list and as the selected difference; one that is not has no line.

#include <cstdint>
#include <memory>

#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "FileServices/Sources/Differences/EquivalenceDifference.h"
#include "SpecificTools/Sources/Specifications/SpecificationsItem.h"

namespace quorin {

class DuplicateViewModel;
class QNDuplicate;

// The line priority of a difference.
std::int64_t specificationPriority(EquivalenceDifference difference);

// The line of one factor of `duplicate`; none when the factor gives no line. `viewModel` supplies
// the shorthand path elements of the path line (none: no elements).
SpecificationsItemPtr buildSpecificationsItem(const DuplicateFactor& factor, QNDuplicate& duplicate, DuplicateViewModel* viewModel,
                                              bool isSelectedDifference);

// Every line of the copy's factors, sorted, then the badge line; no lines at all without a model.
Specifications buildDuplicateSpecifications(DuplicateViewModel& viewModel);

// The line of the difference selected for the copy's group; none without a model, a selected
// difference or a factor of the copy for it.
SpecificationsItemPtr selectedDifferenceSpecificationOf(DuplicateViewModel& viewModel);

}  // namespace quorin
