/*
 * Compiles a list of name patterns and tests names by the leftmost match. The patterns are first
 * tried as one alternation; if that fails, each is compiled separately and the bad ones are
 * dropped. The search loops over whatever was compiled, so it runs the same way over the one
 * joined expression and over several single ones.
 */
#include "FileServices/Sources/Matching/NodeNameExpression.h"

#include <limits>

#include "FileModel/Sources/Preferences/NamePattern.h"
#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin {

namespace {

constexpr std::string_view kLogAuthor = "NodesValidator";

// PCRE2 reads the limit from the start of the pattern; Qt offers no other way to set it.
QString limited(const std::string& text) {
    return QStringLiteral("(*LIMIT_MATCH=%1)").arg(NamePattern::kMatchLimit) + QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<QRegularExpression> compile(const std::string& text, QString& error) {
    QRegularExpression expression(limited(text), QRegularExpression::CaseInsensitiveOption);
    // On failure the caller's error text is overwritten; on success it is left alone, so it may be
    // read only after an empty result.
    if (!expression.isValid()) {
        error = expression.errorString();
        return std::nullopt;
    }
    expression.optimize();  // compiled now, not on the first search of some thread
    return expression;
}

void logProblem(const std::string& line) { Logger::instance().log(line, kLogAuthor); }

}  // namespace

std::optional<NodeNameExpression> NodeNameExpression::make(const std::vector<std::string>& patterns, std::string_view owner) {
    if (patterns.empty()) return std::nullopt;
    std::string joined;
    for (const auto& pattern : patterns) {
        if (!joined.empty()) joined += "|";
        // The parentheses keep a pattern's own "|" and inline options inside its group: "a|b" and
        // "c" become "(a|b)|(c)".
        joined += "(" + pattern + ")";
    }
    QString error;
    if (auto expression = compile(joined, error)) return NodeNameExpression({std::move(*expression)}, {joined}, false);

    logProblem("Name patterns of " + std::string(owner) + " do not compile together (" + error.toStdString() +
               "); each is tried on its own");
    std::vector<QRegularExpression> singles;
    std::vector<std::string> texts;
    for (const auto& pattern : patterns) {
        const std::string wrapped = "(" + pattern + ")";
        if (auto expression = compile(wrapped, error)) {
            singles.push_back(std::move(*expression));
            texts.push_back(wrapped);
        } else {
            logProblem("Name pattern \"" + pattern + "\" of " + std::string(owner) + " does not compile (" +
                       error.toStdString() + "); it is left out");
        }
    }
    // When every pattern fails the result is the same as for an empty list, so the caller sees no
    // expression at all.
    if (singles.empty()) return std::nullopt;
    return NodeNameExpression(std::move(singles), std::move(texts), true);
}

// Keeps the match with the smallest start over all expressions and judges only its length. With
// the single patterns "(b)" and "(x*)" against "ab", the first matches at 1 with length 1, then
// the second matches empty at 0 and replaces it, so the answer is false.
bool NodeNameExpression::firstMatchIsNonEmpty(std::string_view name) const {
    const QString subject = QString::fromUtf8(name.data(), qsizetype(name.size()));
    qsizetype firstStart = std::numeric_limits<qsizetype>::max();
    qsizetype firstLength = 0;
    for (const auto& expression : expressions_) {
        const auto match = expression.match(subject);
        // The ">=" leaves a tie to the earlier pattern. The first match found always passes, as
        // firstStart begins at the largest value.
        if (!match.hasMatch() || match.capturedStart(0) >= firstStart) continue;
        firstStart = match.capturedStart(0);
        firstLength = match.capturedLength(0);
    }
    return firstLength > 0;
}

}  // namespace quorin
