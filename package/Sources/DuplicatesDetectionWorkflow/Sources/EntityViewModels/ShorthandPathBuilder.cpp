/*
 * Finds the leading path elements a group of nodes has in common, then answers for a node with
 * what lies beyond them. Both steps use the same prefix split, and the shared part is fixed in the
 * constructor.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ShorthandPathBuilder.h"

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/CustomizedPathComponents.h"

namespace quorin {

// Stops at the first unequal pair or at the end of the shorter list, so either rest may be empty.
ShorthandPathBuilder::SplitLists ShorthandPathBuilder::splitCommonPrefix(const PathComponents& first, const PathComponents& second) {
    std::size_t shared = 0;
    while (shared < first.size() && shared < second.size() && first[shared]->isEqual(*second[shared])) ++shared;
    return SplitLists{PathComponents(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(shared)),
                      PathComponents(first.begin() + static_cast<std::ptrdiff_t>(shared), first.end()),
                      PathComponents(second.begin() + static_cast<std::ptrdiff_t>(shared), second.end())};
}

ShorthandPathBuilder::ShorthandPathBuilder(Nodes nodes) : nodes_(std::move(nodes)) {
    auto node = nodes_.begin();
    if (node == nodes_.end()) return;
    PathComponents shared = customizedPathComponents(**node);
    for (++node; node != nodes_.end() && !shared.empty(); ++node) {
        shared = splitCommonPrefix(shared, customizedPathComponents(**node)).common;
    }
    // Nodes that share nothing have no last shared element to drop.
    if (!shared.empty()) shared.pop_back();
    // Lists A/B/f and A/B/g share A, B; dropping B leaves A, so the answers are B/f and B/g.
    commonComponents_ = std::move(shared);
}

PathComponents ShorthandPathBuilder::buildShorthandComponents(const QNBaseNode& node) const {
    auto split = splitCommonPrefix(commonComponents_, customizedPathComponents(node));
    // A single node A/B/f leaves A, B as common and f as the rest, giving B/f.
    if (split.restOfSecond.size() == 1 && !split.common.empty()) return {split.common.back(), split.restOfSecond.front()};
    return std::move(split.restOfSecond);
}

}  // namespace quorin
