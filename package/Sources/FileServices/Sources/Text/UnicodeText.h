#pragma once
// Text as the comparisons of copies need it. File names and paths arrive as bytes; these helpers
// never change the bytes a caller keeps, they only decide how two texts compare or how a name is
// read for pattern matching.
//
// Canonical equality: two texts are equal when they are the same Unicode text up to canonical
// equivalence (a precomposed "é" equals "e" + combining acute). Texts that are not valid UTF-8 are
// compared byte for byte: decoding them would let two different names compare equal.

#include <cstddef>
#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace quorin {

bool isValidUTF8(std::string_view text);

bool canonicallyEqual(std::string_view a, std::string_view b);
// Agrees with canonicallyEqual: canonically equal texts hash alike.
std::size_t canonicalHash(std::string_view text);

// The text as UTF-16 for matching; bytes that are not UTF-8 become U+FFFD. The result is for
// reading only: a name decoded this way is never written back in place of its bytes. Only the first
// 2^31 - 1 bytes are read.
icu::UnicodeString decodeLossily(std::string_view text);
std::string utf8(const icu::UnicodeString& text);

}  // namespace quorin
