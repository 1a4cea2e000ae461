#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FileServices/Sources/Text/CaseInsensitiveRegex.h"
#include "FileModel/Sources/Text/UnicodeText.h"

using namespace quorin;

namespace {

struct SearchCase {
    const char* pattern;
    const char* text;
    std::optional<std::int32_t> start;  // UTF-16 units; none: no match
    std::int32_t length = 0;
    const char* afterRemoval;  // the text once its first match is removed
};

// Texts of several lengths follow each other, so a search that read what an earlier search left
// behind (a longer text, a match further on) gives a wrong answer here.
const SearchCase kSearchCases[] = {
    {"copy", "Copy of notes", 0, 4, " of notes"},
    {"copy", "NOTES COPY", 6, 4, "NOTES "},
    {"copy", "notes", std::nullopt, 0, "notes"},
    {"copy", "", std::nullopt, 0, ""},
    {"copy", "a much longer name that holds the word copy near its end", 39, 4,
     "a much longer name that holds the word  near its end"},
    {"copy", "cop", std::nullopt, 0, "cop"},
    {"копия", "КОПИЯ отчёта", 0, 5, " отчёта"},
    {"копия", "отчёт", std::nullopt, 0, "отчёт"},
    {"σοφία", "ΣΟΦΊΑ", 0, 5, ""},
    {"σοφία", "ΣΟΦΙΑ", std::nullopt, 0, "ΣΟΦΙΑ"},  // an accented letter is another letter
    {"c\u00F3pia", "C\u00D3PIA de notas", 0, 5, " de notas"},
    {"c\u00F3pia", "Co\u0301pia de notas", std::nullopt, 0, "Co\u0301pia de notas"},  // no normalisation
    {"\u30B3\u30D4\u30FC$", "notes \u306E\u30B3\u30D4\u30FC", 7, 3, "notes \u306E"},
    {"\\d+$", "Report 12", 7, 2, "Report "},
    {"\\d+$", "Report", std::nullopt, 0, "Report"},
    {"x*", "abc", std::nullopt, 0, "abc"},  // an empty match counts as none
    {"x*", "xxabc", 0, 2, "abc"},
    {"^(untitled folder|new folder)$", "UNTITLED FOLDER", 0, 15, ""},
    {"^(untitled folder|new folder)$", "untitled folder 2", std::nullopt, 0, "untitled folder 2"},
    {"\U0001F4C4 copy", "\U0001F4C4 COPY", 0, 7, ""},  // a character outside the BMP is two units
};

// One compiled expression per distinct pattern, shared by every case and thread that uses it.
std::vector<std::unique_ptr<CaseInsensitiveRegex>> compiledCases() {
    std::vector<std::unique_ptr<CaseInsensitiveRegex>> compiled;
    for (const auto& c : kSearchCases) {
        const bool seen = std::any_of(compiled.begin(), compiled.end(),
                                      [&](const auto& regex) { return regex->pattern() == c.pattern; });
        if (!seen) compiled.push_back(std::make_unique<CaseInsensitiveRegex>(c.pattern));
    }
    return compiled;
}

const CaseInsensitiveRegex& regexOf(const std::vector<std::unique_ptr<CaseInsensitiveRegex>>& compiled,
                                    const SearchCase& c) {
    for (const auto& regex : compiled) {
        if (regex->pattern() == c.pattern) return *regex;
    }
    throw std::logic_error("no compiled expression for the case");
}

// The mismatches of one pass over the cases, in the given order; empty when every answer is right.
std::vector<std::string> mismatches(const std::vector<std::unique_ptr<CaseInsensitiveRegex>>& compiled,
                                    bool reversed) {
    std::vector<std::string> wrong;
    const std::size_t count = std::size(kSearchCases);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& c = kSearchCases[reversed ? count - 1 - i : i];
        const auto& regex = regexOf(compiled, c);
        const auto match = regex.firstMatch(decodeLossily(c.text));
        const bool right = match ? (c.start && match->start == *c.start && match->length == c.length) : !c.start;
        auto text = decodeLossily(c.text);
        const bool removed = regex.removeFirstMatch(text);
        if (!right || removed != c.start.has_value() || utf8(text) != c.afterRemoval) {
            wrong.push_back(std::string(c.pattern) + " on " + c.text);
        }
    }
    return wrong;
}

}  // namespace

TEST(CaseInsensitiveRegexTests, FirstMatchesAndRemovalsWhateverSearchCameBefore) {
    const auto compiled = compiledCases();
    for (const bool reversed : {false, true, false}) {
        EXPECT_EQ(mismatches(compiled, reversed), std::vector<std::string>()) << (reversed ? "reversed" : "in order");
    }
}

TEST(CaseInsensitiveRegexTests, ManyThreadsSearchOneExpressionAtOnce) {
    const auto compiled = compiledCases();
    // More threads than the expression keeps idle matchers for, too: the searches that find no
    // room for theirs free them, and the others still find theirs unchanged.
    struct Case {
        int threads;
        int passes;
    };
    for (const auto [threadCount, passes] : {Case{6, 40}, Case{40, 6}}) {
        std::vector<std::vector<std::string>> wrong(threadCount);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                for (int pass = 0; pass < passes && wrong[t].empty(); ++pass) {
                    wrong[t] = mismatches(compiled, (pass + t) % 2 == 1);
                }
            });
        }
        for (auto& thread : threads) thread.join();
        for (int t = 0; t < threadCount; ++t) {
            EXPECT_EQ(wrong[t], std::vector<std::string>()) << threadCount << " threads, thread " << t;
        }
    }
}
