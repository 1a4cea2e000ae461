#pragma once
// The plain byte-count text of file sizes (decimal units, as file managers show them): "Zero KB",
// "1 byte", "999 bytes", "12 KB", "1.5 MB", "1.23 GB". Kilobytes show no fraction, megabytes one
// digit, larger units two; trailing zeros are dropped; the decimal separator is the locale's.

#include <cstdint>
#include <string>

namespace quorin {

std::string fileStyleByteCountText(std::int64_t byteCount);

}  // namespace quorin
