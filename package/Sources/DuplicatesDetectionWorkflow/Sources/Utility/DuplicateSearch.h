#pragma once
// The search string of the scan results and which copies it finds. A search is active from two
// user-perceived characters on (grapheme clusters: "e" followed by a combining accent is one);
// shorter, it finds every copy. Active, it finds a copy whose URL's path, decoded for display (bytes
// that are not UTF-8 read as replacement characters), contains the string, both sides case-folded
// and composed (NFC), with no locale. A copy without a URL is never found.
//
// Copies of one search share the answers: the answer for a copy is worked out once per search and
// kept while the copy lives, so the filtering contexts that get the same search do not decode a path
// twice. A copy whose path changes is not asked again during the same search. Main thread only.

#include <memory>
#include <string>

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

    // Searches of the same text are the same; their kept answers do not take part.
    friend bool operator==(const DuplicateSearch& a, const DuplicateSearch& b) { return a.text() == b.text(); }

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// The number of user-perceived characters of a UTF-8 text, counting no further than `limit`.
std::size_t graphemeCount(const std::string& text, std::size_t limit);

}  // namespace quorin
