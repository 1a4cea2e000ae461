#pragma once
// The file model's errors: raised where an image file cannot be read for its fingerprint. Bridged
// to Error with the domain "FileModel.FileModelError" and the case's value as code.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace quorin {

enum class FileModelError : std::int64_t {
    invalidImageDimensions = -52004,
    invalidImageProperties = -52003,
    invalidImage = -52002,
    imageAccessFailed = -52001,
};

inline constexpr const char* kFileModelErrorDomain = "FileModel.FileModelError";

// The case of a code; none for any code outside -52004 … -52001.
std::optional<FileModelError> fileModelErrorFromRawValue(std::int64_t rawValue);
std::string logDescription(FileModelError error);
// The bridged error; its description is the log text.
Error makeError(FileModelError error);

}  // namespace quorin
