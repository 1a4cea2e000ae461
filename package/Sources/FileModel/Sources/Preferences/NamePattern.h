#pragma once
// A case-insensitive regular expression over item names, made of alternative patterns, run with
// a match limit so that a pathological pattern ends its match with "no match" instead of running
// for hours. Names are bytes: a name that is not valid UTF-8 is still searched (its invalid parts
// match nothing). A pattern that does not compile is dropped with a line in the settings log; the
// others still count.
//
// Immutable once made; one expression may be matched from several threads at once.
// Cost: matching is bounded by kMatchLimit steps of the engine per name.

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

    // The patterns joined as "(p1)|(p2)|…"; none when no pattern compiles (or there is none).
    // `owner` names the patterns in log lines.
    static std::optional<NamePattern> make(const std::vector<std::string>& patterns, std::string_view owner);

    // Whether the expression finds a non-empty match anywhere in the name. Reaching the match
    // limit counts as no match (logged once per expression).
    bool hasNonEmptyMatch(std::string_view name) const;

    const std::string& expression() const;

private:
    struct Compiled;
    explicit NamePattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace quorin
