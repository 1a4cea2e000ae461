#pragma once
// Text as the comparisons of copies need it. File names and paths arrive as bytes; these helpers
// never change the bytes a caller keeps, they only decide how two texts compare or how a name is
// read for pattern matching.
//
// Canonical equality: two texts are equal when they are the same Unicode text up to canonical
// equivalence (a precomposed "é" equals "e" + combining acute). Texts that are not valid UTF-8 are
// compared byte for byte: decoding them would let two different names compare equal.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/unistr.h>

// Declared only: a caller that uses what the look-ups below hand out includes their headers.
U_NAMESPACE_BEGIN
class BreakIterator;
class Locale;
class Normalizer2;
U_NAMESPACE_END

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

// ICU sets up what these hand out (the root locale, the composition data, the character break
// rules) on first use, behind its own once-only guards, in code the thread-race checker does not
// see into: two threads meeting there first were reported as a race. Each is set up once here,
// behind a static, so every later thread is plainly handed what the first one made.
const icu::Locale& rootLocale();
// The composition (NFC) normalizer. Its data is built into ICU.
const icu::Normalizer2& nfc();
// A new iterator over the characters a reader sees (grapheme clusters) in the root locale; null
// when ICU lacks its break data.
std::unique_ptr<icu::BreakIterator> characterBreaks();

}  // namespace quorin
