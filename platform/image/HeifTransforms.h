#pragma once
// The orientation of a HEIF file's primary image, read from its own boxes: the rotation (irot) and
// mirror (imir) properties associated with the primary item (pitm) in ipma, composed in their order
// and expressed as the EXIF orientation (1-8) that shows the stored pixels the same way.
// libheif reports sizes before these transforms and offers no access to them, hence this reader.
// Only the 'meta' box is read, and only when it is small. A mirror's axis is read as the format's
// text defines it (axis 0 is the vertical axis: left and right swap); some writers read it the other
// way, which changes 2 into 4 and 5 into 7 but never whether the sides are swapped.

#include <cstdint>
#include <optional>

#include "platform/image/ByteSource.h"

namespace quorin::image {

// 1 when the primary image has no transforms; absent when the boxes cannot be read.
std::optional<std::int64_t> readHeifOrientation(const ByteSource& source);

}  // namespace quorin::image
