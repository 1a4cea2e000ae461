#pragma once
// The facts of an EXIF block as the image layer keeps them. They are read by the EXIF reader of the
// codec module (module/ExifReader.h).

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image/ImageProperties.h"

namespace quorin::image {

struct ExifFacts {
    std::optional<std::int64_t> orientation;
    std::optional<PropertyMap> exif;
    std::optional<PropertyMap> tiff;
    std::optional<PropertyMap> gps;
    std::vector<std::uint8_t> jpegThumbnail;  // empty when the block has none
};

// Copies the facts into properties (orientation at the top level).
void mergeExifFacts(ExifFacts facts, ImageProperties& properties);

}  // namespace quorin::image
