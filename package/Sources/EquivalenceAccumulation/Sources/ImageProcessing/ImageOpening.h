#pragma once
// Opening an image file for its facts: one managed disk session around the whole read, the file
// reopened without following links and, when the walk's identity is known, checked to be the file
// the walk saw.

#include <functional>
#include <optional>

#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"
#include "base/Sources/FileUrl.h"
#include "platform/error/Result.h"
#include "platform/image/ImageSource.h"

namespace quorin {

// Receives the open image; it must not keep the source beyond its return.
using ImageSourceHandler = std::function<Result<void>(const image::ImageSource&)>;

// The disk session's purpose.
inline constexpr const char* kProcessImagePurpose = "processImage(at:handler:)";

struct ImageOpeningOptions {
    // What the walk saw; another file at the path, or this one changed, is not read.
    std::optional<image::FileIdentity> expectedIdentity;
    image::DecodeLimits limits;
};

// Runs the handler once with the open image inside one disk session, ended on every path.
// -52001 when the disk refuses the session; -52002 (its cause underneath) when the file is no
// complete, readable image; otherwise the handler's own result. An exception escaping the
// handler's library calls becomes -52002 as well, never a crash.
Result<void> processImage(const FileUrl& url, const ImageSourceHandler& handler, DiskAdmission& admission = defaultDiskAdmission(),
                          const ImageOpeningOptions& options = {});

}  // namespace quorin
