#pragma once
// Checks of UTF-8 that need no library: what the log, error texts and the settings store use to
// tell text that may be kept as it is from bytes that must be escaped or stored as bytes.

#include <cstddef>
#include <string_view>

namespace quorin::utf8 {

// The length of the valid UTF-8 sequence that starts at text[i], or 0 when the byte there starts
// none (a stray continuation byte, an overlong form, a surrogate, a cut sequence, above U+10FFFF).
std::size_t sequenceLength(std::string_view text, std::size_t i);

bool isValid(std::string_view text);

}  // namespace quorin::utf8
