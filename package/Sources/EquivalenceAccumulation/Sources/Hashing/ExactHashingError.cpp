/*
 * Builds the Error values that the digest operations return when they fail. The enumerator
 * supplies both the numeric code and, through a fixed switch, the description, so callers pass
 * only the path and, if there is one, the cause.
 */
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingError.h"

#include <string>
#include <utility>

namespace quorin {

std::string_view logDescription(ExactHashingError code) {
    switch (code) {
        case ExactHashingError::hashingFailedForUnknownReason: return "Hashing failed for unknown reason";
        case ExactHashingError::exactHashingFailedToGainAccess: return "Exact hashing failed to gain access";
        case ExactHashingError::exactHashingFailedToRead: return "Exact hashing failed to read";
        case ExactHashingError::exactAudioHashingFailedToGainAccess: return "Exact audio hashing failed to gain access";
        case ExactHashingError::exactAudioHashingFailedToOpen: return "Exact audio hashing failed to open";
        case ExactHashingError::exactAudioHashingFailedToFetchContentSize:
            return "Exact audio hashing failed to fatch content size";
        case ExactHashingError::exactAudioHashingFailedToAnalyze: return "Exact audio hashing failed to analyze";
        case ExactHashingError::exactAudioHashingFailedToRead: return "Exact audio hashing failed to read";
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks a text; only a
    // value cast from outside the enumeration gets here.
    return "Hashing failed for unknown reason";
}

Error exactHashingError(ExactHashingError code, const std::filesystem::path& path, std::optional<Error> underlying) {
    Error error(kFileServicesErrorDomain, static_cast<std::int64_t>(code), std::string(logDescription(code)));
    error.setInfo(Error::kFilePathKey, path);
    // Without a cause, the error is left with no underlying error set.
    if (underlying) error.setUnderlying(std::move(*underlying));
    return error;
}

}  // namespace quorin
