#pragma once
// AnalyticsDocumentParser: the slot indexes a template selects for one family of slots. A template
// such as "cd4-cd6, cd11" names custom dimensions ("cd") and metrics ("cm"); each holder reads it
// with its own prefix. Parsing never fails: what cannot be read adds nothing.
//
// Grammar, after every space (U+0020) is removed: pieces separated by ","; a piece that starts with
// the prefix has every occurrence of the prefix deleted and is then a number or "number-number"
// (empty parts around "-" dropped). Numbers are decimal (an optional "+"), at least 1. Indexes stop
// at kMaximumIndex, so a huge range stays small; a range whose bounds are inverted is empty.
//
// Results are cached per (template, prefix) for the process: templates are constant texts read for
// every hit. The cache lock is held only for the lookup and the store, never while parsing.
// Callable from any thread.

#include <cstdint>
#include <set>
#include <string_view>

namespace quorin {

class AnalyticsDocumentParser {
public:
    using IndexSet = std::set<std::int64_t>;
    static constexpr std::int64_t kMaximumIndex = 200;

    AnalyticsDocumentParser() = delete;

    // An empty prefix selects nothing.
    static IndexSet indexes(std::string_view templateText, std::string_view prefix);
};

}  // namespace quorin
