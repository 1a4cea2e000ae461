#pragma once
// Resource values of a location: what the file system says about it, plus the two size keys of
// FileUrl (QNURLDiskSizeKey, QNURLExactSizeKey: for a folder or volume the sums over its contents).
// Symbolic links are described as themselves, never followed.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "base/Sources/DateExtensions.h"
#include "base/Sources/FileUrl.h"
#include "platform/error/Result.h"

namespace quorin {

inline constexpr const char* QNURLIsDirectoryKey = "isDirectory";              // bool
inline constexpr const char* QNURLIsVolumeKey = "isVolume";                    // bool: a mount point
inline constexpr const char* QNURLIsSymbolicLinkKey = "isSymbolicLink";        // bool
inline constexpr const char* QNURLIsRegularFileKey = "isRegularFile";          // bool
inline constexpr const char* QNURLFileSizeKey = "fileSize";                    // int64: logical bytes
inline constexpr const char* QNURLFileAllocatedSizeKey = "fileAllocatedSize";  // int64: allocated bytes
inline constexpr const char* QNURLNameKey = "name";                            // string: the last component
inline constexpr const char* QNURLContentModificationDateKey = "contentModificationDate";  // Date

using ResourceValue = std::variant<bool, std::int64_t, std::string, Date>;
using ResourceValues = std::map<std::string, ResourceValue>;

// Reads the file-system keys among `keys` (unknown keys are left out) on the calling thread.
Result<ResourceValues> readResourceValues(const FileUrl& url, const std::set<std::string>& keys);

// Reads the keys on a background pool (utility QoS) and calls `completion` there with the values
// and no error, or with an empty dictionary and the error. A size key that is not cached on the
// location is computed: for a folder or volume by walking it inside security-scoped access (when
// access cannot begin the size keys are left out, never reported as 0), for anything else from its
// allocated and logical size. Computed sizes are cached on the location under both keys.
void getResourceValuesForKeys(const FileUrl& url, std::set<std::string> keys,
                              std::function<void(ResourceValues values, std::optional<Error> error)> completion);

}  // namespace quorin
