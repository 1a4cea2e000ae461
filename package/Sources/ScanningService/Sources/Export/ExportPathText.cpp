/*
 * Turns path bytes into valid UTF-8 text and back, walking the input one sequence at a time. Both
 * directions share one strict decoder, so they agree on what counts as a sequence, and both treat
 * code points from kFirstEscape up as escapes. Export escapes whatever is malformed or already in
 * that range; import undoes this by subtracting kEscapeBase.
 */
#include "ScanningService/Sources/Export/ExportPathText.h"

#include <cstdint>
#include <optional>

namespace quorin {

namespace {

constexpr char32_t kEscapeBase = 0x10FF00;
// Escaped bytes are 0x80 or higher: decodeAt accepts every lower byte as ASCII, and a sequence
// that decodes into the escape range consists of high bytes only.
constexpr char32_t kFirstEscape = kEscapeBase + 0x80;

struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

// The well-formed UTF-8 sequence at `at` (shortest form, no surrogates, at most U+10FFFF).
std::optional<Decoded> decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) { length = 2; codePoint = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; codePoint = lead & 0x0F; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; codePoint = lead & 0x07; minimum = 0x10000; }
    else return std::nullopt;
    // A sequence cut off by the end of the text is refused here, before byte(i) could read past
    // it.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return std::nullopt;
    return Decoded{codePoint, length};
}

void appendUTF8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Each byte grows to four bytes of text: 0xE2 becomes U+10FFE2, written F4 8F BF A2.
void appendEscaped(std::string& out, std::string_view bytes) {
    for (char byte : bytes) appendUTF8(out, kEscapeBase + static_cast<std::uint8_t>(byte));
}

}  // namespace

std::string exportPathText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto decoded = decodeAt(bytes, at);
        if (!decoded) {
            // One byte is consumed, so decoding resumes at the very next one: in E2 82 41 the
            // first two bytes are escaped one by one and the letter A stays.
            appendEscaped(text, bytes.substr(at, 1));
            ++at;
        } else if (decoded->codePoint >= kFirstEscape) {
            appendEscaped(text, bytes.substr(at, decoded->length));
            at += decoded->length;
        } else {
            text.append(bytes.substr(at, decoded->length));
            at += decoded->length;
        }
    }
    return text;
}

std::string importPathText(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto decoded = decodeAt(text, at);
        if (decoded && decoded->codePoint >= kFirstEscape) {
            // U+10FFE2 less the base gives back 0xE2.
            bytes += static_cast<char>(decoded->codePoint - kEscapeBase);
            at += decoded->length;
        } else {
            // Text that is not UTF-8 cannot come from an export; it is kept as it is.
            const std::size_t length = decoded ? decoded->length : 1;
            bytes.append(text.substr(at, length));
            at += length;
        }
    }
    return bytes;
}

}  // namespace quorin
