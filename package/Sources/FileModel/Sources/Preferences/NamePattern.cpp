/*
 * Compiles a list of patterns one by one with PCRE2 and finds the pattern whose match starts
 * furthest left in a name. The compiled patterns, the match limit and the log flags sit in one
 * block that copies of a NamePattern share. make fills the block before handing it out as const;
 * after that, searches change nothing in it but the log flags, which are atomic. Scratch memory
 * for a match belongs to a single call, which lets several threads search at once.
 */
#include "FileModel/Sources/Preferences/NamePattern.h"

#include <atomic>

// Must stand before the include of pcre2.h, which uses it to map names such as pcre2_compile to
// the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "platform/error/EscapedText.h"

namespace quorin {

namespace {

// PCRE2_MATCH_INVALID_UTF keeps a name with broken UTF-8 from ending the match with an error,
// which would count as unfinished. PCRE2_NEVER_BACKSLASH_C makes a pattern with \C, which could
// split a character, fail to compile.
constexpr std::uint32_t kCompileOptions =
    PCRE2_CASELESS | PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

struct CompileResult {
    Code code;
    std::string error;
};

CompileResult compile(const std::string& pattern) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), kCompileOptions, &errorCode,
                            &errorOffset, nullptr));
    if (code) return {std::move(code), {}};
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof(message));
    return {nullptr, reinterpret_cast<const char*>(message) + std::string(" at offset ") + std::to_string(errorOffset)};
}

std::string errorMessage(int code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(code, message, sizeof(message));
    return reinterpret_cast<const char*>(message);
}

}  // namespace

struct NamePattern::Compiled {
    struct Single {
        std::size_t position;  // in the list given to make
        std::string text;
        Code code;
    };
    std::vector<Single> singles;
    std::string owner;
    Unfinished unfinished = Unfinished::doesNotMatch;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> matchContext;
    // One flag per single: each pattern that cannot finish is logged once.
    std::unique_ptr<std::atomic<bool>[]> didLogUnfinished;
};

std::optional<NamePattern> NamePattern::make(const std::vector<std::string>& patterns, std::string_view owner, Unfinished unfinished) {
    auto result = std::make_shared<Compiled>();
    for (std::size_t position = 0; position < patterns.size(); ++position) {
        const auto& pattern = patterns[position];
        auto compiled = compile(pattern);
        if (!compiled.code) {
            logRuleProblem("Name pattern \"" + escapeLineText(pattern) + "\" of " + escapeLineText(owner) + " does not compile (" +
                           compiled.error + "); it is left out");
            continue;
        }
        // The position is not the index in singles: for {"(", "abc"} the first does not compile,
        // so "abc" is stored at index 0 with position 1.
        result->singles.push_back({position, pattern, std::move(compiled.code)});
    }
    if (result->singles.empty()) return std::nullopt;
    result->owner = std::string(owner);
    result->unfinished = unfinished;
    result->didLogUnfinished = std::make_unique<std::atomic<bool>[]>(result->singles.size());
    result->matchContext.reset(pcre2_match_context_create(nullptr));
    if (!result->matchContext) return std::nullopt;
    pcre2_set_match_limit(result->matchContext.get(), kMatchLimit);
    return NamePattern(std::move(result));
}

std::optional<std::size_t> NamePattern::firstNonEmptyMatch(std::string_view name) const {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(name.data());
    std::optional<std::size_t> first;
    PCRE2_SIZE firstStart = 0;
    bool firstIsEmpty = true;
    std::optional<std::size_t> unfinishedAsMatch;
    const bool protects = compiled_->unfinished == Unfinished::matches;
    for (std::size_t index = 0; index < compiled_->singles.size(); ++index) {
        const auto& single = compiled_->singles[index];
        std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(single.code.get(), nullptr));
        // Failing to get match data is treated like an unfinished match, so a protecting list
        // still protects when memory runs out.
        const int result = data ? pcre2_match(single.code.get(), subject, name.size(), 0, 0, data.get(), compiled_->matchContext.get())
                                : PCRE2_ERROR_NOMEMORY;
        if (result == PCRE2_ERROR_NOMATCH) continue;
        if (result < 0) {
            // exchange returns the former flag, so of several threads meeting this at once a
            // single one logs.
            if (!compiled_->didLogUnfinished[index].exchange(true)) {
                logRuleProblem("Name pattern \"" + escapeLineText(single.text) + "\" of " + escapeLineText(compiled_->owner) +
                               " could not finish a match (" + errorMessage(result) + "); such names count as " +
                               (protects ? "matching it" : "not matching it"));
            }
            if (protects && !unfinishedAsMatch) unfinishedAsMatch = single.position;
            continue;
        }
        // For the name "report copy 2" and the patterns {"copy", "port"}, "copy" starts at 7 and
        // "port" at 2, so the answer is position 1.
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
        // Strictly left of the best so far: on a tie the earlier pattern stands, as in an alternation.
        if (first && offsets[0] >= firstStart) continue;
        first = single.position;
        firstStart = offsets[0];
        firstIsEmpty = offsets[1] == offsets[0];
    }
    // firstIsEmpty starts as true, so having no match at all also ends up at the unfinished
    // answer, which is none unless the list protects.
    if (!firstIsEmpty) return first;
    return unfinishedAsMatch;
}

// Once a pattern has been left out, indexes in this list can differ from the positions
// firstNonEmptyMatch gives.
std::vector<std::string> NamePattern::patterns() const {
    std::vector<std::string> texts;
    for (const auto& single : compiled_->singles) texts.push_back(single.text);
    return texts;
}

}  // namespace quorin
