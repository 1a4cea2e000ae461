#pragma once
// The patterns of one copy's path, its own name first and up towards the root: an immutable list
// that copies share. Every copy in a scan's groups keeps one, and the copies in one folder carry
// the same folder patterns, so a list made once per folder serves them all; a copy pays for a
// list of its own only when its own name carries a marker. No list at all is kept when there
// are no patterns.
//
// Reading is a pointer's cost; making one from a vector allocates once, copying one only shares.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "FileServices/Sources/Differences/PathComponentPattern.h"

namespace quorin {

class PathComponentPatterns {
public:
    using value_type = PathComponentPattern;
    using const_iterator = const PathComponentPattern*;
    using iterator = const_iterator;

    PathComponentPatterns() = default;
    // The list as given: the own name's pattern first, when it has one.
    PathComponentPatterns(std::vector<PathComponentPattern> patterns);  // NOLINT(google-explicit-constructor)

    const_iterator begin() const { return list_ ? list_->data() : nullptr; }
    const_iterator end() const { return begin() + size(); }
    std::size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    const PathComponentPattern& operator[](std::size_t index) const { return (*list_)[index]; }

    // Equal patterns in the same order, whether or not the lists are shared.
    friend bool operator==(const PathComponentPatterns& a, const PathComponentPatterns& b);

private:
    std::shared_ptr<const std::vector<PathComponentPattern>> list_;  // none when empty
};

// The patterns of a path's components, the last component first and up towards the root; the
// components without markers leave no entry. `lastHasThumbnailSuffix` is set from the last
// component, and left as it is when there are no components.
PathComponentPatterns detectPathComponentPatterns(const std::vector<std::string>& components, bool& lastHasThumbnailSuffix);

}  // namespace quorin
