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

#include "platform/archive/Archive.h"

namespace quorin {

class QNDuplicate;

bool isRemainingCopy(QNDuplicate& duplicate);
std::optional<archive::Bytes> hardLinkIdentityOf(QNDuplicate& duplicate);
// Whether the differences of the copy's group were detected for it: it then holds its hard-link
// group, and those stored groups, not the nodes, say which copies share a file.
bool hasDetectedDifferences(const QNDuplicate& duplicate);

// The identities already counted in one pass over one group.
class HardLinkTally {
public:
    // True when a copy of this identity adds its size: it has none, or the identity is new here.
    bool countsOnce(const std::optional<archive::Bytes>& identity) {
        return !identity || counted_.insert(*identity).second;
    }

private:
    std::set<archive::Bytes> counted_;
};

}  // namespace quorin
