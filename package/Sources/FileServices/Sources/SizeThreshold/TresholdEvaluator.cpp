#include "FileServices/Sources/SizeThreshold/TresholdEvaluator.h"

#include <algorithm>
#include <cstddef>

namespace quorin {

namespace {

// Wide enough for any sum of 64-bit sizes over any number of files that fits in memory.
__extension__ using Total = __int128;

struct SizeAndCount {
    std::int64_t size;
    std::int64_t count;
};

// For one distinct size: the shares of all bytes and of all files that lie above it.
struct FractionsOfSizeAndCount {
    double sizeFraction;
    double countFraction;
};

std::vector<SizeAndCount> distinctSizes(std::vector<std::int64_t> sizes) {
    std::sort(sizes.begin(), sizes.end());
    std::vector<SizeAndCount> entries;
    for (auto size : sizes) {
        if (!entries.empty() && entries.back().size == size) {
            ++entries.back().count;
        } else {
            entries.push_back({size, 1});
        }
    }
    return entries;
}

// With all sizes 0 every size share is not a number, which no comparison below accepts.
std::vector<FractionsOfSizeAndCount> fractionsAbove(const std::vector<SizeAndCount>& entries) {
    std::vector<Total> bytesUpTo;
    std::vector<Total> filesUpTo;
    Total bytes = 0;
    Total files = 0;
    for (const auto& entry : entries) {
        bytes += static_cast<Total>(entry.size) * entry.count;
        files += entry.count;
        bytesUpTo.push_back(bytes);
        filesUpTo.push_back(files);
    }
    const auto totalBytes = static_cast<double>(bytes);
    const auto totalFiles = static_cast<double>(files);
    std::vector<FractionsOfSizeAndCount> fractions;
    fractions.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fractions.push_back({1.0 - static_cast<double>(bytesUpTo[i]) / totalBytes,
                             1.0 - static_cast<double>(filesUpTo[i]) / totalFiles});
    }
    return fractions;
}

}  // namespace

std::int64_t TresholdEvaluator::automaticThreshold(std::vector<std::int64_t> sizes, double maximumSizeFractionToSacrifice) {
    if (sizes.empty()) return 0;
    const auto entries = distinctSizes(std::move(sizes));
    const auto fractions = fractionsAbove(entries);

    // The last entry whose files above it keep at least the required share of the bytes.
    const double keptShare = 1.0 - maximumSizeFractionToSacrifice;
    std::size_t n = 0;
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        if (fractions[i].sizeFraction >= keptShare) n = i;
    }

    auto gain = [&](std::size_t i) { return fractions[i].sizeFraction - fractions[i].countFraction; };
    std::size_t low = 0;
    if (n >= 2) {
        std::size_t middle = n / 2;
        std::size_t high = n;
        while (middle != low && middle != high) {
            const std::size_t a = (low + middle) / 2;
            const std::size_t b = (middle + high - 1) / 2;
            if (gain(a) >= gain(b)) {
                high = middle;
                middle = a;
            } else {
                high -= 1;
                low = middle;
                middle = b;
            }
        }
    }
    return entries[low].size;
}

}  // namespace quorin
