/*
 * Moves file-service failures between four forms: a raw integer code, the enum case, a log text
 * and a general Error. Incoming integers go through fileServicesErrorFromRawValue(), which lets
 * through just the listed codes. Outgoing cases go through makeError(), which joins the domain,
 * the numeric value and the text from logDescription(). The functions keep no state, so they can
 * be called in any order and from any thread.
 */
#include "FileServices/Sources/FileServicesError.h"

namespace quorin {

// The enum has a fixed underlying type, so casting an arbitrary 64-bit integer to it is well
// defined, but the result need not be a named case. The switch does the filtering: -31021 comes
// back as noMatchingNode, while 0 or -31020 matches no label and ends as none. A case added to the
// enum must be added here too, or its code will be answered as unknown.
std::optional<FileServicesError> fileServicesErrorFromRawValue(std::int64_t rawValue) {
    const auto error = static_cast<FileServicesError>(rawValue);
    switch (error) {
        case FileServicesError::photosRequestFailed:
        case FileServicesError::iTunesAlreadyInUse:
        case FileServicesError::iTunesNotAllowedToUse:
        case FileServicesError::unableToOpenITunesBridge:
        case FileServicesError::photosOpeningFailed:
        case FileServicesError::photosAlreadyInUse:
        case FileServicesError::photosNotAllowedToUse:
        case FileServicesError::unableToOpenPhotosBridge:
        case FileServicesError::exactAudioHashingFailedToRead:
        case FileServicesError::exactAudioHashingFailedToAnalyze:
        case FileServicesError::exactAudioHashingFailedToFetchContentSize:
        case FileServicesError::exactAudioHashingFailedToOpen:
        case FileServicesError::exactAudioHashingFailedToGainAccess:
        case FileServicesError::imageHashingFailedToHash:
        case FileServicesError::imageHashingFailedToGainAccess:
        case FileServicesError::exactHashingFailedToAnalyze:
        case FileServicesError::exactHashingFailedToRead:
        case FileServicesError::exactHashingFailedToGainAccess:
        case FileServicesError::hashingFailedForUnknownReason:
        case FileServicesError::noMatchingNode:
        case FileServicesError::enumerationFailedOnURL: return error;
    }
    // Reached by integers that match no label. The switch has no default, which lets a compiler
    // with switch warnings on point out a case left unlisted.
    return std::nullopt;
}

// The texts are fixed English and are not looked up in the module's bundle.
std::string logDescription(FileServicesError error) {
    switch (error) {
        case FileServicesError::photosRequestFailed: return "Photos request failed";
        case FileServicesError::iTunesAlreadyInUse: return "iTunes is already in use";
        case FileServicesError::iTunesNotAllowedToUse: return "iTunes is not allowed to use";
        case FileServicesError::unableToOpenITunesBridge: return "Unable to open scripting bridge to iTunes";
        case FileServicesError::photosOpeningFailed: return "Photos opening failed";
        case FileServicesError::photosAlreadyInUse: return "Photos is already in use";
        case FileServicesError::photosNotAllowedToUse: return "Photos is not allowed to use";
        case FileServicesError::unableToOpenPhotosBridge: return "Unable to open scripting bridge to Photos";
        case FileServicesError::exactAudioHashingFailedToRead: return "Exact audio hashing failed to read";
        case FileServicesError::exactAudioHashingFailedToAnalyze: return "Exact audio hashing failed to analyze";
        case FileServicesError::exactAudioHashingFailedToFetchContentSize: return "Exact audio hashing failed to fatch content size";
        case FileServicesError::exactAudioHashingFailedToOpen: return "Exact audio hashing failed to open";
        case FileServicesError::exactAudioHashingFailedToGainAccess: return "Exact audio hashing failed to gain access";
        case FileServicesError::imageHashingFailedToHash: return "Image hashing failed to hash";
        case FileServicesError::imageHashingFailedToGainAccess: return "Image hashing failed to gain access";
        case FileServicesError::exactHashingFailedToAnalyze: return "Exact hashing failed to analyze";
        case FileServicesError::exactHashingFailedToRead: return "Exact hashing failed to read";
        case FileServicesError::exactHashingFailedToGainAccess: return "Exact hashing failed to gain access";
        case FileServicesError::hashingFailedForUnknownReason: return "Hashing failed for unknown reason";
        case FileServicesError::noMatchingNode: return "No Matching Node";
        case FileServicesError::enumerationFailedOnURL: return "Did encounter error on enumerating url";
    }
    // A value cast from an unlisted integer gets an empty text instead of running off the end of
    // the function.
    return {};
}

// The case's value becomes the code unchanged, so noMatchingNode yields code -31021 with the text
// "No Matching Node", and fileServicesErrorFromRawValue() turns that code back into the same case.
Error makeError(FileServicesError error) {
    return Error(kFileServicesErrorDomain, static_cast<std::int64_t>(error), logDescription(error));
}

}  // namespace quorin
