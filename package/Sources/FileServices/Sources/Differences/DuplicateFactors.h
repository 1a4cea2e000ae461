#pragma once
// One copy's factors by difference, kept in the order of the differences. A copy has a few dozen
// factors at most and one set per copy in every group: a sorted vector holds them in one block,
// where a tree map would allocate a node for each.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "FileServices/Sources/Differences/EquivalenceDifference.h"

namespace quorin {

class DuplicateFactors {
public:
    using value_type = std::pair<EquivalenceDifference, DuplicateFactor>;
    using const_iterator = std::vector<value_type>::const_iterator;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    const_iterator find(EquivalenceDifference difference) const {
        const auto found = lowerBound(difference);
        return found != entries_.end() && found->first == difference ? const_iterator(found) : end();
    }
    std::size_t count(EquivalenceDifference difference) const { return find(difference) == end() ? 0 : 1; }
    // Throws std::out_of_range without a factor for the difference, as std::map::at does.
    const DuplicateFactor& at(EquivalenceDifference difference) const {
        const auto found = find(difference);
        if (found == end()) throw std::out_of_range("no factor for the difference");
        return found->second;
    }
    // Adds the factor unless the difference has one already; whether it was added.
    bool emplace(EquivalenceDifference difference, DuplicateFactor factor) {
        const auto found = lowerBound(difference);
        if (found != entries_.end() && found->first == difference) return false;
        entries_.emplace(found, difference, std::move(factor));
        return true;
    }
    void insert_or_assign(EquivalenceDifference difference, DuplicateFactor factor) {
        const auto found = lowerBound(difference);
        if (found != entries_.end() && found->first == difference) {
            found->second = std::move(factor);
        } else {
            entries_.emplace(found, difference, std::move(factor));
        }
    }
    // How many were removed: 0 or 1.
    std::size_t erase(EquivalenceDifference difference) {
        const auto found = lowerBound(difference);
        if (found == entries_.end() || !(found->first == difference)) return 0;
        entries_.erase(found);
        return 1;
    }
    // Gives back what growing left unused, for sets that are kept.
    void shrinkToFit() { entries_.shrink_to_fit(); }

private:
    std::vector<value_type>::iterator lowerBound(EquivalenceDifference difference) {
        return std::lower_bound(entries_.begin(), entries_.end(), difference,
                                [](const value_type& entry, EquivalenceDifference key) { return entry.first < key; });
    }
    std::vector<value_type>::const_iterator lowerBound(EquivalenceDifference difference) const {
        return std::lower_bound(entries_.begin(), entries_.end(), difference,
                                [](const value_type& entry, EquivalenceDifference key) { return entry.first < key; });
    }

    std::vector<value_type> entries_;
};

// A scan keeps a set for every copy in its groups: a factor must stay as small as its payloads
// out of line make it.
static_assert(sizeof(DuplicateFactors::value_type) <= 56);

}  // namespace quorin
