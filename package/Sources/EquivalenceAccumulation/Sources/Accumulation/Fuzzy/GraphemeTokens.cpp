/*
 * Numbers distinct byte strings through one map shared by all conversions, so tokens are
 * comparable only between texts converted by the same object.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/GraphemeTokens.h"

#include <algorithm>

namespace quorin {

std::uint32_t GraphemeTokens::tokenOf(std::string_view grapheme) {
    // The size is read before the insertion, so new graphemes get 0, 1, 2 and so on; a known one
    // keeps its token.
    const auto [entry, inserted] =
        tokenByGrapheme_.try_emplace(std::string(grapheme), static_cast<std::uint32_t>(tokenByGrapheme_.size()));
    return entry->second;
}

GraphemeText GraphemeTokens::textOf(const std::vector<std::string>& graphemes) {
    GraphemeText text;
    text.reserve(graphemes.size());
    for (const auto& grapheme : graphemes) text.push_back(tokenOf(grapheme));
    return text;
}

GraphemeText GraphemeTokens::textOfCodePoints(std::string_view utf8) {
    GraphemeText text;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // ASCII and stray continuation bytes (0x80 to 0xBF) keep length 1, so the loop advances
        // even on malformed input.
        std::size_t length = 1;
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        length = std::min(length, utf8.size() - i);
        text.push_back(tokenOf(utf8.substr(i, length)));
        i += length;
    }
    return text;
}

}  // namespace quorin
