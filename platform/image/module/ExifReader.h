#pragma once
// Reads the facts of an EXIF block (TIFF structure: byte-order header, IFD0, EXIF and GPS IFDs,
// IFD1 with the thumbnail) through exiv2. Damaged blocks give no facts; exiv2 never throws out of
// here.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/image/ExifFacts.h"

namespace quorin::image {

// `tiffData` starts at the TIFF byte-order mark ("II*\0" or "MM\0*").
std::optional<ExifFacts> readExifBlock(const std::uint8_t* tiffData, std::size_t size);

// An EXIF block as APP1 segments and WebP chunks carry it: optionally led by "Exif\0\0".
std::optional<ExifFacts> readExifPayload(const std::uint8_t* data, std::size_t size);

}  // namespace quorin::image
