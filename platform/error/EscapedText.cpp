/*
 * Turns arbitrary bytes into one printable line, walking the text one UTF-8 sequence at a time.
 * utf8::sequenceLength decides how far each step goes, needsEscape picks the valid sequences that
 * still must not stay, and appendHexEscapes writes them out.
 */
#include "platform/error/EscapedText.h"

#include "platform/error/UTF8.h"

namespace quorin {
namespace {

void appendHexEscapes(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char byte : bytes) {
        // Where char is signed, 0xE9 would be negative and index outside the digits; unsigned, it
        // splits into E and 9.
        const auto c = static_cast<unsigned char>(byte);
        out += "\\x";
        out += kDigits[c >> 4];
        out += kDigits[c & 0xF];
    }
}

// A valid sequence that must not stand as it is in one line.
bool needsEscape(std::string_view sequence) {
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return first < 0x20 || first == 0x7F;
    const auto second = static_cast<unsigned char>(sequence[1]);
    if (sequence.size() == 2) return first == 0xC2 && second <= 0x9F;  // U+0080 to U+009F
    return sequence == "\u2028" || sequence == "\u2029";
}

}  // namespace

std::string escapeLineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto length = utf8::sequenceLength(text, i);
        if (length == 0) {
            // Only one byte is given up, so a valid sequence right after a stray byte is still
            // recognized and kept.
            appendHexEscapes(out, text.substr(i, 1));
            ++i;
            continue;
        }
        const auto sequence = text.substr(i, length);
        if (sequence == "\\") {
            out += "\\\\";
        } else if (needsEscape(sequence)) {
            appendHexEscapes(out, sequence);
        } else {
            out.append(sequence);
        }
        i += length;
    }
    return out;
}

std::string escapePath(const std::filesystem::path& path) {
    return escapeLineText(path.native());
}

}  // namespace quorin
