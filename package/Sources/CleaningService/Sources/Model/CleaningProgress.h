#pragma once
// How far a clean is: items removed and failed so far and their disk sizes, against all its items.
// Merging the progress of several runs of one clean (again after a volume's option changed) adds
// the outcomes and keeps the larger total, since each run counts the items not yet removed.
//
// The fractions divide in double precision: with no items they are 0/0, not a number.

#include <cstdint>

namespace quorin {

struct CleaningProgress {
    std::int64_t numberOfSuccededItems = 0;
    std::int64_t sizeOfSuccededItems = 0;
    std::int64_t numberOfFailedItems = 0;
    std::int64_t sizeOfFailedItems = 0;
    std::int64_t numberOfItems = 0;
    std::int64_t sizeOfItems = 0;

    double numberBasedFractionCompleted() const;
    double sizeBasedFractionCompleted() const;
    double fractionCompleted() const { return numberBasedFractionCompleted(); }

    void merge(const CleaningProgress& other);
    CleaningProgress merged(const CleaningProgress& other) const;

    friend bool operator==(const CleaningProgress&, const CleaningProgress&) = default;
};

// Counts and sizes by kind (exact duplicates, similars) and outcome, and how long the clean took.
struct CleaningStatistics {
    std::int64_t numberOfSucceededDuplicates = 0;
    std::int64_t sizeOfSucceededDuplicates = 0;
    std::int64_t numberOfSucceededSimilars = 0;
    std::int64_t sizeOfSucceededSimilars = 0;
    std::int64_t numberOfFailedDuplicates = 0;
    std::int64_t sizeOfFailedDuplicates = 0;
    std::int64_t numberOfFailedSimilars = 0;
    std::int64_t sizeOfFailedSimilars = 0;
    double cleanDuration = 0;

    // Everything is added, the durations too.
    void merge(const CleaningStatistics& other);
    CleaningStatistics merged(const CleaningStatistics& other) const;

    friend bool operator==(const CleaningStatistics&, const CleaningStatistics&) = default;
};

}  // namespace quorin
