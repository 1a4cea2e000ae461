#pragma once
// Edit distances over arrays of characters (any element type with ==; the similar-audio grouping
// passes grapheme tokens, one per user-perceived character).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorin {

struct LevenshteinResult {
    std::int64_t distance = 0;
    // The length of the longer array.
    std::int64_t maxLength = 0;
};

// The edit distance, computed with two rows over the shorter array. O(|a| × |b|).
template <typename T>
LevenshteinResult Levenshtein_distance(std::span<const T> a, std::span<const T> b) {
    const auto longer = a.size() >= b.size() ? a : b;
    const auto shorter = a.size() >= b.size() ? b : a;
    const auto maxLength = static_cast<std::int64_t>(longer.size());
    if (longer.empty()) return {0, maxLength};
    if (shorter.empty()) return {maxLength, maxLength};
    std::vector<std::int64_t> previous(shorter.size() + 1);
    std::vector<std::int64_t> current(shorter.size() + 1);
    for (std::size_t j = 0; j <= shorter.size(); ++j) previous[j] = static_cast<std::int64_t>(j);
    for (std::size_t i = 1; i <= longer.size(); ++i) {
        current[0] = static_cast<std::int64_t>(i);
        for (std::size_t j = 1; j <= shorter.size(); ++j) {
            const std::int64_t substitution = previous[j - 1] + (longer[i - 1] == shorter[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return {previous[shorter.size()], maxLength};
}

// 0 for equal arrays; else the edit distance divided by the longer length.
template <typename T>
double Levenshtein_normalizedDistance(std::span<const T> a, std::span<const T> b) {
    if (std::equal(a.begin(), a.end(), b.begin(), b.end())) return 0;
    const auto result = Levenshtein_distance(a, b);
    if (result.maxLength <= 0) return 1;
    return static_cast<double>(result.distance) / static_cast<double>(result.maxLength);
}

// A lower bound of the normalised distance from the lengths alone: (longer − shorter) ÷ longer,
// and 1 for two empty arrays.
template <typename T>
double Levenshtein_estimatedDistance(std::span<const T> a, std::span<const T> b) {
    const auto longer = static_cast<double>(std::max(a.size(), b.size()));
    const auto shorter = static_cast<double>(std::min(a.size(), b.size()));
    if (longer <= 0) return 1;
    return (longer - shorter) / longer;
}

// The edit distance when it is at most `limit`, else nothing. Only the cells within `limit` of
// the diagonal can hold such a distance, so it costs O(limit × length).
template <typename T>
std::optional<std::size_t> boundedLevenshteinDistance(std::span<const T> a, std::span<const T> b, std::size_t limit) {
    const auto longer = a.size() >= b.size() ? a : b;
    const auto shorter = a.size() >= b.size() ? b : a;
    const std::size_t n = longer.size();
    const std::size_t m = shorter.size();
    if (n - m > limit) return std::nullopt;
    if (m == 0) return n;
    const std::size_t beyond = limit + 1;
    // Cells outside the band hold `beyond`: more than any distance the caller accepts.
    std::vector<std::size_t> previous(m + 1, beyond);
    std::vector<std::size_t> current(m + 1, beyond);
    for (std::size_t j = 0; j <= std::min(m, limit); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t from = i > limit ? i - limit : 1;
        const std::size_t to = std::min(m, i + limit);
        // Only the band's two edges need resetting: the band moves right by one cell per row.
        current[0] = i <= limit ? i : beyond;
        if (from > 1) current[from - 1] = beyond;
        if (to < m) current[to + 1] = beyond;
        std::size_t rowBest = current[0];
        for (std::size_t j = from; j <= to; ++j) {
            const std::size_t substitution = previous[j - 1] + (longer[i - 1] == shorter[j - 1] ? 0 : 1);
            const std::size_t cell = std::min({previous[j] + 1, current[j - 1] + 1, substitution, beyond});
            current[j] = cell;
            rowBest = std::min(rowBest, cell);
        }
        if (rowBest > limit) return std::nullopt;
        std::swap(previous, current);
    }
    if (previous[m] > limit) return std::nullopt;
    return previous[m];
}

}  // namespace quorin
