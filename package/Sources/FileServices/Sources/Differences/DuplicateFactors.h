#pragma once
// One copy's factors by difference, kept in the order of the differences. A copy has a few dozen
// factors at most and one set per copy in every group: a sorted vector holds them in one block,
// where a tree map would allocate a node for each. A factor knows its own difference, so the set
// keeps no key beside it; it reads as a map all the same, its entries pairs of the difference and a
// reference to the factor (valid while the iterator that gave it lives).
//
// A set made for a copy's facts keeps the texts read from those facts (path, name, extension,
// which every copy has) as one mark each instead of three factors holding the same facts: they
// carry nothing else, so reading one makes it again, equal in every respect.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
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

        value_type operator*() const { return {current().equivalenceDifference(), current()}; }
        pointer operator->() const { return {**this}; }
        const_iterator& operator++() {
            if (text_) {
                pendingTexts_ &= pendingTexts_ - 1;
            } else {
                ++position_;
            }
            settle();
            return *this;
        }
        const_iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.position_ == b.position_ && a.pendingTexts_ == b.pendingTexts_;
        }

    private:
        friend class DuplicateFactors;
        const_iterator(const DuplicateFactors* set, std::size_t position, std::uint32_t pendingTexts)
            : set_(set), position_(position), pendingTexts_(pendingTexts) {
            settle();
        }
        // Makes the text read from the facts when the entry here is one.
        void settle() {
            text_.reset();
            if (pendingTexts_ == 0) return;
            const auto difference = differenceOfBit(pendingTexts_);
            if (position_ == set_->stored_.size() || difference < set_->stored_[position_].equivalenceDifference()) {
                text_ = DuplicateFactor::textOfFacts(difference, set_->facts_);
            }
        }
        const DuplicateFactor& current() const { return text_ ? *text_ : set_->stored_[position_]; }

        const DuplicateFactors* set_ = nullptr;
        std::size_t position_ = 0;           // the next stored factor
        std::uint32_t pendingTexts_ = 0;     // the marked texts not yet passed
        std::optional<DuplicateFactor> text_;  // the entry here, when it is a marked text
    };

    DuplicateFactors() = default;
    // A set that keeps the texts read from `facts` as marks.
    explicit DuplicateFactors(std::shared_ptr<const DuplicateNodeFacts> facts) : facts_(std::move(facts)) {}

    const_iterator begin() const { return const_iterator(this, 0, textsFromFacts_); }
    const_iterator end() const { return const_iterator(this, stored_.size(), 0); }
    std::size_t size() const { return stored_.size() + static_cast<std::size_t>(std::popcount(textsFromFacts_)); }
    bool empty() const { return size() == 0; }

    const_iterator find(EquivalenceDifference difference) const {
        const auto found = lowerBound(difference);
        const auto position = static_cast<std::size_t>(found - stored_.begin());
        // The marks from this difference on, or after it when it is stored.
        if (textsFromFacts_ & bit(difference)) return const_iterator(this, position, textsFromFacts_ & ~(bit(difference) - 1));
        if (found == stored_.end() || !(found->equivalenceDifference() == difference)) return end();
        return const_iterator(this, position, textsFromFacts_ & ~((bit(difference) << 1) - 1));
    }
    std::size_t count(EquivalenceDifference difference) const { return find(difference) == end() ? 0 : 1; }
    // Throws std::out_of_range without a factor for the difference, as std::map::at does.
    DuplicateFactor at(EquivalenceDifference difference) const {
        const auto found = find(difference);
        if (found == end()) throw std::out_of_range("no factor for the difference");
        return found->second;
    }
    // Adds the factor unless the difference has one already; whether it was added. The factor must
    // be of the difference's case.
    bool emplace(EquivalenceDifference difference, DuplicateFactor factor) {
        requireOwnCase(difference, factor);
        if (textsFromFacts_ & bit(difference)) return false;
        const auto found = lowerBound(difference);
        if (found != stored_.end() && found->equivalenceDifference() == difference) return false;
        if (isReadFromOwnFacts(factor)) {
            textsFromFacts_ |= bit(difference);
        } else {
            stored_.insert(found, std::move(factor));
        }
        return true;
    }
    // The factor must be of the difference's case.
    void insert_or_assign(EquivalenceDifference difference, DuplicateFactor factor) {
        requireOwnCase(difference, factor);
        if (isReadFromOwnFacts(factor)) {
            erase(difference);
            textsFromFacts_ |= bit(difference);
            return;
        }
        textsFromFacts_ &= ~bit(difference);
        const auto found = lowerBound(difference);
        if (found != stored_.end() && found->equivalenceDifference() == difference) {
            *found = std::move(factor);
        } else {
            stored_.insert(found, std::move(factor));
        }
    }
    // How many were removed: 0 or 1. The room of a removed factor is given back: sets are kept,
    // and the differences detection removes the hard-link factor of most copies after fetching.
    std::size_t erase(EquivalenceDifference difference) {
        if (textsFromFacts_ & bit(difference)) {
            textsFromFacts_ &= ~bit(difference);
            return 1;
        }
        const auto found = lowerBound(difference);
        if (found == stored_.end() || !(found->equivalenceDifference() == difference)) return 0;
        stored_.erase(found);
        stored_.shrink_to_fit();
        return 1;
    }
    // Room for `count` factors at once, so filling a set grows it once.
    void reserve(std::size_t count) { stored_.reserve(count); }
    // Gives back what growing left unused, for sets that are kept.
    void shrinkToFit() { stored_.shrink_to_fit(); }

private:
    static void requireOwnCase(EquivalenceDifference difference, const DuplicateFactor& factor) {
        if (!(factor.equivalenceDifference() == difference)) assertUnreachable();
    }
    static std::uint32_t bit(EquivalenceDifference difference) { return std::uint32_t(1) << difference.rawValue(); }
    static EquivalenceDifference differenceOfBit(std::uint32_t bits) {
        return *EquivalenceDifference::fromRawValue(std::countr_zero(bits));
    }
    static_assert(EquivalenceDifference::kCount < 32);
    bool isReadFromOwnFacts(const DuplicateFactor& factor) const { return facts_ && factor.textFacts() == facts_.get(); }
    std::vector<DuplicateFactor>::iterator lowerBound(EquivalenceDifference difference) {
        return std::lower_bound(stored_.begin(), stored_.end(), difference, ownCaseBefore);
    }
    std::vector<DuplicateFactor>::const_iterator lowerBound(EquivalenceDifference difference) const {
        return std::lower_bound(stored_.begin(), stored_.end(), difference, ownCaseBefore);
    }
    static bool ownCaseBefore(const DuplicateFactor& factor, EquivalenceDifference difference) {
        return factor.equivalenceDifference() < difference;
    }

    // A difference is either stored or marked, never both.
    std::vector<DuplicateFactor> stored_;
    std::shared_ptr<const DuplicateNodeFacts> facts_;
    std::uint32_t textsFromFacts_ = 0;  // a bit by difference
};

// A scan keeps a set for every copy in its groups: a factor must stay as small as its payloads
// out of line make it.
static_assert(sizeof(DuplicateFactor) <= 24);

}  // namespace quorin
