#include "FileModel/Sources/Text/UnicodeText.h"
#include "FileModel/Sources/Text/CaseFolding.h"

#include <algorithm>
#include <climits>
#include <functional>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

namespace {

// ICU measures texts in 32-bit lengths. Longer texts (no name or tag comes near) are treated as
// not UTF-8, which compares them byte for byte.
constexpr std::size_t kLongestText = static_cast<std::size_t>(INT32_MAX);

icu::StringPiece piece(std::string_view text) {
    return icu::StringPiece(text.data(), static_cast<int32_t>(std::min(text.size(), kLongestText)));
}

// The NFC form of valid UTF-8 text, as UTF-8.
std::string composed(std::string_view text) {
    const icu::Normalizer2& normalizer = nfc();
    UErrorCode status = U_ZERO_ERROR;
    const auto decoded = icu::UnicodeString::fromUTF8(piece(text));
    if (normalizer.isNormalized(decoded, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = normalizer.normalize(decoded, status);
    if (U_FAILURE(status)) return std::string(text);
    return utf8(normalized);
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    if (text.size() > kLongestText) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (!isValidUTF8(a) || !isValidUTF8(b)) return false;
    return composed(a) == composed(b);
}

std::size_t canonicalHash(std::string_view text) {
    if (!isValidUTF8(text)) return std::hash<std::string_view>()(text);
    return std::hash<std::string>()(composed(text));
}

std::string caseFolded(std::string_view text) {
    // Nearly every extension is ASCII: it folds to its lower case and is already composed, so the
    // scan's hot path skips the round trip through UTF-16.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lowered(text);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lowered;
    }
    if (!isValidUTF8(text)) return std::string(text);
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(piece(text));
    folded.foldCase();
    return composed(utf8(folded));
}

icu::UnicodeString decodeLossily(std::string_view text) { return icu::UnicodeString::fromUTF8(piece(text)); }

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

const icu::Locale& rootLocale() {
    static const icu::Locale& root = icu::Locale::getRoot();
    return root;
}

const icu::Normalizer2& nfc() {
    static const icu::Normalizer2& normalizer = []() -> const icu::Normalizer2& {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
        // The NFC data is built into the ICU library; without it nothing here can work.
        if (U_FAILURE(status) || !instance) assertUnreachable();
        return *instance;
    }();
    return normalizer;
}

std::unique_ptr<icu::BreakIterator> characterBreaks() {
    // Cloning leaves the prototype as it is, so threads may clone it at once.
    static const std::unique_ptr<const icu::BreakIterator> prototype = []() -> std::unique_ptr<const icu::BreakIterator> {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(rootLocale(), status));
        if (U_FAILURE(status)) return nullptr;
        return made;
    }();
    if (!prototype) return nullptr;
    return std::unique_ptr<icu::BreakIterator>(prototype->clone());
}

}  // namespace quorin
