/*
 * Derives a node's criterion through one template that serves both node types. The exactSizeOf and
 * diskSizeOf overloads absorb their one difference: a MatchingNode keeps sizes in its attributes,
 * a NodeInfoProxy answers directly. A missing fact ends in nullopt, never in a partly filled
 * criterion.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceKindMatchCriterion.h"

#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"

namespace quorin {

namespace {

std::int64_t exactSizeOf(const MatchingNode& node) { return node.attributes().exactSize(); }
std::int64_t exactSizeOf(const NodeInfoProxy& node) { return node.exactSize(); }
std::int64_t diskSizeOf(const MatchingNode& node) { return node.attributes().diskSize(); }
std::int64_t diskSizeOf(const NodeInfoProxy& node) { return node.diskSize(); }

template <typename Node>
std::optional<MatchCriterion> criterionOf(EquivalenceKind kind, const Node& node) {
    switch (kind.value()) {
    case EquivalenceKind::exactHash: {
        auto digest = node.exactFileHashData();
        if (!digest) return std::nullopt;
        return MatchCriterion(ExactFileHash{std::move(*digest), exactSizeOf(node), HashKind::exact});
    }
    case EquivalenceKind::exactAudioHash: {
        auto digest = node.exactFileHashData();
        // Tested before audioInfo(), whose reading may fetch, so a node without a digest costs no
        // fetch.
        if (!digest) return std::nullopt;
        const auto audio = node.audioInfo();
        // Presence is tested, not value: a payload size of 0 still gives a criterion.
        if (!audio || !audio->contentSize()) return std::nullopt;
        // The digest comes from the same accessor as for exactHash; the size and HashKind alone
        // set the two criteria apart.
        return MatchCriterion(ExactFileHash{std::move(*digest), *audio->contentSize(), HashKind::exactAudioContent});
    }
    case EquivalenceKind::exactApp: {
        const auto bundle = node.bundleInfo();
        if (!bundle || !bundle->bundleIdentifier() || !bundle->displayVersion()) return std::nullopt;
        return MatchCriterion(
            ExactApplicationEquivalenceCriterion{*bundle->bundleIdentifier(), *bundle->displayVersion(), diskSizeOf(node)});
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

std::optional<MatchCriterion> matchCriterion(EquivalenceKind kind, const MatchingNode& node) {
    return criterionOf(kind, node);
}

std::optional<MatchCriterion> matchCriterion(EquivalenceKind kind, const NodeInfoProxy& node) {
    return criterionOf(kind, node);
}

}  // namespace quorin
