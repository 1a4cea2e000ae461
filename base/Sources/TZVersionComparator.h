#pragma once
// Orders free-form version strings ("2.9.8", "1.0b3", "10.4.*") the way people read them: numbers
// numerically (as digit strings, so no length overflows), pre-release letters before the release,
// missing trailing parts as zero, and "*" above everything. Stateless.

#include <string>
#include <string_view>
#include <vector>

#include "base/Sources/ComparisonResult.h"

namespace quorin {

class TZVersionComparator {
public:
    // Ranked for comparison from lowest to highest.
    enum class TokenKind { text = 0, separator = 1, number = 2, wildcard = 3 };

    // "." is a separator, exactly "*" a wildcard, text with a decimal digit a number, text with a
    // punctuation character a separator, anything else text. Used for characters and whole tokens.
    static TokenKind typeOfCharacter(std::string_view text);
    static std::vector<std::string> splitVersionString(std::string_view version);
    // Ascending when a is older than b.
    static ComparisonResult compareVersion(std::string_view a, std::string_view b);
};

}  // namespace quorin
