#pragma once
// DirectoryEquivalenceCandidatesAccumulator: duplicate folders, found at finishing from the hashes
// the folders' children reported into them while they were matched.
//
// A folder has a key only when it is complete: every matchable child reported exactly one hash, no
// child is unsafe to match, and the walk saw all of the folder (it entered it, listed it without
// error and made a node of every entry). A folder holding an untouchable child or content nobody
// looked at must never match a folder without it, or removing it as "the copy" would remove that
// content; since such a folder never matches, it reports nothing, and no folder above it gets a
// key either. Keys compare by their sorted child hash lists; the sizes take no part.
//
// Finishing counts every folder without matchable children in its parent's empty child folders,
// then repeats a cycle until a cycle forms no group: the unmatched folders are grouped by key, and
// each group of two or more becomes a `directory` group with the claim directoryMatch. Each member
// is marked, takes the claim (which keeps its contents from being modelled into groups of their
// own), gets the size of the group's first member as its disk and exact size, and reports a hash
// of the key, with that size, into its parent, so that parents made of matched folders can match
// in the next cycle.
//
// Update, removal, cancellation and merge do nothing: folders are matched in a scan only.
//
// Cost: one cycle per level of nested matched folders; a cycle hashes the keys of the folders not
// yet matched. A folder's key is built (and its hashes sorted if needed) once, when it is first
// complete. Every operation runs on the provider's queue; no locks.

#include <memory>
#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/BaseDuplicateCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"
#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"

namespace quorin {

// One folder waiting to be matched.
class DirectoryDuplicateCandidate final : public BaseDuplicateCandidate<DirectoryEquivalenceInfo> {
public:
    DirectoryDuplicateCandidate(MatchingDirectoryNodePtr folder, std::shared_ptr<const DirectoryEquivalenceInfo> equivalenceInfo);

    const MatchingDirectoryNodePtr& folder() const { return folder_; }
    // Set when the folder has been put into a group.
    bool didMatch = false;
    // The folder's key, kept once the folder is complete. It cannot change afterwards: each
    // matchable child reports once, and a child folder only after it matched.
    std::optional<ChildHashesAccumulator> key;

private:
    const MatchingDirectoryNodePtr folder_;
};

class DirectoryEquivalenceCandidatesAccumulator final : public EquivalenceCandidatesAccumulator<DirectoryEquivalenceInfo> {
public:
    using Member = DirectoryDuplicateCandidate;
    using MemberPtr = std::shared_ptr<Member>;
    using Group = EquivalenceCandidate<Member>;
    using Base = EquivalenceCandidatesAccumulator<DirectoryEquivalenceInfo>;
    using Base::add;

    explicit DirectoryEquivalenceCandidatesAccumulator(std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate);

    // Folder matching is heavy work: it does not run after a scan was stopped.
    bool requiresHeavyActivities() const override { return true; }
    // The folders still waiting, by full path; of two with one path the later wins.
    NodeByPath nodeByPath() const override;
    // The node must be a folder node: anything else is a programming error that stops the process.
    void add(const MatchingNodePtr& node, const std::shared_ptr<const DirectoryEquivalenceInfo>& equivalenceInfo) override;
    void finishAccumulation(EquivalenceCandidatesMatchingContext& context) override;

    // The folders not matched yet, in the order they were added.
    const std::vector<MemberPtr>& candidates() const { return candidates_; }

private:
    void countEmptyFoldersInTheirParents() const;
    // One grouping cycle; answers whether it formed a group.
    bool groupUnmatchedFolders(EquivalenceCandidatesMatchingContext& context);
    void publish(const std::vector<MemberPtr>& members, const ChildHashesAccumulator& key,
                 EquivalenceCandidatesMatchingContext& context) const;

    std::vector<MemberPtr> candidates_;
};

}  // namespace quorin
