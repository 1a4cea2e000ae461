#include "platform/error/EscapedText.h"

namespace quorin {
namespace {

// The length of the valid UTF-8 sequence starting at text[i], or 0 when the byte starts none.
std::size_t validSequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

void appendHexEscape(std::string& out, unsigned char c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
}

bool escapeControlCharacter(std::string& out, unsigned char c) {
    if (c >= 0x20 && c != 0x7F) return false;
    appendHexEscape(out, c);
    return true;
}

template <typename Escape>
std::string escapeWith(std::string_view text, Escape escapeValidCharacter) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto length = validSequenceLength(text, i);
        if (length == 0) {
            appendHexEscape(out, static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (length == 1 && escapeValidCharacter(out, static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace

std::string escapeLineText(std::string_view text) {
    return escapeWith(text, escapeControlCharacter);
}

std::string escapePath(const std::filesystem::path& path) {
    return escapeWith(path.native(), [](std::string& out, unsigned char c) {
        if (c == '\\') {
            out += "\\\\";
            return true;
        }
        return escapeControlCharacter(out, c);
    });
}

}  // namespace quorin
