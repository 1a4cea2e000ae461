#pragma once
// Counters with a limit, for counting evidence until a threshold is met (the smart-rule
// suggestions count agreeing selection changes and the node kinds taking part).
//
// - SimpleLimitableCounter<T>: a value and a fixed limit; prints as "3/5".
// - UniqueInstancesLimitableCounter<Instance>: counts how many distinct instances currently have a
//   positive net count; prints as "2/3 : audio (1), image (2)." (entries sorted as text), or just
//   "0/4" while no instance counts.
// Both reach their limit when value >= limit. Value types; not synchronised.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FileModel/Sources/Node/NodeType.h"
#include "Tools/Sources/Bag.h"

namespace quorin {

template <typename T>
struct SimpleLimitableCounter {
    T value{};
    T limit{};

    bool isLimitReached() const { return value >= limit; }
    std::string description() const { return std::to_string(value) + "/" + std::to_string(limit); }
};

// The text of an instance in a counter's description: a node kind by its case name ("audio").
std::string limitableCounterInstanceText(NodeType type);
inline std::string limitableCounterInstanceText(const std::string& text) { return text; }

template <typename Instance, typename Hash = std::hash<Instance>>
class UniqueInstancesLimitableCounter {
public:
    explicit UniqueInstancesLimitableCounter(std::int64_t limit = 0) : limit_(limit) {}

    std::int64_t value() const { return value_; }
    std::int64_t limit() const { return limit_; }
    bool isLimitReached() const { return value_ >= limit_; }

    // Adds `delta` to the instance's net count; O(number of distinct instances held).
    void updateCounterForInstance(const Instance& instance, std::int64_t delta) {
        counters_.updateCounter(instance, delta);
        value_ = static_cast<std::int64_t>(
            std::count_if(counters_.begin(), counters_.end(), [](const auto& entry) { return entry.second > 0; }));
    }
    std::int64_t count(const Instance& instance) const { return counters_.count(instance); }

    std::string description() const {
        std::string text = std::to_string(value_) + "/" + std::to_string(limit_);
        if (value_ < 1) return text;
        std::vector<std::string> entries;
        for (const auto& [instance, count] : counters_) {
            entries.push_back(limitableCounterInstanceText(instance) + " (" + std::to_string(count) + ")");
        }
        std::sort(entries.begin(), entries.end());
        text += " : ";
        for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
        return text + ".";
    }

private:
    Bag<Instance, Hash> counters_;
    std::int64_t value_ = 0;
    std::int64_t limit_;
};

}  // namespace quorin
