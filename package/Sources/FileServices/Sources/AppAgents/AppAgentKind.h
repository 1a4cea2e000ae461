#pragma once
// Which library application an agent drives, and what the agent is needed for: reading the library
// during a scan, removing items during a cleaning, putting items back. Compared and hashed by case.

#include <cstdint>

namespace quorin {

enum class AppAgentKind : std::uint8_t { iTunes, photos };

enum class AppAgentAction : std::uint8_t { scan, clean, revert };

}  // namespace quorin
