#pragma once
// Bag: a counted multiset. Each distinct element has a signed 64-bit counter, which may be zero or
// negative. count() is the number of distinct elements, not the sum of the counters.
// updateCounter() removes an element whose counter reaches zero; union adds counters and never
// removes anything. Iteration order is the hash table's: unspecified, stable while unchanged.
// Inserting, removing and looking up are O(1) on average; union is O(size of the other bag).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Tools/Sources/Unitable.h"

namespace quorin {

template <typename Element, typename Hash = std::hash<Element>>
class Bag {
public:
    using Contents = std::unordered_map<Element, std::int64_t, Hash>;
    using const_iterator = typename Contents::const_iterator;

    Bag() = default;
    // Takes the contents as they are, zero and negative counters included.
    explicit Bag(Contents contents) : contents_(std::move(contents)) {}
    // One counter per distinct element: its number of occurrences.
    Bag(std::initializer_list<Element> elements) {
        for (const auto& element : elements) insert(element);
    }
    // updateCounter() with each pair in order: repeated elements add up, a zero changes nothing.
    static Bag withValuesAndCounts(std::initializer_list<std::pair<Element, std::int64_t>> pairs) {
        Bag bag;
        for (const auto& [value, counter] : pairs) bag.updateCounter(value, counter);
        return bag;
    }

    void updateCounter(const Element& value, std::int64_t delta) {
        if (delta == 0) return;
        auto it = contents_.find(value);
        const std::int64_t updated = checkedSum(it == contents_.end() ? 0 : it->second, delta);
        if (updated == 0) {
            if (it != contents_.end()) contents_.erase(it);
        } else if (it == contents_.end()) {
            contents_.emplace(value, updated);
        } else {
            it->second = updated;
        }
    }
    void insert(const Element& value) { updateCounter(value, 1); }
    void remove(const Element& value) { updateCounter(value, -1); }

    // The element's counter, 0 when absent.
    std::int64_t count(const Element& value) const {
        auto it = contents_.find(value);
        return it == contents_.end() ? 0 : it->second;
    }
    // Only a counter above zero counts as contained.
    bool contains(const Element& value) const { return count(value) > 0; }

    // The stored counter (none when absent); setting none removes the element, a number is stored
    // as it is (0 and negatives included).
    std::optional<std::int64_t> counter(const Element& value) const {
        auto it = contents_.find(value);
        if (it == contents_.end()) return std::nullopt;
        return it->second;
    }
    void setCounter(const Element& value, std::optional<std::int64_t> counter) {
        if (counter) {
            contents_[value] = *counter;
        } else {
            contents_.erase(value);
        }
    }

    std::size_t count() const { return contents_.size(); }
    bool isEmpty() const { return contents_.empty(); }
    std::optional<std::pair<Element, std::int64_t>> first() const {
        if (contents_.empty()) return std::nullopt;
        return *contents_.begin();
    }
    const_iterator begin() const { return contents_.begin(); }
    const_iterator end() const { return contents_.end(); }
    const Contents& contents() const { return contents_; }

    // Adds the other bag's counters; sums of zero stay as entries.
    void formUnion(const Bag& other) {
        for (const auto& [value, counter] : other.contents_) {
            auto& stored = contents_[value];
            stored = checkedSum(stored, counter);
        }
    }
    Bag unionWith(const Bag& other) const {
        Bag result;
        result.formUnion(*this);
        result.formUnion(other);
        return result;
    }
    friend void formUnion(Bag& a, const Bag& b) { a.formUnion(b); }
    friend Bag unionWith(const Bag& a, const Bag& b) { return a.unionWith(b); }

    friend bool operator==(const Bag& a, const Bag& b) { return a.contents_ == b.contents_; }

    // Independent of iteration order, so equal bags hash alike.
    std::size_t hash() const {
        std::size_t folded = std::hash<std::size_t>()(contents_.size());
        for (const auto& [value, counter] : contents_) {
            folded ^= std::hash<std::int64_t>()(counter) ^ Hash()(value);
        }
        return std::hash<std::size_t>()(folded);
    }

private:
    // Overflowing a counter is a caller error; wrapping around would silently corrupt the count.
    static std::int64_t checkedSum(std::int64_t a, std::int64_t b) {
        std::int64_t sum = 0;
        if (__builtin_add_overflow(a, b, &sum)) {
            std::fputs("Bag counter overflow\n", stderr);
            std::abort();
        }
        return sum;
    }

    Contents contents_;
};

}  // namespace quorin

template <typename Element, typename Hash>
struct std::hash<quorin::Bag<Element, Hash>> {
    std::size_t operator()(const quorin::Bag<Element, Hash>& bag) const noexcept { return bag.hash(); }
};
