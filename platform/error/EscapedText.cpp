#include "platform/error/EscapedText.h"

#include "platform/error/UTF8.h"

namespace quorin {
namespace {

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
        const auto length = utf8::sequenceLength(text, i);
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
