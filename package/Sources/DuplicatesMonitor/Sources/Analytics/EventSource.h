#pragma once
// The part of the monitor's interface an action was started from. Its label is what the action's
// analytics event carries as its label.

#include <cstdint>
#include <optional>
#include <string>

namespace quorin {

enum class EventSource : std::uint8_t {
    menu = 0,
    kebabMenu = 1,
    notification = 2,
    allNeat = 3,
    scanning = 4,
    settings = 5,
    emptyState = 6,
    allRemovedState = 7,
    reviewInProgress = 8,
    introPopup = 9,
    statusBar = 10,
};

std::string eventSourceLabel(EventSource source);
// None for a value no source has (above 10 or negative).
std::optional<EventSource> eventSourceFromRaw(std::int64_t raw);

}  // namespace quorin
