#pragma once
// The name expression of one membership mode: its patterns, each wrapped in "(" and ")", joined
// with "|" in their order and compiled once, case-insensitively, with the same match limit as the
// rules model's name patterns (a pathological pattern ends its search with "no match" instead of
// running for hours).
//
// When the joined text does not compile, each pattern is compiled on its own; those that do not
// compile are left out, and every case is logged. A search over the single patterns answers what
// the joined alternation would: the leftmost first match, the earlier pattern winning a tie.
//
// Only the first match counts, and only when it is not empty: "x*" against "abx" finds the empty
// match at the start, so the name does not match.
//
// Names are bytes; they are searched as UTF-8, with invalid sequences standing as U+FFFD.
// Immutable once made; one expression may be searched from several threads at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QRegularExpression>

namespace quorin {

class NodeNameExpression {
public:
    // None when no pattern is given or none compiles. `owner` names the patterns in log lines.
    static std::optional<NodeNameExpression> make(const std::vector<std::string>& patterns, std::string_view owner);

    // Whether the first match in the name is non-empty.
    bool firstMatchIsNonEmpty(std::string_view name) const;

    // The joined expression text, or the single pattern texts after a fallback (without the limit).
    const std::vector<std::string>& expressionTexts() const { return texts_; }
    bool isFallback() const { return isFallback_; }

private:
    NodeNameExpression(std::vector<QRegularExpression> expressions, std::vector<std::string> texts, bool isFallback)
        : expressions_(std::move(expressions)), texts_(std::move(texts)), isFallback_(isFallback) {}

    std::vector<QRegularExpression> expressions_;
    std::vector<std::string> texts_;
    bool isFallback_;
};

}  // namespace quorin
