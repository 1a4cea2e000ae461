/*
 * Passes the digest requests of the two size accumulators on to their delegate. Both methods drop
 * a request without notice when the delegate no longer exists.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/SizeEquivalenceCandidatesAccumulators.h"

#include "FileServices/Sources/Matching/MatchingCompositeNode.h"

namespace quorin {

void SizeEquivalenceCandidatesAccumulator::requestExactHashes(const Duplicate& member) {
    auto delegate = this->delegate().lock();
    // The locked pointer is held for the whole loop, so the delegate cannot go away between two
    // match nodes.
    if (!delegate) return;
    // The request always names the member's node; its exact-match nodes only decide which one.
    forEachExactMatchNode(member.node(), [&](const MatchingNodePtr& matchNode) {
        // Runs once per match node, so a member with two regular match nodes makes the same
        // request twice.
        switch (matchNode->attributes().vnodeType()) {
        case VNodeType::regular:
            delegate->calculateHash(member.node(), HashKind::exact);
            break;
        case VNodeType::symbolicLink:
            delegate->matchSymLink(member.node());
            break;
        case VNodeType::directory:
            break;
        }
    });
}

void AudioContentSizeEquivalenceCandidatesAccumulator::requestAudioContentHash(const Duplicate& member) {
    if (auto delegate = this->delegate().lock()) delegate->calculateHash(member.node(), HashKind::exactAudioContent);
}

}  // namespace quorin
