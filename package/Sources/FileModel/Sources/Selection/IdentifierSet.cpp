/*
 * Keeps a sorted array without repeats either inside the object or on the heap, with capacity_
 * telling which union member is live. Single inserts find their place by binary search, append at
 * the end and rotate into position; range inserts append everything first and let restoreOrder
 * sort and drop repeats once. Growth runs through append to reallocate, and release returns the
 * object to the empty inline state.
 */
#include "FileModel/Sources/Selection/IdentifierSet.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quorin {

namespace {

// The set counts its identifiers in 32 bits.
std::uint32_t checkedCount(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many identifiers in a set");
    return static_cast<std::uint32_t>(count);
}

}  // namespace

IdentifierSet::IdentifierSet(std::initializer_list<std::int64_t> identifiers) : IdentifierSet(identifiers.begin(), identifiers.end()) {}

IdentifierSet::IdentifierSet(const std::set<std::int64_t>& identifiers) : IdentifierSet() {
    const std::uint32_t count = checkedCount(identifiers.size());
    if (count > kInlineCapacity) reallocate(count);
    std::copy(identifiers.begin(), identifiers.end(), data());
    size_ = count;
}

IdentifierSet::IdentifierSet(const IdentifierSet& other) : IdentifierSet() {
    if (other.size_ > kInlineCapacity) reallocate(other.size_);
    std::copy_n(other.data(), other.size_, data());
    size_ = other.size_;
}

// Starting from the empty inline state matters: the assignment first calls release, which must
// find no heap block to free.
IdentifierSet::IdentifierSet(IdentifierSet&& other) noexcept : IdentifierSet() {
    *this = std::move(other);
}

IdentifierSet& IdentifierSet::operator=(const IdentifierSet& other) {
    if (this == &other) return *this;
    // The larger copy is built whole before this set lets go of its own block, so a failed
    // allocation leaves the set as it was.
    if (other.size_ > capacity_) return *this = IdentifierSet(other);
    std::copy_n(other.data(), other.size_, data());
    size_ = other.size_;
    return *this;
}

IdentifierSet& IdentifierSet::operator=(IdentifierSet&& other) noexcept {
    if (this == &other) return *this;
    release();
    if (other.isInline()) {
        std::copy_n(other.inline_, other.size_, inline_);
    } else {
        heap_ = other.heap_;
        capacity_ = other.capacity_;
    }
    size_ = other.size_;
    other.size_ = 0;
    // Marking the source inline hands over ownership: its destructor would otherwise free the
    // block this set now holds.
    other.capacity_ = kInlineCapacity;
    return *this;
}

IdentifierSet::~IdentifierSet() {
    release();
}

IdentifierSet::const_iterator IdentifierSet::find(std::int64_t identifier) const {
    const auto found = std::lower_bound(begin(), end(), identifier);
    return found != end() && *found == identifier ? found : end();
}

std::pair<IdentifierSet::const_iterator, bool> IdentifierSet::insert(std::int64_t identifier) {
    // Kept as an index, since append may move the block. Inserting 4 into {2, 5, 9} finds position
    // 1, appends to {2, 5, 9, 4} and rotates to {2, 4, 5, 9}.
    const auto position = static_cast<std::size_t>(std::lower_bound(begin(), end(), identifier) - begin());
    if (position < size_ && data()[position] == identifier) return {begin() + position, false};
    append(identifier);
    std::rotate(data() + position, data() + size_ - 1, data() + size_);
    return {begin() + position, true};
}

IdentifierSet::size_type IdentifierSet::erase(std::int64_t identifier) {
    const auto found = find(identifier);
    if (found == end()) return 0;
    const auto position = found - begin();
    std::copy(data() + position + 1, data() + size_, data() + position);
    --size_;
    return 1;
}

void IdentifierSet::shrinkToFit() {
    if (!isInline() && capacity_ > size_) reallocate(size_);
}

bool operator==(const IdentifierSet& a, const IdentifierSet& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::strong_ordering operator<=>(const IdentifierSet& a, const IdentifierSet& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

void IdentifierSet::reallocate(std::uint32_t capacity) {
    if (capacity <= kInlineCapacity) {
        if (isInline()) return;
        // The pointer shares its storage with inline_, so it is saved before the copy overwrites
        // it.
        std::int64_t* held = heap_;
        std::copy_n(held, size_, inline_);
        delete[] held;
        capacity_ = kInlineCapacity;
        return;
    }
    auto* block = new std::int64_t[capacity];
    std::copy_n(data(), size_, block);
    if (!isInline()) delete[] heap_;
    heap_ = block;
    capacity_ = capacity;
}

void IdentifierSet::append(std::int64_t identifier) {
    // Widening to std::size_t before doubling lets checkedCount see a count past 32 bits instead
    // of a wrapped one.
    if (size_ == capacity_) reallocate(checkedCount(std::size_t{capacity_} * 2));
    data()[size_++] = identifier;
}

// With {3, 7} held and 9, 3 appended, the tail sorts to {3, 9}, the merge gives {3, 3, 7, 9} and
// dropping the repeat leaves {3, 7, 9}.
void IdentifierSet::restoreOrder(size_type sortedBefore) {
    std::int64_t* first = data();
    std::sort(first + sortedBefore, first + size_);
    std::inplace_merge(first, first + sortedBefore, first + size_);
    size_ = static_cast<std::uint32_t>(std::unique(first, first + size_) - first);
}

void IdentifierSet::release() {
    if (!isInline()) delete[] heap_;
    size_ = 0;
    capacity_ = kInlineCapacity;
}

}  // namespace quorin
