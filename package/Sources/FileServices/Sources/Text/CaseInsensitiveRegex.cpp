#include "FileServices/Sources/Text/CaseInsensitiveRegex.h"

#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

CaseInsensitiveRegex::CaseInsensitiveRegex(std::string_view utf8Pattern, std::source_location where)
    : pattern_(utf8Pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8Pattern.data(), static_cast<int32_t>(utf8Pattern.size())));
    compiled_.reset(icu::RegexPattern::compile(text, UREGEX_CASE_INSENSITIVE, parseError, status));
    if (U_FAILURE(status) || !compiled_) assertUnreachable(where);
}

CaseInsensitiveRegex::~CaseInsensitiveRegex() = default;

std::optional<CaseInsensitiveRegex::Match> CaseInsensitiveRegex::firstMatch(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(text, status));
    if (U_FAILURE(status) || !matcher) return std::nullopt;
    if (!matcher->find(0, status) || U_FAILURE(status)) return std::nullopt;
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    if (U_FAILURE(status) || end <= start) return std::nullopt;
    return Match{start, end - start};
}

bool CaseInsensitiveRegex::removeFirstMatch(icu::UnicodeString& text) const {
    const auto match = firstMatch(text);
    if (!match) return false;
    text.remove(match->start, match->length);
    return true;
}

}  // namespace quorin
