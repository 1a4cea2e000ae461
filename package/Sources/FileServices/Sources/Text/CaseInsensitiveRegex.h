#pragma once
// A regular expression in ICU syntax, compiled once with case-insensitive matching and no other
// option: one instance may be searched from any number of threads at once. An ICU matcher holds
// the state of one search, so no two searches share one; building a matcher allocates its
// backtracking stack and frames, so a finished search leaves its matcher idle for the next one
// (on any thread) to reset to its own text. There are never more matchers than searches that ran
// at the same time. Building the results searches the same few expressions for every file from
// every thread, so the idle matchers wait in slots taken without a lock; a finished search that
// finds every slot full frees its matcher.
//
// Searching finds the first match over the whole text, in UTF-16 units. Case-insensitive matching
// follows Unicode case folding, so Cyrillic, Greek and the other cased scripts match in either
// case. No normalisation takes place: a decomposed entry matches decomposed text only.

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/dispatch/IdleSlots.h"

namespace quorin {

class CaseInsensitiveRegex {
public:
    struct Match {
        std::int32_t start = 0;   // UTF-16 units
        std::int32_t length = 0;  // UTF-16 units, greater than 0
    };

    // The pattern is a constant of the program: one that does not compile stops the program,
    // naming the caller.
    explicit CaseInsensitiveRegex(std::string_view utf8Pattern,
                                  std::source_location where = std::source_location::current());
    ~CaseInsensitiveRegex();
    CaseInsensitiveRegex(const CaseInsensitiveRegex&) = delete;
    CaseInsensitiveRegex& operator=(const CaseInsensitiveRegex&) = delete;

    const std::string& pattern() const { return pattern_; }

    // The first match of length greater than 0; none when there is none.
    std::optional<Match> firstMatch(const icu::UnicodeString& text) const;
    // Removes the first match from `text`; whether one was found.
    bool removeFirstMatch(icu::UnicodeString& text) const;

private:
    std::unique_ptr<icu::RegexMatcher> takeIdleMatcher() const;
    void keepIdleMatcher(std::unique_ptr<icu::RegexMatcher> matcher) const;

    std::string pattern_;
    std::unique_ptr<icu::RegexPattern> compiled_;
    mutable dispatch::IdleSlots<icu::RegexMatcher, 16> idleMatchers_;
};

}  // namespace quorin
