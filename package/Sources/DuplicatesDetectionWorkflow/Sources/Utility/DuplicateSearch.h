#pragma once
// The search string of the scan results and which copies it finds. A search is active from two
// user-perceived characters on (grapheme clusters: "e" followed by a combining accent is one);
// shorter, it finds every copy. Active, it finds a copy whose URL's path, decoded for display (bytes
// that are not UTF-8 read as replacement characters), contains the string, both sides case-folded
// and composed (NFC), with no locale. A copy without a URL is never found.
//
// A copy's path is read from what its store keeps beside it (QNDuplicate::storedNodePath), and its
// node decoded only for a store that keeps none. Searches compare texts in their searchable form
// (searchableText), which a caller makes once per copy and keeps across searches; a path of ASCII
// bytes is only lowered, without ICU. finds() keeps its answers per copy for the searches of one
// text, so contexts given the same search do not read a path twice. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

class QNDuplicate;

class DuplicateSearch {
public:
    // The empty search.
    DuplicateSearch();
    explicit DuplicateSearch(std::string text);

    const std::string& text() const;
    bool isActive() const;
    // True for every copy of an inactive search.
    bool finds(const std::shared_ptr<QNDuplicate>& duplicate) const;
    // Whether an active search finds the path whose searchable form is `searchable`.
    bool findsSearchable(std::string_view searchable) const;
    // The searchable form of the copy's path; none for a copy without a URL. The stored paths of
    // one context's copies are checked with one check taken for the search.
    std::optional<std::string> searchablePathOf(QNDuplicate& duplicate) const;

    // Searches of the same text are the same; their kept answers do not take part.
    friend bool operator==(const DuplicateSearch& a, const DuplicateSearch& b) { return a.text() == b.text(); }

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// The form of path bytes a search compares: decoded for display, case-folded and composed, as UTF-8.
std::string searchableText(std::string_view bytes);

// The number of user-perceived characters of a UTF-8 text, counting no further than `limit`.
std::size_t graphemeCount(const std::string& text, std::size_t limit);

}  // namespace quorin
