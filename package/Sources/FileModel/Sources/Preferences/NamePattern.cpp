#include "FileModel/Sources/Preferences/NamePattern.h"

#include <atomic>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "FileModel/Sources/Preferences/RuleValueChecks.h"

namespace quorin {

namespace {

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

CompileResult compile(const std::string& expression) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), kCompileOptions, &errorCode,
                            &errorOffset, nullptr));
    if (code) return {std::move(code), {}};
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof(message));
    return {nullptr, reinterpret_cast<const char*>(message) + std::string(" at offset ") + std::to_string(errorOffset)};
}

}  // namespace

struct NamePattern::Compiled {
    std::string expression;
    std::string owner;
    Code code;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> matchContext;
    mutable std::atomic<bool> didLogLimit{false};
};

std::optional<NamePattern> NamePattern::make(const std::vector<std::string>& patterns, std::string_view owner) {
    std::string expression;
    for (const auto& pattern : patterns) {
        // Each alternative is checked in the parentheses it will stand in, so a pattern that only
        // compiles alone (a start-of-pattern option, an unbalanced ")") is dropped on its own.
        const std::string alternative = "(" + pattern + ")";
        if (auto checked = compile(alternative); !checked.code) {
            logRuleProblem("Name pattern \"" + pattern + "\" of " + std::string(owner) + " does not compile (" +
                           checked.error + "); it is left out");
            continue;
        }
        if (!expression.empty()) expression += "|";
        expression += alternative;
    }
    if (expression.empty()) return std::nullopt;
    auto compiled = compile(expression);
    if (!compiled.code) {
        logRuleProblem("Name patterns of " + std::string(owner) + " do not compile together (" + compiled.error +
                       "); they are left out");
        return std::nullopt;
    }
    auto result = std::make_shared<Compiled>();
    result->expression = std::move(expression);
    result->owner = std::string(owner);
    result->code = std::move(compiled.code);
    result->matchContext.reset(pcre2_match_context_create(nullptr));
    if (!result->matchContext) return std::nullopt;
    pcre2_set_match_limit(result->matchContext.get(), kMatchLimit);
    return NamePattern(std::move(result));
}

bool NamePattern::hasNonEmptyMatch(std::string_view name) const {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
    if (!data) return false;
    const int result = pcre2_match(compiled_->code.get(), reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(), 0,
                                   PCRE2_NOTEMPTY, data.get(), compiled_->matchContext.get());
    if (result >= 0) return true;
    if (result != PCRE2_ERROR_NOMATCH && !compiled_->didLogLimit.exchange(true)) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(result, message, sizeof(message));
        logRuleProblem("Name patterns of " + compiled_->owner + " could not finish a match (" +
                       reinterpret_cast<const char*>(message) + "); such names count as not matching");
    }
    return false;
}

const std::string& NamePattern::expression() const { return compiled_->expression; }

}  // namespace quorin
