#pragma once
// Disjoint sets over the indices 0..n-1 (union by size, path halving): `unite` and `find` cost
// amortised near O(1), so joining every link of n items costs O(n + links) and stores no link.

#include <cstdint>
#include <vector>

namespace quorin {

class DisjointSets {
public:
    explicit DisjointSets(std::size_t count);

    std::size_t size() const { return parent_.size(); }
    std::uint32_t find(std::uint32_t item);
    // Returns whether the two items were in different sets before.
    bool unite(std::uint32_t a, std::uint32_t b);
    bool sameSet(std::uint32_t a, std::uint32_t b) { return find(a) == find(b); }

private:
    std::vector<std::uint32_t> parent_;
    std::vector<std::uint32_t> size_;
};

}  // namespace quorin
