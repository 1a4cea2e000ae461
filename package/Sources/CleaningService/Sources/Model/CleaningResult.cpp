/*
 * Combines two cleaning results, in place or on a copy.
 */
#include "CleaningService/Sources/Model/CleaningResult.h"

namespace quorin {

void CleaningResult::merge(const CleaningResult& other) {
    progress.merge(other.progress);
    statistics.merge(other.statistics);
    cleaningRules = other.cleaningRules;
    didCleanPhotosItems = didCleanPhotosItems || other.didCleanPhotosItems;
    // Replaced, not or-ed like the Photos flag: true merged with false ends false.
    didCancel = other.didCancel;
    cleanedURLs.insert(other.cleanedURLs);
}

CleaningResult CleaningResult::merged(const CleaningResult& other) const {
    CleaningResult copy = *this;
    copy.merge(other);
    return copy;
}

}  // namespace quorin
