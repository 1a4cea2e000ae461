#pragma once
// The byte-count count styles (file, memory, decimal, binary) with their names and the binary test.

#include <string>
#include <string_view>

namespace quorin {

enum class ByteCountStyle : int { file = 0, memory = 1, decimal = 2, binary = 3 };

inline constexpr ByteCountStyle kDefaultByteCountStyle = ByteCountStyle::file;

// Memory and binary styles count in powers of 1024; file and decimal in powers of 1000.
constexpr bool isBinary(ByteCountStyle style) {
    return style == ByteCountStyle::memory || style == ByteCountStyle::binary;
}

// Setting the binary flag: a change of kind gives binary or decimal; no change keeps the style.
ByteCountStyle withBinary(ByteCountStyle style, bool binary);

// "file", "memory", "decimal", "binary".
std::string stringValue(ByteCountStyle style);

// The style of that name; any other name gives the default (file), so parsing never fails.
ByteCountStyle byteCountStyleFromString(std::string_view name);

}  // namespace quorin
