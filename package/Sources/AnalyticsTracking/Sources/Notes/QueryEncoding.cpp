/*
 * Writes query items as percent-encoded text, byte by byte, so a UTF-8 "é" becomes "%C3%A9".
 */
#include "AnalyticsTracking/Sources/Notes/QueryEncoding.h"

namespace quorin {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string percentEncodedStrictly(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char character : text) {
        // char may be signed: without the cast, byte 0xC3 would be negative and the shift below
        // would index outside kHex.
        const auto byte = static_cast<unsigned char>(character);
        if (isUnreserved(byte)) {
            encoded += character;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string encodedQuery(const UrlQueryItems& items) {
    std::string query;
    for (const auto& item : items) {
        if (!query.empty()) query += '&';
        query += percentEncodedStrictly(item.name);
        // A present but empty value keeps its "=", so "a=" stays distinct from the bare "a".
        if (item.value) query += '=' + percentEncodedStrictly(*item.value);
    }
    return query;
}

}  // namespace quorin
