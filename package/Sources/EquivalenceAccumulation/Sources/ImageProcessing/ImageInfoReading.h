#pragma once
// What an image's properties say about it, as the model keeps it: pixel size turned by the
// orientation tag, lens, creation date with its sub-second part, writing software and location.
//
// Missing or mistyped metadata leaves a fact absent and never fails the read; only the pixel size
// is required. The location needs both coordinates (hemisphere applied by the image layer) and
// the GPS date and time stamps: without a time stamp the position is not trusted as one.

#include <cstdint>
#include <optional>

#include "FileModel/Sources/ItemInfo/ImageInfo.h"
#include "platform/error/Result.h"
#include "platform/image/ImageSource.h"

namespace quorin {

// The image facts of image 0: -52003 (invalid image properties) when there are none, -52004
// (invalid image dimensions) when a side is missing, not an integer or not positive.
Result<ImageInfoPtr> makeImageInfo(const image::ImageSource& source);
Result<ImageInfoPtr> makeImageInfo(const image::ImageProperties& properties);

// The sub-second digits of a creation moment as written ("5" is 5): an optional sign, then
// decimal digits only; none for anything else or a value beyond 64 bits.
std::optional<std::int64_t> parseSubsecondDigits(const std::string& text);

// The location of a GPS dictionary, or none when a required part is missing (see above).
ImageLocationPtr makeImageLocation(const image::PropertyMap& gps);

}  // namespace quorin
