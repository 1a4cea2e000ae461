#pragma once
// One property in which the copies of a group can differ, 27 in all, with a stable identifier
// (how it is persisted) and three flags:
//   isUserItem   shown to the user among the group's differences (15 of them);
//   isArrangable copies can be ordered by it and their factors carry an arrangement (12);
//   isInternal   used by the engine only (utiType).
// The raw value is the position, 0 to 26. Identifiers compare exactly; "DiskSize", written by
// earlier versions, reads as "Size" everywhere.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quorin {

class EquivalenceDifferenceSet;

class EquivalenceDifference {
public:
    enum Case : int {
        album,
        appVersion,
        artist,
        audioBitrate,
        camera,
        cloud,
        dateOfAccess,
        dateOfCreation,
        dateOfModification,
        duration,
        extension,
        favorite,
        geoLocation,
        hardLinkedGroup,
        imageISO,
        imageSize,
        loved,
        name,
        path,
        photosUUID,
        playCount,
        playDate,
        rating,
        size,
        title,
        utiType,
        software,
    };
    static constexpr int kCount = 27;

    constexpr EquivalenceDifference(Case value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    // None for any integer outside 0...26.
    static std::optional<EquivalenceDifference> fromRawValue(int rawValue);
    // "DiskSize" reads as "Size"; none for a text that names no difference.
    static std::optional<EquivalenceDifference> fromIdentifier(std::string_view identifier);

    // Every difference, in raw-value order.
    static const std::array<EquivalenceDifference, kCount>& all();
    // Each text resolved as by fromIdentifier; unknown texts are skipped, repeats collapse.
    static EquivalenceDifferenceSet differences(const std::vector<std::string>& identifiers);
    // The identifiers of the set, in raw-value order.
    static std::vector<std::string> strings(const EquivalenceDifferenceSet& differences);

    constexpr Case value() const { return value_; }
    constexpr int rawValue() const { return static_cast<int>(value_); }
    const std::string& identifier() const;
    bool isUserItem() const;
    bool isArrangable() const;
    bool isInternal() const;

    friend constexpr bool operator==(EquivalenceDifference a, EquivalenceDifference b) { return a.value_ == b.value_; }
    friend constexpr bool operator<(EquivalenceDifference a, EquivalenceDifference b) { return a.value_ < b.value_; }

private:
    Case value_;
};

// A set of differences held in one word, one bit per raw value: a scan keeps a set for every group
// it found, where a hash set would allocate a node for each member. Iterates in raw-value order;
// every operation is O(1) except iteration, O(members).
class EquivalenceDifferenceSet {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = EquivalenceDifference;
        using difference_type = std::ptrdiff_t;
        using pointer = const EquivalenceDifference*;
        using reference = EquivalenceDifference;

        const_iterator() = default;
        explicit const_iterator(std::uint32_t remaining) : remaining_(remaining) {}

        EquivalenceDifference operator*() const {
            return EquivalenceDifference(static_cast<EquivalenceDifference::Case>(std::countr_zero(remaining_)));
        }
        const_iterator& operator++() {
            remaining_ &= remaining_ - 1;
            return *this;
        }
        const_iterator operator++(int) {
            const auto before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const_iterator, const_iterator) = default;

    private:
        std::uint32_t remaining_ = 0;  // the members not yet visited
    };
    using iterator = const_iterator;
    using value_type = EquivalenceDifference;
    using size_type = std::size_t;

    EquivalenceDifferenceSet() = default;
    EquivalenceDifferenceSet(std::initializer_list<EquivalenceDifference> differences) {
        for (auto difference : differences) insert(difference);
    }

    const_iterator begin() const { return const_iterator(bits_); }
    const_iterator end() const { return const_iterator(); }
    size_type size() const { return static_cast<size_type>(std::popcount(bits_)); }
    bool empty() const { return bits_ == 0; }
    bool contains(EquivalenceDifference difference) const { return (bits_ & bit(difference)) != 0; }
    size_type count(EquivalenceDifference difference) const { return contains(difference) ? 1 : 0; }

    // Whether it was added (it was not a member).
    bool insert(EquivalenceDifference difference) {
        const bool added = !contains(difference);
        bits_ |= bit(difference);
        return added;
    }
    // How many were removed: 0 or 1.
    size_type erase(EquivalenceDifference difference) {
        const auto removed = count(difference);
        bits_ &= ~bit(difference);
        return removed;
    }
    void clear() { bits_ = 0; }

    friend bool operator==(EquivalenceDifferenceSet, EquivalenceDifferenceSet) = default;

private:
    static std::uint32_t bit(EquivalenceDifference difference) { return std::uint32_t(1) << difference.rawValue(); }
    static_assert(EquivalenceDifference::kCount <= 32);

    std::uint32_t bits_ = 0;
};

}  // namespace quorin

template <>
struct std::hash<quorin::EquivalenceDifference> {
    std::size_t operator()(quorin::EquivalenceDifference d) const noexcept { return std::hash<int>()(d.rawValue()); }
};
