#pragma once
// The one error the library enumeration tasks share: the request's library node has no URL.
// Bridged to Error with the domain "FileSystemEnumeration.MediaLibraryEnumerationError" and code 0.

#include <cstdint>

#include "platform/error/Error.h"

namespace quorin {

enum class MediaLibraryEnumerationError : std::int64_t {
    invalidLibraryURL = 0,
};

inline constexpr const char* kMediaLibraryEnumerationErrorDomain = "FileSystemEnumeration.MediaLibraryEnumerationError";

Error makeError(MediaLibraryEnumerationError error);

}  // namespace quorin
