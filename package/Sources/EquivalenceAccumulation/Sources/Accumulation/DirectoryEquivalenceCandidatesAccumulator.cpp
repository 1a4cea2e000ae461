/*
 * Finds duplicate folders from the bottom of the tree upwards. Adding only queues a folder; all
 * matching happens at finishing, where each cycle builds the keys of the folders that became
 * complete, groups equal keys and publishes the groups. Publishing writes a hash into the parents
 * of the matched folders, and that is the only way one cycle feeds the next. The state lives
 * partly in the queued candidates (key and matched mark) and partly in the shared folder nodes.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/DirectoryEquivalenceCandidatesAccumulator.h"

#include <unordered_map>
#include <utility>

#include "FileServices/Sources/Matching/IntegerMixing.h"
#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

namespace {

// The folder's key when every matchable child reported one hash, no child is unsafe to match and
// the walk saw all of the folder.
std::optional<ChildHashesAccumulator> completeFolderKey(MatchingDirectoryNode& folder) {
    // A folder without matchable children passes the count test below as 0 equal to 0, so it gets
    // a key with no hashes and can match other such folders.
    if (folder.numberOfUnsafeToMatchNodes() > 0 || folder.hasUnseenContent()) return std::nullopt;
    const auto reported = static_cast<std::int64_t>(folder.childHashesAccumulator().childHashes().size());
    if (reported != folder.numberOfMatchableNodes()) return std::nullopt;
    // Keys compare by their sorted hash lists, so sorting has to come before the copy is taken.
    folder.normalizeChildHashesAccumulatorIfNeeded();
    return folder.childHashesAccumulator();
}

}  // namespace

// The base is initialised before folder_, so it gets a copy of the pointer and only the last use
// moves it.
DirectoryDuplicateCandidate::DirectoryDuplicateCandidate(MatchingDirectoryNodePtr folder,
                                                         std::shared_ptr<const DirectoryEquivalenceInfo> equivalenceInfo)
    : BaseDuplicateCandidate(folder, std::move(equivalenceInfo)), folder_(std::move(folder)) {}

DirectoryEquivalenceCandidatesAccumulator::DirectoryEquivalenceCandidatesAccumulator(
    std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate)
    : Base(std::move(delegate)) {}

NodeByPath DirectoryEquivalenceCandidatesAccumulator::nodeByPath() const {
    NodeByPath nodes;
    for (const auto& candidate : candidates_) nodes[candidate->node()->location().path()] = candidate->node();
    return nodes;
}

void DirectoryEquivalenceCandidatesAccumulator::add(const MatchingNodePtr& node,
                                                    const std::shared_ptr<const DirectoryEquivalenceInfo>& equivalenceInfo) {
    auto folder = std::dynamic_pointer_cast<MatchingDirectoryNode>(node);
    if (!folder) assertUnreachable();
    candidates_.push_back(std::make_shared<Member>(std::move(folder), equivalenceInfo));
}

void DirectoryEquivalenceCandidatesAccumulator::finishAccumulation(EquivalenceCandidatesMatchingContext& context) {
    // Runs once and ahead of the cycles: they drop matched folders from the list, and a second run
    // would count the remaining ones again.
    countEmptyFoldersInTheirParents();
    // Ends because a cycle that answers true has marked at least two folders, which the next one
    // drops. If a/x and b/x match first and are the sole children of a and b, then a and b match
    // in the second cycle.
    while (groupUnmatchedFolders(context)) {
    }
}

void DirectoryEquivalenceCandidatesAccumulator::countEmptyFoldersInTheirParents() const {
    for (const auto& candidate : candidates_) {
        const auto& folder = *candidate->folder();
        const auto& parent = folder.parentNode();
        if (folder.numberOfMatchableNodes() != 0 || !parent) continue;
        parent->setNumberOfEmptyChildDirectories(parent->numberOfEmptyChildDirectories() + 1);
    }
}

bool DirectoryEquivalenceCandidatesAccumulator::groupUnmatchedFolders(EquivalenceCandidatesMatchingContext& context) {
    std::erase_if(candidates_, [](const MemberPtr& candidate) { return candidate->didMatch; });

    // Groups in the order their first member was added; the key kept is that member's.
    std::unordered_map<ChildHashesAccumulator, std::size_t> groupIndexByKey;
    // The pointers refer to keys stored inside the candidates, which stay in place for the whole
    // cycle.
    std::vector<std::pair<const ChildHashesAccumulator*, std::vector<MemberPtr>>> groups;
    for (const auto& candidate : candidates_) {
        // An incomplete folder stays queued without a key and is tried again in the next cycle,
        // when its child folders may have reported.
        if (!candidate->key) candidate->key = completeFolderKey(*candidate->folder());
        if (!candidate->key) continue;
        // The third distinct key gets index 2; a repeated key keeps its earlier index and adds no
        // group.
        const auto [found, isNew] = groupIndexByKey.try_emplace(*candidate->key, groups.size());
        if (isNew) groups.emplace_back(&*candidate->key, std::vector<MemberPtr>{});
        groups[found->second].second.push_back(candidate);
    }

    bool formedGroup = false;
    for (const auto& [key, members] : groups) {
        if (members.size() < 2) continue;
        publish(members, *key, context);
        formedGroup = true;
    }
    return formedGroup;
}

void DirectoryEquivalenceCandidatesAccumulator::publish(const std::vector<MemberPtr>& members, const ChildHashesAccumulator& key,
                                                        EquivalenceCandidatesMatchingContext& context) const {
    auto group = Group::make(DirectoryEquivalenceInfo::make(), delegate(), MatchingNodeClaimers(MatchingNodeClaimers::directoryMatch));
    group->add(members, true);
    // Computed once for the group, so the parents of all members receive the same hash for these
    // children.
    const std::int64_t reportedHash = hashMatchedFolderKey(key.hashValue());
    for (const auto& member : members) {
        member->didMatch = true;
        const auto& folder = member->folder();
        folder->insertClaimer(MatchingNodeClaimers(MatchingNodeClaimers::directoryMatch));
        // Brings the parent one hash closer to its matchable count: with two files and one folder
        // inside, it holds two hashes until that folder matches.
        if (const auto& parent = folder->parentNode()) parent->insert(reportedHash, key.size(), key.exactSize());
        // What the files take on disk, and their bytes: the cleaning check adds the bytes up again.
        folder->attributesPtr()->setDiskSize(key.size());
        folder->attributesPtr()->setExactSize(key.exactSize());
    }
    // Groups of inner folders land in the context before those of the folders around them, which
    // need a later cycle.
    context.equivalencesToModel.push_back(group);
}

}  // namespace quorin
