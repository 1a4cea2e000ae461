/*
 * Turns the enumerator into an Error whose code is its numeric value, here 0.
 */
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationError.h"

namespace quorin {

Error makeError(MediaLibraryEnumerationError error) {
    return Error(kMediaLibraryEnumerationErrorDomain, static_cast<std::int64_t>(error), "The media library has no URL");
}

}  // namespace quorin
