/*
 * Computes how much of a clean is done and adds up the figures of several runs. The merge methods
 * change the receiver, while the merged ones work on a copy and leave both operands as they were.
 */
#include "CleaningService/Sources/Model/CleaningProgress.h"

#include <algorithm>

namespace quorin {

double CleaningProgress::numberBasedFractionCompleted() const {
    // Failed items count as done: 3 removed and 1 failed of 8 give 0.5. The casts come before the
    // division, as whole numbers would give 0 there.
    return static_cast<double>(numberOfSuccededItems + numberOfFailedItems) / static_cast<double>(numberOfItems);
}

double CleaningProgress::sizeBasedFractionCompleted() const {
    return static_cast<double>(sizeOfSuccededItems + sizeOfFailedItems) / static_cast<double>(sizeOfItems);
}

void CleaningProgress::merge(const CleaningProgress& other) {
    numberOfSuccededItems += other.numberOfSuccededItems;
    sizeOfSuccededItems += other.sizeOfSuccededItems;
    numberOfFailedItems += other.numberOfFailedItems;
    sizeOfFailedItems += other.sizeOfFailedItems;
    // Say a first run finished 6 of 10 and a second all 4 left: the outcomes add to 10 and the
    // total stays 10. Summed totals would give 14, and the fraction would never reach 1.
    numberOfItems = std::max(numberOfItems, other.numberOfItems);
    sizeOfItems = std::max(sizeOfItems, other.sizeOfItems);
}

CleaningProgress CleaningProgress::merged(const CleaningProgress& other) const {
    CleaningProgress copy = *this;
    copy.merge(other);
    return copy;
}

void CleaningStatistics::merge(const CleaningStatistics& other) {
    numberOfSucceededDuplicates += other.numberOfSucceededDuplicates;
    sizeOfSucceededDuplicates += other.sizeOfSucceededDuplicates;
    numberOfSucceededSimilars += other.numberOfSucceededSimilars;
    sizeOfSucceededSimilars += other.sizeOfSucceededSimilars;
    numberOfFailedDuplicates += other.numberOfFailedDuplicates;
    sizeOfFailedDuplicates += other.sizeOfFailedDuplicates;
    numberOfFailedSimilars += other.numberOfFailedSimilars;
    sizeOfFailedSimilars += other.sizeOfFailedSimilars;
    cleanDuration += other.cleanDuration;
}

CleaningStatistics CleaningStatistics::merged(const CleaningStatistics& other) const {
    CleaningStatistics copy = *this;
    copy.merge(other);
    return copy;
}

}  // namespace quorin
