/*
 * Gives the text for an event source and turns a stored number back into a source.
 */
#include "DuplicatesMonitor/Sources/Analytics/EventSource.h"

namespace quorin {

std::string eventSourceLabel(EventSource source) {
    switch (source) {
        case EventSource::menu: return "Menu";
        case EventSource::kebabMenu: return "Kebab Menu";
        case EventSource::notification: return "Notification";
        case EventSource::allNeat: return "From All Neat";
        case EventSource::scanning: return "From Scanning";
        case EventSource::settings: return "Settings";
        case EventSource::emptyState: return "From Empty State";
        case EventSource::allRemovedState: return "From All Removed State";
        case EventSource::reviewInProgress: return "From Review In Progress";
        case EventSource::introPopup: return "From Intro Popup";
        case EventSource::statusBar: return "From Status Bar";
    }
    // Reached only by a value outside the enum.
    return {};
}

std::optional<EventSource> eventSourceFromRaw(std::int64_t raw) {
    // Checked before the cast because the enum is eight bits wide: 256 would wrap to 0 and pass
    // for menu. A source added after statusBar must also move this bound.
    if (raw < 0 || raw > static_cast<std::int64_t>(EventSource::statusBar)) return std::nullopt;
    return static_cast<EventSource>(raw);
}

}  // namespace quorin
