#pragma once
// A set of copy identifiers, kept sorted in one block. A scan keeps several selections for each of
// its groups, and a selection names few copies: a tree set spent a node of 48 bytes on each
// identifier. Here one identifier lives in the set itself, so the common selections (none or
// one copy) allocate nothing; more take one array on the heap, sized to fit once the set is kept
// (shrinkToFit).
//
// Reads as a std::set<std::int64_t>: each identifier is held once and iteration is ascending.
// Finding is O(log n); inserting and erasing one identifier are O(n) (O(log n) when it is the
// largest yet, as identifiers usually come); inserting a range is O(n log n). Iterators are
// pointers into the block: any insert or erase invalidates them.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <set>
#include <type_traits>
#include <utility>

namespace quorin {

class IdentifierSet {
public:
    using value_type = std::int64_t;
    using size_type = std::size_t;
    using const_iterator = const std::int64_t*;
    using iterator = const_iterator;

    IdentifierSet() noexcept : size_(0), capacity_(kInlineCapacity) {}
    IdentifierSet(std::initializer_list<std::int64_t> identifiers);
    template <std::input_iterator Iterator, std::sentinel_for<Iterator> Sentinel>
    IdentifierSet(Iterator first, Sentinel last) : IdentifierSet() {
        insert(first, last);
    }
    // A tree set's identifiers, which are in order already; implicit, so that callers holding one
    // pass it where a set of identifiers is taken.
    IdentifierSet(const std::set<std::int64_t>& identifiers);  // NOLINT(google-explicit-constructor)
    IdentifierSet(const IdentifierSet& other);
    IdentifierSet(IdentifierSet&& other) noexcept;
    IdentifierSet& operator=(const IdentifierSet& other);
    IdentifierSet& operator=(IdentifierSet&& other) noexcept;
    ~IdentifierSet();

    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    size_type size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const_iterator find(std::int64_t identifier) const;
    size_type count(std::int64_t identifier) const { return contains(identifier) ? 1 : 0; }
    bool contains(std::int64_t identifier) const { return find(identifier) != end(); }

    // Where the identifier is, and whether it was added (false when it was there already).
    std::pair<const_iterator, bool> insert(std::int64_t identifier);
    template <std::input_iterator Iterator, std::sentinel_for<Iterator> Sentinel>
    void insert(Iterator first, Sentinel last) {
        if constexpr (std::is_same_v<Iterator, const_iterator>) {
            // This set's own identifiers are in it already, and appending them would move the block
            // they are read from.
            if (std::less_equal<const_iterator>{}(begin(), first) && std::less<const_iterator>{}(first, end())) return;
        }
        const size_type sortedBefore = size_;
        try {
            for (; first != last; ++first) append(*first);
        } catch (...) {
            restoreOrder(sortedBefore);
            throw;
        }
        restoreOrder(sortedBefore);
    }
    // How many were removed: 0 or 1.
    size_type erase(std::int64_t identifier);
    void clear() { size_ = 0; }
    // Gives back what growing left unused, for sets that are kept.
    void shrinkToFit();

    friend bool operator==(const IdentifierSet& a, const IdentifierSet& b);
    // Lexicographic over the ascending identifiers, as std::set orders.
    friend std::strong_ordering operator<=>(const IdentifierSet& a, const IdentifierSet& b);

private:
    static constexpr std::uint32_t kInlineCapacity = 1;

    bool isInline() const { return capacity_ == kInlineCapacity; }
    std::int64_t* data() { return isInline() ? inline_ : heap_; }
    const std::int64_t* data() const { return isInline() ? inline_ : heap_; }
    // Makes room for `capacity` identifiers, keeping those held.
    void reallocate(std::uint32_t capacity);
    void append(std::int64_t identifier);
    // Sorts the identifiers after the first `sortedBefore` (which are in order) into place and
    // drops repeats.
    void restoreOrder(size_type sortedBefore);
    void release();

    std::uint32_t size_;
    // kInlineCapacity exactly when the identifiers are inline; a heap block is always larger.
    std::uint32_t capacity_;
    union {
        std::int64_t inline_[kInlineCapacity];
        std::int64_t* heap_;
    };
};

// A selection configuration holds one for every selection offered for every group.
static_assert(sizeof(IdentifierSet) == 16);

}  // namespace quorin
