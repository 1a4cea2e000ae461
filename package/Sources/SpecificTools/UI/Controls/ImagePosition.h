#pragma once
// Where a button shows its image against its title. Leading and trailing follow the writing
// direction; the buttons here place an image only left, right, above or below.

namespace quorin {

enum class ImagePosition { noImage, imageOnly, left, right, below, above, overlaps, leading, trailing };

}  // namespace quorin
