/*
 * Answers an item's kind, content and preview from its member nodes, falling back to the item's
 * own. The child list has its own mutex, separate from the member lists subclasses supply.
 */
#include "FileServices/Sources/Matching/MatchingCompositeNode.h"

namespace quorin {

// Returns a copy, so callers iterate without holding the lock.
std::vector<MatchingNodePtr> MatchingCompositeNode::childNodes() const {
    std::lock_guard lock(childNodesMutex_);
    return childNodes_;
}

void MatchingCompositeNode::addChildNode(MatchingNodePtr child) {
    std::lock_guard lock(childNodesMutex_);
    childNodes_.push_back(std::move(child));
}

MatchingNodePtr MatchingCompositeNode::representative() const {
    if (auto exact = exactMatchNodes(); !exact.empty()) return exact.front();
    if (auto similar = similarMatchNodes(); !similar.empty()) return similar.front();
    return nullptr;
}

NodeType MatchingCompositeNode::type() const {
    if (auto member = representative()) return member->type();
    return ownType();
}

NodeContentPtr MatchingCompositeNode::content() const {
    if (auto member = representative()) return member->content();
    return ownContent();
}

// Unlike representative(), a first exact member without a preview does not end the search: the
// first similar member is asked next.
std::optional<FileUrl> MatchingCompositeNode::previewURL() const {
    if (auto exact = exactMatchNodes(); !exact.empty()) {
        if (auto preview = exact.front()->previewURL()) return preview;
    }
    if (auto similar = similarMatchNodes(); !similar.empty()) {
        if (auto preview = similar.front()->previewURL()) return preview;
    }
    return url();
}

}  // namespace quorin
