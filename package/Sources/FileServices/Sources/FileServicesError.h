#pragma once
// The error codes of the file services, the digest routines, the folder walks and the library
// agents. Bridged to Error with the domain "FileServicesError.FileServicesError" and the case's
// value as code; the log text travels as the error's description, so log entries name the cause.
// Producers hand these to their callers as failed results, except enumerationFailedOnURL, which
// the folder walks only log.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace quorin {

enum class FileServicesError : std::int64_t {
    photosRequestFailed = -31099,
    iTunesAlreadyInUse = -31093,
    iTunesNotAllowedToUse = -31092,
    unableToOpenITunesBridge = -31091,
    photosOpeningFailed = -31084,
    photosAlreadyInUse = -31083,
    photosNotAllowedToUse = -31082,
    unableToOpenPhotosBridge = -31081,
    exactAudioHashingFailedToRead = -31075,
    exactAudioHashingFailedToAnalyze = -31074,
    exactAudioHashingFailedToFetchContentSize = -31073,
    exactAudioHashingFailedToOpen = -31072,
    exactAudioHashingFailedToGainAccess = -31071,
    imageHashingFailedToHash = -31062,
    imageHashingFailedToGainAccess = -31061,
    exactHashingFailedToAnalyze = -31053,
    exactHashingFailedToRead = -31052,
    exactHashingFailedToGainAccess = -31051,
    hashingFailedForUnknownReason = -31022,
    noMatchingNode = -31021,
    enumerationFailedOnURL = -31011,
};

inline constexpr const char* kFileServicesErrorDomain = "FileServicesError.FileServicesError";

// The case of a code; none for every integer that is not one of the 21 codes above.
std::optional<FileServicesError> fileServicesErrorFromRawValue(std::int64_t rawValue);
std::string logDescription(FileServicesError error);
Error makeError(FileServicesError error);

}  // namespace quorin
