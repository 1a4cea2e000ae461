/*
 * Holds both ranges by value and hands out iterators that point into those stored members, with a
 * position and an end for either side. Reading tests the two sides separately, and stepping moves
 * just the sides that have elements left, so the walk runs until both are used up. The zip object
 * must outlive its iterators; a range-for over the temporary that zipWithPadding returns keeps it
 * alive for the loop.
 */
#pragma once
// zipWithPadding(a, b): the two sequences side by side to the end of the longer one, the shorter
// padded with none. Each step yields (optional left, optional right), never both none.
// Both sequences are copied, so temporaries are safe to zip.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <ranges>
#include <utility>

namespace quorin {

template <std::ranges::input_range Left, std::ranges::input_range Right>
class Zip2SequenceWithNilPadding {
public:
    using Element = std::pair<std::optional<std::ranges::range_value_t<Left>>, std::optional<std::ranges::range_value_t<Right>>>;

    class Iterator {
    public:
        using value_type = Element;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(std::ranges::iterator_t<const Left> left, std::ranges::sentinel_t<const Left> leftEnd,
                 std::ranges::iterator_t<const Right> right, std::ranges::sentinel_t<const Right> rightEnd)
            : left_(left), leftEnd_(leftEnd), right_(right), rightEnd_(rightEnd) {}

        // Builds a new pair by value, so changing it leaves the stored ranges as they are. Zipping
        // {1, 2} with {7} reads (1, 7), then (2, none).
        Element operator*() const {
            return {left_ != leftEnd_ ? std::optional(*left_) : std::nullopt,
                    right_ != rightEnd_ ? std::optional(*right_) : std::nullopt};
        }
        // A finished side stays at its end, because stepping an iterator past the end is
        // undefined.
        Iterator& operator++() {
            if (left_ != leftEnd_) ++left_;
            if (right_ != rightEnd_) ++right_;
            return *this;
        }
        // Returns nothing, as an input iterator may, so the position before the step cannot be
        // read from it.
        void operator++(int) { ++*this; }
        bool atEnd() const { return left_ == leftEnd_ && right_ == rightEnd_; }
        friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.atEnd(); }

    private:
        std::ranges::iterator_t<const Left> left_{};
        std::ranges::sentinel_t<const Left> leftEnd_{};
        std::ranges::iterator_t<const Right> right_{};
        std::ranges::sentinel_t<const Right> rightEnd_{};
    };

    Zip2SequenceWithNilPadding(Left left, Right right) : left_(std::move(left)), right_(std::move(right)) {}

    Iterator begin() const {
        return Iterator(std::ranges::begin(left_), std::ranges::end(left_), std::ranges::begin(right_), std::ranges::end(right_));
    }
    std::default_sentinel_t end() const { return {}; }

    // The longer length is the number of steps: sizes 2 and 5 give 5.
    std::size_t underestimatedCount() const
        requires std::ranges::sized_range<const Left> && std::ranges::sized_range<const Right>
    {
        return std::max<std::size_t>(std::ranges::size(left_), std::ranges::size(right_));
    }

private:
    Left left_;
    Right right_;
};

template <std::ranges::input_range Left, std::ranges::input_range Right>
auto zipWithPadding(Left left, Right right) {
    return Zip2SequenceWithNilPadding<Left, Right>(std::move(left), std::move(right));
}

}  // namespace quorin
