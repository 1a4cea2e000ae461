/*
 * Keeps each set as a tree in parent_, where a root is its own parent and stands for the set.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/DisjointSets.h"

#include <numeric>
#include <utility>

namespace quorin {

DisjointSets::DisjointSets(std::size_t count) : parent_(count), size_(count, 1) {
    std::iota(parent_.begin(), parent_.end(), 0U);
}

std::uint32_t DisjointSets::find(std::uint32_t item) {
    while (parent_[item] != item) {
        parent_[item] = parent_[parent_[item]];
        item = parent_[item];
    }
    return item;
}

bool DisjointSets::unite(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    // Only a root's size is kept current, so sizes are compared after both finds.
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
    return true;
}

}  // namespace quorin
