/*
 * Renders a session state as one line of text, choosing the wording by kind and reading the
 * payload that goes with it.
 */
#include "DuplicatesMonitor/Sources/LastSessionSection/DuplicatesMonitorSessionInfo.h"

#include <fmt/format.h>

namespace quorin {

std::string describe(const SessionState& state) {
    // Payload pointers are used unchecked because the factories fix the pairing: an in-progress
    // kind holds SessionProgressInfo, lastScan holds LastScanInfo.
    switch (state.kind()) {
        case SessionState::Kind::scanInProgress:
            return fmt::format("scanInProgress {} {}", state.progressInfo()->progress, state.progressInfo()->scanningPath);
        case SessionState::Kind::cleanInProgress:
            return fmt::format("cleanInProgress {} {}", state.progressInfo()->progress, state.progressInfo()->scanningPath);
        case SessionState::Kind::lastScan:
            return fmt::format("lastScan {} bytes {} duplicates", state.lastScanInfo()->duplicatesSize, state.lastScanInfo()->duplicatesCount);
        case SessionState::Kind::noLastScan: return "noLastScan";
        case SessionState::Kind::expired: return "expired";
        case SessionState::Kind::noDuplicatesRemaining: return "noDuplicatesRemaining";
        case SessionState::Kind::infoUnavailable: return "infoUnavailable";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

}  // namespace quorin
