/*
 * Derives two text keys from a path through ICU strings, one for comparing and one for ordering.
 * They treat malformed UTF-8 differently: the first escapes it, the second returns the path
 * unchanged.
 */
#include "ScanningService/Sources/Export/PathTextKeys.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "FileModel/Sources/Text/UnicodeText.h"
#include "ScanningService/Sources/Export/ExportPathText.h"

namespace quorin {

std::string lowercasedPathKey(std::string_view path) {
    // fromUTF8 replaces malformed bytes with U+FFFD, which could give different paths one key.
    const std::string text = exportPathText(path);
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return utf8(unicode.toLower());
}

namespace {

bool isASCII(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string canonicalOrderKey(std::string_view path) {
    // ASCII text is its own canonical form.
    if (isASCII(path) || !isValidUTF8(path)) return std::string(path);
    UErrorCode status = U_ZERO_ERROR;
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(path.data(), static_cast<int32_t>(path.size())));
    // Composes, for instance, e followed by U+0301 into U+00E9.
    const auto normalized = nfc().normalize(unicode, status);
    return U_FAILURE(status) ? std::string(path) : utf8(normalized);
}

}  // namespace quorin
