#include "SpecificTools/Sources/Logging/LogText.h"

#include <sys/stat.h>

#include <cmath>
#include <ctime>

namespace quorin::logtext {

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

// A line feed, tab or other control character would break the entry's one line.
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

std::string format(std::chrono::system_clock::time_point time, const char* pattern) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char buffer[32];
    const auto length = std::strftime(buffer, sizeof buffer, pattern, &local);
    return std::string(buffer, length);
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

std::string timestamp(std::chrono::system_clock::time_point time) {
    return format(time, "%Y-%m-%d %H:%M:%S");
}

std::string dayStamp(std::chrono::system_clock::time_point time) {
    return format(time, "%Y-%m-%d");
}

std::optional<std::string> anonymousPath(const std::filesystem::path& path) {
    struct stat info {};
    const bool isFolder = !path.has_filename() || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    if (isFolder) {
        return "directory";
    }
    const auto extension = path.extension().native();
    if (extension.size() <= 1) {
        return std::nullopt;
    }
    return "[*." + escapePath(extension.substr(1)) + "]";
}

std::string duration(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e15) {
        return "undefined";
    }
    std::string sign = seconds < 0 ? "-" : "";
    auto remaining = static_cast<long long>(std::fabs(seconds));
    const long long days = remaining / 86400;
    remaining %= 86400;
    const long long hours = remaining / 3600;
    remaining %= 3600;
    const long long minutes = remaining / 60;
    const long long secs = remaining % 60;
    std::string text;
    const auto add = [&](long long value, const char* unit) {
        if (value == 0) return;
        if (!text.empty()) text += ' ';
        text += std::to_string(value) + unit;
    };
    add(days, "d");
    add(hours, "h");
    add(minutes, "m");
    add(secs, "s");
    return text.empty() ? "0s" : sign + text;
}

}  // namespace quorin::logtext
