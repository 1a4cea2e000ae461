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

std::unique_ptr<icu::RegexMatcher> CaseInsensitiveRegex::takeIdleMatcher() const {
    if (auto matcher = idleMatchers_.take()) return matcher;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(status));
    if (U_FAILURE(status)) return nullptr;
    return matcher;
}

void CaseInsensitiveRegex::keepIdleMatcher(std::unique_ptr<icu::RegexMatcher> matcher) const {
    // The matcher still points at the text it last searched; it is reset to a new text before
    // it reads anything again. One that finds no room is freed here.
    (void)idleMatchers_.keep(std::move(matcher));
}

std::optional<CaseInsensitiveRegex::Match> CaseInsensitiveRegex::firstMatch(const icu::UnicodeString& text) const {
    auto matcher = takeIdleMatcher();
    if (!matcher) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    matcher->reset(text);
    std::optional<Match> match;
    if (matcher->find(0, status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_SUCCESS(status) && end > start) match = Match{start, end - start};
    }
    keepIdleMatcher(std::move(matcher));
    return match;
}

bool CaseInsensitiveRegex::removeFirstMatch(icu::UnicodeString& text) const {
    const auto match = firstMatch(text);
    if (!match) return false;
    text.remove(match->start, match->length);
    return true;
}

}  // namespace quorin
