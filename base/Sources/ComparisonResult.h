#pragma once
// The result of a three-way comparison: ascending when the left side comes first.

namespace quorin {

enum class ComparisonResult : int { ascending = -1, same = 0, descending = 1 };

constexpr ComparisonResult inversed(ComparisonResult result) {
    return static_cast<ComparisonResult>(-static_cast<int>(result));
}

}  // namespace quorin
