#pragma once
// The automatic minimum file size of a scan, chosen from the sizes of the files it grouped. Small
// files are many but hold few bytes: a threshold among them drops many files from the results
// while giving up little space. The caller says how large a share of all bytes the files up to
// the threshold may hold; within that range a narrowing probe looks for the size at which the
// share of files removed most exceeds the share of bytes given up. The probe follows a fixed
// sequence and need not find the best size of the range.
//
// The result is always one of the given sizes: the smallest one when the range has fewer than
// three distinct sizes. No sizes, or only zeros, give 0.
//
// Cost: one sort of the sizes, linear passes over the distinct sizes, a probe of O(log n) steps.
// Running totals are kept in 128 bits, so no sum of real sizes can overflow.

#include <cstdint>
#include <vector>

namespace quorin {

class TresholdEvaluator {
public:
    TresholdEvaluator() = delete;

    static std::int64_t automaticThreshold(std::vector<std::int64_t> sizes, double maximumSizeFractionToSacrifice);
};

}  // namespace quorin
