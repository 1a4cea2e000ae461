#pragma once
// The counts of one result category over its groups: copies that remain (in groups that still
// have two or more of them), copies cleaned or ignored (in any group), and among the selected
// copies of counting groups those the automatic selection chose, those chosen by hand, and the
// automatic choices the user took back. Each counter has a count and a size; hard links of one
// file inside one group add their bytes once per counter, the same file in two groups counts in
// both.
//
// Equal when the five counters are; the criterion is not compared. A category's statistic is the
// sum of its groups' statistics, since hard links are counted within a group.

#include <cstdint>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"

namespace quorin {

class QNEquivalence;

struct GroupedStatistic {
    struct Info {
        std::int64_t count = 0;
        std::int64_t size = 0;
        friend bool operator==(const Info&, const Info&) = default;
    };

    GroupedStatistic() = default;
    explicit GroupedStatistic(FilteringCriterion criterion) : criterion(criterion) {}
    GroupedStatistic(FilteringCriterion criterion, const std::vector<std::shared_ptr<QNEquivalence>>& equivalences);

    // What one group adds to any category that holds it. Reads each of its copies' facts once.
    static GroupedStatistic ofGroup(QNEquivalence& group);
    // Adds the counters of `other`; the criterion stays.
    GroupedStatistic& operator+=(const GroupedStatistic& other);

    FilteringCriterion criterion = FilteringCriterion::all;
    Info total, cleaned, autoSelected, manual, incorrect;  // `auto` is a keyword here

    friend bool operator==(const GroupedStatistic& a, const GroupedStatistic& b) {
        return a.total == b.total && a.cleaned == b.cleaned && a.autoSelected == b.autoSelected && a.manual == b.manual &&
               a.incorrect == b.incorrect;
    }
};

}  // namespace quorin
