#pragma once
// Why an action of the monitor's interface failed. Every case describes itself with the file
// services' text for a file that can no longer be reached: the user is told the same whatever
// went wrong, while the code tells a maintainer which.

#include <cstdint>

#include "platform/error/Error.h"

namespace quorin {

enum class DuplicatesMonitorActionError : std::uint8_t {
    fileNotFound = 0,
    revealInFinderFailed = 1,
    cleanNotAllowed = 2,
    cleanFailed = 3,
    ignoreFailed = 4,
    unignoreFailed = 5,
    putBackFailed = 6,
    revertFailed = 7,
    iTunesAgentUnavailable = 8,
    photosAgentUnavailable = 9,
};

inline constexpr const char* kDuplicatesMonitorActionErrorDomain = "DuplicatesMonitorActionError";
Error makeDuplicatesMonitorActionError(DuplicatesMonitorActionError error);

}  // namespace quorin
