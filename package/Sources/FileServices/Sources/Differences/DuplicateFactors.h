#pragma once
// One copy's factors by difference, kept in the order of the differences. A copy has a few dozen
// factors at most and one set per copy in every group: a sorted vector holds them in one block,
// where a tree map would allocate a node for each. A factor knows its own difference, so the set
// keeps no key beside it; it reads as a map all the same, its entries pairs of the difference and
// the factor.
//
// The factors a copy's facts give unchanged for as long as they are shared (its dates, name, path
// and extension: readFromFacts) need not be kept at all: a set made by the fetching keeps the facts
// and reads those factors from them whenever they are read, with only the arrangement the
// differences detection gives them kept beside. They are six of the eight factors of an ordinary
// file, and a scan keeps a set for every copy in its groups. Assigning or erasing such a factor
// keeps the set's answers as a map's: the factor is then kept, or gone.
//
// Entries are made on reading, so they are values: a factor read from an entry lives as long as
// the entry (or a copy of the factor) does. Reading: find, count and at are O(log n) in the kept
// factors, plus one fetch for a factor read from the facts; iterating is O(n).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "FileServices/Sources/Autoselection/ArrangementFactor.h"
#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "FileServices/Sources/Differences/EquivalenceDifference.h"

namespace quorin {

class DuplicateNodeFacts;

class DuplicateFactors {
public:
    using value_type = std::pair<EquivalenceDifference, DuplicateFactor>;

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
        const_iterator(const DuplicateFactors& owner, std::vector<DuplicateFactor>::const_iterator kept,
                       EquivalenceDifferenceSet unreadFromFacts)
            : owner_(&owner), kept_(kept), fromFacts_(unreadFromFacts) {}

        value_type operator*() const;
        pointer operator->() const { return {**this}; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const auto before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.kept_ == b.kept_ && a.fromFacts_ == b.fromFacts_;
        }

    private:
        // Whether the entry is the next one read from the facts rather than the next one kept.
        bool atFactFromFacts() const;

        const DuplicateFactors* owner_ = nullptr;
        std::vector<DuplicateFactor>::const_iterator kept_;
        EquivalenceDifferenceSet fromFacts_;  // those not visited yet
    };

    DuplicateFactors() = default;
    DuplicateFactors(const DuplicateFactors&) = default;
    DuplicateFactors& operator=(const DuplicateFactors&) = default;
    // A set moved from is empty, as a moved-from map is: it reads nothing from facts it no longer has.
    DuplicateFactors(DuplicateFactors&& other) noexcept
        : factors_(std::move(other.factors_)),
          facts_(std::move(other.facts_)),
          fromFacts_(std::exchange(other.fromFacts_, {})),
          arrangements_(std::exchange(other.arrangements_, 0)) {
        other.factors_.clear();
    }
    DuplicateFactors& operator=(DuplicateFactors&& other) noexcept {
        factors_ = std::move(other.factors_);
        other.factors_.clear();
        facts_ = std::move(other.facts_);
        fromFacts_ = std::exchange(other.fromFacts_, {});
        arrangements_ = std::exchange(other.arrangements_, 0);
        return *this;
    }

    // The differences whose factors a set may read from a copy's facts instead of keeping them.
    static EquivalenceDifferenceSet readFromFacts();
    // Reads the factors of `differences` (all among readFromFacts(), each present for the facts,
    // which must not be null) from the facts from now on, in place of any kept for them.
    void readFrom(std::shared_ptr<const DuplicateNodeFacts> facts, EquivalenceDifferenceSet differences);

    const_iterator begin() const { return const_iterator(*this, factors_.begin(), fromFacts_); }
    const_iterator end() const { return const_iterator(*this, factors_.end(), {}); }
    std::size_t size() const { return factors_.size() + fromFacts_.size(); }
    bool empty() const { return factors_.empty() && fromFacts_.empty(); }

    const_iterator find(EquivalenceDifference difference) const;
    std::size_t count(EquivalenceDifference difference) const { return find(difference) == end() ? 0 : 1; }
    // Throws std::out_of_range without a factor for the difference, as std::map::at does.
    DuplicateFactor at(EquivalenceDifference difference) const;
    // Adds the factor unless the difference has one already; whether it was added. The factor must
    // be of the difference's case.
    bool emplace(EquivalenceDifference difference, DuplicateFactor factor);
    // The factor must be of the difference's case.
    void insert_or_assign(EquivalenceDifference difference, DuplicateFactor factor);
    // How many were removed: 0 or 1. The room of a removed factor is given back: sets are kept,
    // and the differences detection removes the hard-link factor of most copies after fetching.
    std::size_t erase(EquivalenceDifference difference);

    // The arrangement of the difference's factor; undefined without one, or for a difference whose
    // factors carry none.
    ArrangementFactor arrangementFactor(EquivalenceDifference difference) const;
    // Gives the difference's factor the arrangement; nothing without a factor. Only for the
    // orderable differences (DuplicateFactor::setArrangementFactor).
    void setArrangementFactor(EquivalenceDifference difference, ArrangementFactor arrangement);

    // Room for `count` kept factors at once, so filling a set grows it once.
    void reserve(std::size_t count) { factors_.reserve(count); }
    // Gives back what growing left unused, for sets that are kept.
    void shrinkToFit() { factors_.shrink_to_fit(); }

private:
    static void requireOwnCase(EquivalenceDifference difference, const DuplicateFactor& factor);
    std::vector<DuplicateFactor>::iterator lowerBound(EquivalenceDifference difference) {
        return std::lower_bound(factors_.begin(), factors_.end(), difference, ownCaseBefore);
    }
    std::vector<DuplicateFactor>::const_iterator lowerBound(EquivalenceDifference difference) const {
        return std::lower_bound(factors_.begin(), factors_.end(), difference, ownCaseBefore);
    }
    static bool ownCaseBefore(const DuplicateFactor& factor, EquivalenceDifference difference) {
        return factor.equivalenceDifference() < difference;
    }
    // The factor of a difference read from the facts, with its kept arrangement.
    DuplicateFactor readFactor(EquivalenceDifference difference) const;
    // Stops reading the difference from the facts, its arrangement forgotten; whether it was read.
    bool stopReading(EquivalenceDifference difference);

    // Two bits per difference read from the facts: 0 for undefined, else the arrangement's raw
    // value (1, 2 or 3). Only those below the 16th difference can carry one (readFromFacts()).
    static constexpr int kArrangementBits = 2;
    std::uint32_t arrangementBits(EquivalenceDifference difference) const {
        if (!difference.isArrangable()) return 0;
        return (arrangements_ >> (kArrangementBits * difference.rawValue())) & 3u;
    }

    std::vector<DuplicateFactor> factors_;
    std::shared_ptr<const DuplicateNodeFacts> facts_;
    EquivalenceDifferenceSet fromFacts_;
    std::uint32_t arrangements_ = 0;
};

// A scan keeps a set for every copy in its groups: a factor must stay as small as its payloads
// out of line make it, and a set no larger than its kept factors, the facts and two words of bits.
static_assert(sizeof(DuplicateFactor) <= 24);
static_assert(sizeof(DuplicateFactors) <= 48);

}  // namespace quorin
