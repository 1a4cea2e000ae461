/*
 * Joins identifiers, capitalises text and percent-encodes it for URLs. The URL functions build on
 * one byte-wise encoder and differ in which reserved characters they leave alone.
 */
#include "base/Sources/StringExtensions.h"

#include <QList>
#include <QString>

namespace quorin {

std::string identifier(std::string_view base, std::string_view suffix) {
    std::string result(base);
    result += '.';
    result += suffix;
    return result;
}

std::string stringWithCapitalizedFirstLetter(std::string_view text) {
    if (text.empty()) return {};
    auto string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const auto ucs4 = string.toUcs4();
    if (ucs4.isEmpty()) return std::string(text);
    const char32_t first = QChar::toTitleCase(static_cast<char32_t>(ucs4.front()));
    // A character beyond the basic plane takes two UTF-16 units, and both must be skipped or half
    // of it would remain. The rest keeps its case: "hELLO" becomes "HELLO".
    const qsizetype firstLength = QChar::requiresSurrogates(ucs4.front()) ? 2 : 1;
    return (QString::fromUcs4(&first, 1) + string.mid(firstLength)).toStdString();
}

std::string percentEncoded(std::string_view bytes, std::string_view alsoKept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(bytes.size());
    // Works on UTF-8 bytes, so "é" becomes "%C3%A9". The unsigned type keeps the shift below
    // within 0 to 15 for bytes above 127.
    for (unsigned char c : bytes) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || alsoKept.find(static_cast<char>(c)) != std::string_view::npos) {
            result.push_back(static_cast<char>(c));
        } else {
            result.push_back('%');
            result.push_back(kHex[c >> 4]);
            result.push_back(kHex[c & 0x0f]);
        }
    }
    return result;
}

std::string percentEscaped(std::string_view text) {
    return percentEncoded(text, "!$&'()*+,/:;=?@");
}

std::string URLEncodedString(std::string_view text) {
    std::string result;
    // The ampersand is replaced after escaping; done earlier, its "%" would be escaped again to
    // "%2526". "a&b c" gives "a%26b%20c".
    for (char c : percentEscaped(text)) {
        if (c == '&') {
            result += "%26";
        } else {
            result.push_back(c);
        }
    }
    return result;
}

std::string URLParamsStringWithDictionary(const std::vector<std::pair<std::string, std::string>>& parameters) {
    std::string result;
    // Pairs keep their order and an empty value keeps its "=": ("a", "b c") and ("d", "") give
    // "a=b%20c&d=".
    for (const auto& [key, value] : parameters) {
        if (!result.empty()) result += '&';
        result += percentEscaped(key);
        result += '=';
        result += percentEscaped(value);
    }
    return result;
}

}  // namespace quorin
