#pragma once
// Turns texts, given as arrays of user-perceived characters (grapheme clusters), into arrays of
// small integers, one token per distinct character, so that edit distances compare integers.
// Characters are compared byte for byte: the texts must come in one Unicode normalisation form,
// which makes equal tokens mean canonically equivalent characters. Not thread-safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorin {

using GraphemeText = std::vector<std::uint32_t>;

class GraphemeTokens {
public:
    std::uint32_t tokenOf(std::string_view grapheme);
    GraphemeText textOf(const std::vector<std::string>& graphemes);
    // Splits UTF-8 text into code points, one token each; for texts whose characters are single
    // code points (tests, plain ASCII tags).
    GraphemeText textOfCodePoints(std::string_view utf8);

private:
    std::unordered_map<std::string, std::uint32_t> tokenByGrapheme_;
};

}  // namespace quorin
