#pragma once
// The name patterns of one membership mode: case-insensitive regular expressions searched in item
// names as one alternation of the patterns, in their order, would be searched: the leftmost first
// match counts, the earlier pattern winning a tie, and only when that match is not empty ("x*"
// finds the empty match at the start of "abx" and of "abxc", so neither name matches).
//
// Each pattern is compiled and searched on its own, so its groups and back-references keep their
// meaning ("(.)\1" finds "aa" in "aab" whatever pattern stands before it), and the pattern that
// matched is known by its position in the list. A pattern that does not compile is dropped with a
// line in the settings log; the others still count.
//
// Every search runs with a match limit, so that a pathological pattern ends instead of running for
// hours. A pattern that cannot finish on a name is judged alone, the others still searched: in a
// list that protects (Unfinished::matches, the untouchable names) it counts as matching, so a
// protection never silently stops applying; in any other list it counts as not matching. The
// settings log names the pattern and why (escaped), once per pattern.
//
// Names are bytes: a name that is not valid UTF-8 is still searched (its invalid parts match
// nothing). Immutable once made; one pattern list may be searched from several threads at once.
// Cost: one search per pattern per name, each bounded by kMatchLimit steps of the engine.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

class NamePattern {
public:
    static constexpr std::uint32_t kMatchLimit = 1'000'000;

    // What a pattern that cannot finish on a name counts as.
    enum class Unfinished { matches, doesNotMatch };

    // None when no pattern compiles (or there is none). `owner` names the patterns in log lines.
    static std::optional<NamePattern> make(const std::vector<std::string>& patterns, std::string_view owner,
                                           Unfinished unfinished = Unfinished::doesNotMatch);

    // The position, in the list given to make, of the pattern whose match comes first in the name;
    // none when that first match is empty or nothing matches. A pattern that could not finish and
    // counts as matching answers when no finished pattern found a non-empty match.
    std::optional<std::size_t> firstNonEmptyMatch(std::string_view name) const;
    bool matches(std::string_view name) const { return firstNonEmptyMatch(name).has_value(); }

    // The patterns that compiled, in their order.
    std::vector<std::string> patterns() const;

private:
    struct Compiled;
    explicit NamePattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace quorin
