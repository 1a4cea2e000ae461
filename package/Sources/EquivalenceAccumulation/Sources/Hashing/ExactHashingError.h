#pragma once
// The errors of exact hashing: codes of the file services' error type, in its domain, each with the
// text it is logged under. The error's description is that text; the path of the file and the
// cause (a file, audio or admission error) ride along as user info and underlying error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/error/Error.h"

namespace quorin {

inline constexpr const char* kFileServicesErrorDomain = "FileServicesError.FileServicesError";

enum class ExactHashingError : std::int64_t {
    hashingFailedForUnknownReason = -31022,        // file digest: no size to plan with
    exactHashingFailedToGainAccess = -31051,       // file digest: no disk admission
    exactHashingFailedToRead = -31052,             // file digest: not the scanned file, or unreadable, or changed
    exactAudioHashingFailedToGainAccess = -31071,  // audio digest: no disk admission
    exactAudioHashingFailedToOpen = -31072,        // audio digest: not the scanned file, or no audio container
    exactAudioHashingFailedToFetchContentSize = -31073,  // audio digest: the container has no tag-invariant payload
    exactAudioHashingFailedToAnalyze = -31074,     // audio digest: the payload is empty
    exactAudioHashingFailedToRead = -31075,        // audio digest: unreadable, changed, or not the expected length
};

std::string_view logDescription(ExactHashingError code);

Error exactHashingError(ExactHashingError code, const std::filesystem::path& path,
                        std::optional<Error> underlying = std::nullopt);

}  // namespace quorin
