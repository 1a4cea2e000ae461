#pragma once
// MatchingNodeClaimers: the claims accumulators have laid on a node, as a set of bits over a signed
// 64-bit raw value. A higher raw value is a stronger claim: similarMatch (1) < exactMatch (2) <
// directoryMatch (4). A plain value; MatchingNode keeps its set in an atomic.

#include <cstdint>
#include <initializer_list>

namespace quorin {

class MatchingNodeClaimers {
public:
    using RawValue = std::int64_t;

    static constexpr RawValue similarMatch = 1;
    static constexpr RawValue exactMatch = 2;
    static constexpr RawValue directoryMatch = 4;

    constexpr MatchingNodeClaimers() = default;
    constexpr explicit MatchingNodeClaimers(RawValue rawValue) : rawValue_(rawValue) {}
    // A list of claims combines by bitwise or.
    constexpr MatchingNodeClaimers(std::initializer_list<RawValue> members) {
        for (RawValue member : members) rawValue_ |= member;
    }

    constexpr RawValue rawValue() const { return rawValue_; }
    constexpr bool isEmpty() const { return rawValue_ == 0; }
    constexpr bool contains(MatchingNodeClaimers other) const { return (rawValue_ & other.rawValue_) == other.rawValue_; }

    // Whether `claimer` is at least as strong as every claim already in the set: the set's raw value
    // is less than twice the claimer's.
    constexpr bool isTop(MatchingNodeClaimers claimer) const { return rawValue_ < 2 * claimer.rawValue_; }

    constexpr MatchingNodeClaimers unite(MatchingNodeClaimers other) const { return MatchingNodeClaimers(rawValue_ | other.rawValue_); }
    constexpr MatchingNodeClaimers intersect(MatchingNodeClaimers other) const { return MatchingNodeClaimers(rawValue_ & other.rawValue_); }
    constexpr MatchingNodeClaimers symmetricDifference(MatchingNodeClaimers other) const {
        return MatchingNodeClaimers(rawValue_ ^ other.rawValue_);
    }
    constexpr MatchingNodeClaimers subtracting(MatchingNodeClaimers other) const { return MatchingNodeClaimers(rawValue_ & ~other.rawValue_); }
    constexpr bool isSubset(MatchingNodeClaimers other) const { return other.contains(*this); }
    constexpr bool isSuperset(MatchingNodeClaimers other) const { return contains(other); }
    constexpr bool isDisjoint(MatchingNodeClaimers other) const { return (rawValue_ & other.rawValue_) == 0; }
    constexpr void insert(MatchingNodeClaimers other) { rawValue_ |= other.rawValue_; }
    constexpr void remove(MatchingNodeClaimers other) { rawValue_ &= ~other.rawValue_; }

    friend constexpr bool operator==(MatchingNodeClaimers, MatchingNodeClaimers) = default;

private:
    RawValue rawValue_ = 0;
};

}  // namespace quorin
