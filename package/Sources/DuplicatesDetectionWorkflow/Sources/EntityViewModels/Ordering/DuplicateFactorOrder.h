#pragma once
// The order of two copies' values of one difference, one rule per difference: texts in the
// localized order, dates of access, creation and modification newest first, the play date oldest
// first, bit rate, duration, play count, rating and disk size largest first, ISO, image area,
// latitude and hard-link group number smallest first, favorites and loved items first, app versions
// highest first after the values that carry no version, cameras by manufacturer, model and serial.
//
// A stored value that cannot be ranked (of another difference, or a duration, ISO, rating or
// latitude that is not a number) is damaged: callers rank it as missing, so a damaged store still
// shows its groups in a consistent order.

#include <string>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/LocalizedTextOrder.h"
#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "FileServices/Sources/Differences/EquivalenceDifference.h"

namespace quorin {

// The localized name of a cloud service, as copies of it are shown and ordered.
std::string cloudServiceTitle(DuplicateFactor::CloudService service);

// Whether `factor` is a usable value of `difference`.
bool isRankableFactor(EquivalenceDifference difference, const DuplicateFactor& factor);

// Negative when `a` comes first, positive when `b` does, zero when the rule finds them the same.
// Both must be rankable values of `difference`.
int compareRankableFactors(EquivalenceDifference difference, const DuplicateFactor& a, const DuplicateFactor& b,
                           const LocalizedTextOrder& texts);

}  // namespace quorin
