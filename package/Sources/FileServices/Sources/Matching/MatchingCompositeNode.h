#pragma once
// MatchingCompositeNode: an item made of several file nodes (a Photos item: master, preview and
// thumbnails). Its kind, content and preview come from its members: the first exact-match member,
// else the first similar-match member, else the item itself. A subclass answers exactMatchNodes()
// and similarMatchNodes() without the composite itself, so these reads never recurse.
//
// Member facts are read with no guard of the composite held (see MatchingNode).

#include <mutex>
#include <vector>

#include "FileServices/Sources/Matching/MatchingNode.h"

namespace quorin {

class MatchingCompositeNode : public MatchingNode {
public:
    using MatchingNode::MatchingNode;

    std::vector<MatchingNodePtr> childNodes() const;
    virtual void addChildNode(MatchingNodePtr child);

    // The members whose content stands for the item in exact and in similar matching.
    virtual std::vector<MatchingNodePtr> exactMatchNodes() const = 0;
    virtual std::vector<MatchingNodePtr> similarMatchNodes() const = 0;

    const MatchingCompositeNode* asComposite() const final { return this; }

    // Writing stores the item's own kind, which counts only while it has no exact or similar member.
    NodeType type() const override;
    NodeContentPtr content() const override;
    std::optional<FileUrl> previewURL() const override;

private:
    // The first exact member, else the first similar member; null when there is neither.
    MatchingNodePtr representative() const;

    mutable std::mutex childNodesMutex_;
    std::vector<MatchingNodePtr> childNodes_;
};

// Calls visit(matchNode) for each of exactMatchNodes(node), in order. A node that stands for itself
// (every file of a scan) is visited without a list made for it.
template <typename Visit>
void forEachExactMatchNode(const MatchingNodePtr& node, Visit&& visit) {
    const auto* composite = node->asComposite();
    if (!composite) {
        visit(node);
        return;
    }
    for (const auto& matchNode : composite->exactMatchNodes()) visit(matchNode);
}

}  // namespace quorin
