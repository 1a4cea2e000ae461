#pragma once
// Which decoder reads an image, told by the first bytes of the data (never by the file name).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorin::image {

enum class ImageFormat { jpeg, png, gif, bmp, tiff, webp, heif };

const char* formatName(ImageFormat format);

// `header` holds the first bytes of the data (at least 32 when the data is that long).
std::optional<ImageFormat> sniffFormat(const std::uint8_t* header, std::size_t size);

}  // namespace quorin::image
