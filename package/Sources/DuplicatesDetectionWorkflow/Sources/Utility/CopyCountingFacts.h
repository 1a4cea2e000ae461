#pragma once
// What the result counts read of one stored copy, and the rule that counts a file reached through
// several hard links once.
//
// A copy is remaining while its file should exist (no successful cleaning took it) and it is not
// ignored. Its hard-link identity is its node's file resource identifier when the node has one and
// two or more links; a copy without one always counts. Sizes are sizes on disk.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/archive/Archive.h"

namespace quorin {

class QNDuplicate;

bool isRemainingCopy(QNDuplicate& duplicate);
std::optional<archive::Bytes> hardLinkIdentityOf(QNDuplicate& duplicate);
// Whether the differences of the copy's group were detected for it: it then holds its hard-link
// group, and those stored groups, not the nodes, say which copies share a file.
bool hasDetectedDifferences(const QNDuplicate& duplicate);

// The identities already counted in one pass over one group. Most groups hold a few copies: their
// identities are kept in a flat list searched in order (no node per identity); once a group has
// more than kListedIdentities of them they move to a tree, so a large group costs O(log n) per copy.
class HardLinkTally {
public:
    // True when a copy of this identity adds its size: it has none, or the identity is new here.
    bool countsOnce(const std::optional<archive::Bytes>& identity);

private:
    static constexpr std::size_t kListedIdentities = 8;
    std::vector<archive::Bytes> listed_;
    std::set<archive::Bytes> tree_;
};

}  // namespace quorin
