/*
 * Supplies the default modeling rule, which follows the kind alone and ignores the scan rules.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceInfo.h"

namespace quorin {

bool EquivalenceInfo::isModelingIntoDuplicateAllowed(const ScanRules&) const {
    return kind().shouldPublicateCandidates();
}

}  // namespace quorin
