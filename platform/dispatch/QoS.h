#pragma once
// Quality-of-service lanes. A pool worker always takes the oldest task of the highest non-empty lane.

#include <cstddef>

namespace quorin::dispatch {

enum class QoS { background = 0, utility = 1, normal = 2, userInitiated = 3, userInteractive = 4 };

inline constexpr std::size_t kQoSLaneCount = 5;

const char* qosName(QoS qos);

}  // namespace quorin::dispatch
