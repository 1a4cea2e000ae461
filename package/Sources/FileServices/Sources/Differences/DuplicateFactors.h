#pragma once
// One copy's factors by difference, kept in the order of the differences. A copy has a few dozen
// factors at most and one set per copy in every group: a sorted vector holds them in one block,
// where a tree map would allocate a node for each. A factor knows its own difference, so the set
// keeps no key beside it; it reads as a map all the same, its entries pairs of the difference and a
// reference to the factor.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "FileServices/Sources/Differences/EquivalenceDifference.h"
#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

class DuplicateFactors {
public:
    using value_type = std::pair<EquivalenceDifference, const DuplicateFactor&>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DuplicateFactors::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        // An entry made on the spot, held so that `found->second` reads as it does on a map.
        struct pointer {
            value_type entry;
            const value_type* operator->() const { return &entry; }
        };

        const_iterator() = default;
        explicit const_iterator(std::vector<DuplicateFactor>::const_iterator position) : position_(position) {}

        value_type operator*() const { return {position_->equivalenceDifference(), *position_}; }
        pointer operator->() const { return {**this}; }
        const_iterator& operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const auto before = *this;
            ++position_;
            return before;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        std::vector<DuplicateFactor>::const_iterator position_;
    };

    const_iterator begin() const { return const_iterator(factors_.begin()); }
    const_iterator end() const { return const_iterator(factors_.end()); }
    std::size_t size() const { return factors_.size(); }
    bool empty() const { return factors_.empty(); }

    const_iterator find(EquivalenceDifference difference) const {
        const auto found = lowerBound(difference);
        return found != factors_.end() && found->equivalenceDifference() == difference ? const_iterator(found) : end();
    }
    std::size_t count(EquivalenceDifference difference) const { return find(difference) == end() ? 0 : 1; }
    // Throws std::out_of_range without a factor for the difference, as std::map::at does.
    const DuplicateFactor& at(EquivalenceDifference difference) const {
        const auto found = lowerBound(difference);
        if (found == factors_.end() || !(found->equivalenceDifference() == difference)) {
            throw std::out_of_range("no factor for the difference");
        }
        return *found;
    }
    // Adds the factor unless the difference has one already; whether it was added. The factor must
    // be of the difference's case.
    bool emplace(EquivalenceDifference difference, DuplicateFactor factor) {
        requireOwnCase(difference, factor);
        const auto found = lowerBound(difference);
        if (found != factors_.end() && found->equivalenceDifference() == difference) return false;
        factors_.insert(found, std::move(factor));
        return true;
    }
    // The factor must be of the difference's case.
    void insert_or_assign(EquivalenceDifference difference, DuplicateFactor factor) {
        requireOwnCase(difference, factor);
        const auto found = lowerBound(difference);
        if (found != factors_.end() && found->equivalenceDifference() == difference) {
            *found = std::move(factor);
        } else {
            factors_.insert(found, std::move(factor));
        }
    }
    // How many were removed: 0 or 1. The room of a removed factor is given back: sets are kept,
    // and the differences detection removes the hard-link factor of most copies after fetching.
    std::size_t erase(EquivalenceDifference difference) {
        const auto found = lowerBound(difference);
        if (found == factors_.end() || !(found->equivalenceDifference() == difference)) return 0;
        factors_.erase(found);
        factors_.shrink_to_fit();
        return 1;
    }
    // Room for `count` factors at once, so filling a set grows it once.
    void reserve(std::size_t count) { factors_.reserve(count); }
    // Gives back what growing left unused, for sets that are kept.
    void shrinkToFit() { factors_.shrink_to_fit(); }

private:
    static void requireOwnCase(EquivalenceDifference difference, const DuplicateFactor& factor) {
        if (!(factor.equivalenceDifference() == difference)) assertUnreachable();
    }
    std::vector<DuplicateFactor>::iterator lowerBound(EquivalenceDifference difference) {
        return std::lower_bound(factors_.begin(), factors_.end(), difference, ownCaseBefore);
    }
    std::vector<DuplicateFactor>::const_iterator lowerBound(EquivalenceDifference difference) const {
        return std::lower_bound(factors_.begin(), factors_.end(), difference, ownCaseBefore);
    }
    static bool ownCaseBefore(const DuplicateFactor& factor, EquivalenceDifference difference) {
        return factor.equivalenceDifference() < difference;
    }

    std::vector<DuplicateFactor> factors_;
};

// A scan keeps a set for every copy in its groups: a factor must stay as small as its payloads
// out of line make it.
static_assert(sizeof(DuplicateFactor) <= 24);

}  // namespace quorin
