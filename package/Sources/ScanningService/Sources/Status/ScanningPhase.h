#pragma once
// Where a scan stands. A status does not store it: it follows from which of its dates are set.

#include <cstdint>
#include <optional>

namespace quorin {

enum class ScanningPhase : std::int64_t {
    initial = 0,                               // not started
    enumerating = 1,                           // the scan locations are walked
    matchingAndAccumulating = 2,               // the walk is over; nodes are matched and grouped
    differencesDetectionAndAutoselection = 3,  // grouping is over; results are built
    finished = 4,
};

constexpr std::optional<ScanningPhase> scanningPhaseFromRawValue(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<ScanningPhase>(rawValue);
}

}  // namespace quorin
