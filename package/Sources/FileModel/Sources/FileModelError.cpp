/*
 * Converts the image errors between enum case, integer code and bridged Error. The code is the
 * case's own value, so a code taken from an Error made here leads back to its case.
 */
#include "FileModel/Sources/FileModelError.h"

namespace quorin {

// For example, -52002 gives invalidImage, while -52005 matches no case and gives none.
std::optional<FileModelError> fileModelErrorFromRawValue(std::int64_t rawValue) {
    switch (static_cast<FileModelError>(rawValue)) {
        case FileModelError::invalidImageDimensions:
        case FileModelError::invalidImageProperties:
        case FileModelError::invalidImage:
        case FileModelError::imageAccessFailed: return static_cast<FileModelError>(rawValue);
    }
    return std::nullopt;
}

std::string logDescription(FileModelError error) {
    switch (error) {
        case FileModelError::invalidImageDimensions: return "Fetch image from url failed. Invalid image dimensions.";
        case FileModelError::invalidImageProperties: return "Fetch image from url failed. Invalid image properties.";
        case FileModelError::invalidImage: return "Fetch image from url failed. Invalid image.";
        case FileModelError::imageAccessFailed: return "Fetch image from url failed. Access failed.";
    }
    // Reached only by a value cast from outside the four cases; the switch has no default, so
    // compilers can warn when a new case is left out.
    return {};
}

Error makeError(FileModelError error) {
    return Error(kFileModelErrorDomain, static_cast<std::int64_t>(error), logDescription(error));
}

}  // namespace quorin
