#pragma once
// The shortened paths of the files of one group: the leading elements all of them share are cut
// away, so a row shows what tells the copies apart, starting from the last shared folder.
//
// The shared part is worked out once, at creation, from the nodes' customizedPathComponents: their
// common leading elements without the last of them (commonComponents). Nodes that share nothing
// have no common elements. An answer for a node is what follows commonComponents in its own list;
// when exactly one element follows, the last shared element comes first, so a file is never shown
// by its bare name. The node asked about need not be one of the builder's.
//
// Cost: creation is one pass over the nodes' lists, ending early once nothing is shared; an answer
// is one pass over one node's list. Lists are built anew on each read, so callers keep the answers.

#include <unordered_set>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/PathComponent.h"
#include "FileModel/Sources/Node/QNBaseNode.h"

namespace quorin {

class ShorthandPathBuilder {
public:
    using Nodes = std::unordered_set<QNBaseNodePtr, QNBaseNodeHash, QNBaseNodeEqual>;

    // Two lists split where they first differ.
    struct SplitLists {
        PathComponents common;  // taken from the first list
        PathComponents restOfFirst;
        PathComponents restOfSecond;
    };
    static SplitLists splitCommonPrefix(const PathComponents& first, const PathComponents& second);

    explicit ShorthandPathBuilder(Nodes nodes);

    const Nodes& nodes() const { return nodes_; }
    const PathComponents& commonComponents() const { return commonComponents_; }

    PathComponents buildShorthandComponents(const QNBaseNode& node) const;

private:
    Nodes nodes_;
    PathComponents commonComponents_;
};

}  // namespace quorin
