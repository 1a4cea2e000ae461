#pragma once
// A decoded bitmap as the window layer draws it: a QImage (Format_ARGB32, sRGB) holding a copy of
// its pixels. Null when the bitmap is, or when there is no memory for the copy.

#include <QImage>

#include "platform/image/Bitmap.h"

namespace quorin {

QImage imageOf(const image::Bitmap& bitmap);

}  // namespace quorin
