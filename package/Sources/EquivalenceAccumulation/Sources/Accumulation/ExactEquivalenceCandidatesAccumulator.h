#pragma once
// ExactEquivalenceCandidatesAccumulator<Info>: groups members whose infos have equal criteria, one
// group per distinct criterion, kept in the order the criteria first arrived. Serves exactHash,
// exactAudioHash and symlinkTargetPath itself and is the base of the size and application
// accumulators. The only accumulator family that supports update, removal and merge.
//
// - A path is a member of at most one group: adding a path that is already registered first takes
//   its earlier member out of its group (reported as a removal), so one file never stands twice in
//   a group, where removing "the copy" would remove the only file.
// - Update (the monitor): a file counts as unchanged, and keeps its member, only when its
//   modification time, status-change time, exact size and device and inode are all equal to those
//   of the registered member's node. Otherwise its member leaves its group (reported) and the node
//   joins the group of its new value silently.
// - Finishing publishes copies of the groups without the members whose node lies in a duplicate
//   folder, keeps copies of more than one member, and, for kinds whose groups are handed on, lays
//   the kind's claim (similarMatch for similar kinds, exactMatch otherwise) on their nodes.
// - Merge takes over the groups of the same accumulator of a finished provider, replacing members
//   of the same path; nobody is told.
//
// Cost: add, update and removal are a constant number of hash-table operations plus one pass over
// one group's members (removal only); finishing and merging are linear in the members. The index
// by path refers to each member's node location and puts a path together when asked, so it keeps
// no copy of any path. Every operation runs on the provider's queue; no locks.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/BaseDuplicateCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/NodePathKey.h"

namespace quorin {

// Whether a registered node and a newly seen one describe the same unchanged file.
bool isSameUnchangedFile(const MatchingNode& registered, const MatchingNode& seen);

template <typename Info>
class ExactEquivalenceCandidatesAccumulator : public EquivalenceCandidatesAccumulator<Info> {
    using Base = EquivalenceCandidatesAccumulator<Info>;

public:
    using Criterion = typename Info::Criterion;
    using Duplicate = BaseDuplicateCandidate<Info>;
    using DuplicatePtr = std::shared_ptr<Duplicate>;
    using Group = EquivalenceCandidate<Duplicate>;
    using GroupPtr = std::shared_ptr<Group>;
    using Base::add;
    using Base::update;

    explicit ExactEquivalenceCandidatesAccumulator(std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate)
        : Base(std::move(delegate)) {}

    // The claim the groups of this kind lay on their nodes.
    static MatchingNodeClaimers claimOfKind() {
        return EquivalenceKind(Info::staticKind).isSimilar() ? MatchingNodeClaimers(MatchingNodeClaimers::similarMatch)
                                                             : MatchingNodeClaimers(MatchingNodeClaimers::exactMatch);
    }

    bool requiresHeavyActivities() const override { return false; }

    NodeByPath nodeByPath() const override {
        NodeByPath nodes;
        nodes.reserve(duplicateCandidatesByNodePath_.size());
        for (const auto& [key, member] : duplicateCandidatesByNodePath_) nodes.emplace(key.path(), member->node());
        return nodes;
    }

    // The delegate's mode; finite without a delegate.
    EquivalenceCandidatesAccumulationMode accumulationMode() const {
        auto delegate = this->delegate().lock();
        return delegate ? delegate->accumulationMode() : EquivalenceCandidatesAccumulationMode::finite;
    }

    void add(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo) override {
        add(node, equivalenceInfo, true);
    }

    void add(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo, bool notifyingDelegate) {
        NodePathKey key(node->location());
        if (auto earlier = registeredMember(key)) {
            if (auto group = groupOf(*earlier)) removeDuplicates(key.path(), group, true);
        }
        auto member = Duplicate::make(node, infoToKeep(equivalenceInfo));
        registerUnder(std::move(key), member);
        addDuplicate(member, equivalenceCandidate(*member), notifyingDelegate);
    }

    void update(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo, bool addIfAbsent) override {
        if (auto existing = registeredMember(node->location().path())) {
            updateDuplicate(existing, node, equivalenceInfo);
        } else if (addIfAbsent) {
            add(node, equivalenceInfo, true);
        }
    }

    void removeNodes(const NodePathSet& paths) override {
        for (const auto& path : paths) {
            auto member = registeredMember(path);
            if (!member) continue;
            // A member whose group is gone stays registered.
            if (auto group = groupOf(*member)) removeDuplicates(path, group, true);
        }
    }

    void finishAccumulation(EquivalenceCandidatesMatchingContext& context) override {
        if (accumulationMode() == EquivalenceCandidatesAccumulationMode::finite) didFinishAccumulation_ = true;
        // A kind that publishes nothing (sizes, symlink targets) hands out no group and claims no
        // node: its copies would all be dropped.
        if (!EquivalenceKind(Info::staticKind).shouldPublicateCandidates()) return;
        const auto copies = publishableCandidates();
        for (const auto& copy : copies) {
            if (copy->hasMultipleDuplicates() && copy->equivalenceKind().shouldPublicateCandidates()) {
                context.equivalencesToModel.push_back(copy);
            }
        }
        for (const auto& copy : copies) {
            for (const auto& member : copy->duplicates()) member->node()->insertClaimer(claimOfKind());
        }
    }

    std::vector<EquivalenceCandidateBridgePtr> merge(const EquivalenceCandidatesAccumulatorBridge& otherBridge,
                                                     const std::optional<NodePathSet>& skipping) override {
        auto other = dynamic_cast<const ExactEquivalenceCandidatesAccumulator*>(&otherBridge);
        if (!other || other == this) return {};
        std::vector<EquivalenceCandidateBridgePtr> merged;
        for (const auto& [criterion, otherGroup] : other->groups_) {
            std::vector<DuplicatePtr> arriving;
            for (const auto& member : otherGroup->duplicates()) {
                const auto& node = member->node();
                if (skipping && node->url() && skipping->count(node->location().path())) continue;
                arriving.push_back(Duplicate::make(node, member->typedEquivalenceInfo()));
            }
            auto found = groupIndexByCriterion_.find(criterion);
            GroupPtr target = found == groupIndexByCriterion_.end() ? nullptr : groups_[found->second].second;
            for (const auto& member : arriving) register_(member, target);
            if (target) {
                NodePathSet arrivingPaths;
                for (const auto& member : arriving) arrivingPaths.insert(member->node()->location().path());
                std::vector<DuplicatePtr> members;
                for (const auto& member : target->duplicates()) {
                    if (!arrivingPaths.count(member->node()->location().path())) members.push_back(member);
                }
                members.insert(members.end(), arriving.begin(), arriving.end());
                target->setDuplicates(std::move(members));
            } else {
                target = Group::make(otherGroup->equivalenceInfo(), this->delegate(), otherGroup->claimer());
                target->setDuplicates(arriving);
                store(criterion, target);
            }
            for (const auto& member : arriving) member->setEquivalenceCandidate(target);
            merged.push_back(target);
        }
        return merged;
    }

    // --- Read-only views.
    bool didFinishAccumulation() const { return didFinishAccumulation_; }
    // Every group, in the order its criterion first arrived (empty groups included).
    std::vector<GroupPtr> equivalenceCandidates() const {
        std::vector<GroupPtr> groups;
        groups.reserve(groups_.size());
        for (const auto& entry : groups_) groups.push_back(entry.second);
        return groups;
    }
    GroupPtr equivalenceCandidate(const Criterion& criterion) const {
        auto found = groupIndexByCriterion_.find(criterion);
        return found == groupIndexByCriterion_.end() ? nullptr : groups_[found->second].second;
    }

protected:
    // Puts a new member into its group (which reports it). Subclasses add what the kind needs.
    virtual void addDuplicate(const DuplicatePtr& duplicate, const GroupPtr& group, bool notifyingDelegate) {
        group->add({duplicate}, notifyingDelegate);
    }

    // Copies of the groups without members in duplicate folders; only copies of several members.
    // The copies share the member objects, whose group stays the original; nobody is told.
    // Asked only when the accumulation finishes, and only for a kind that publishes its groups.
    virtual std::vector<GroupPtr> publishableCandidates() const {
        std::vector<GroupPtr> copies;
        for (const auto& [criterion, group] : groups_) {
            std::vector<DuplicatePtr> members;
            for (const auto& member : group->duplicates()) {
                if (member->node()->claimers().rawValue() < MatchingNodeClaimers::directoryMatch) members.push_back(member);
            }
            if (members.size() < 2) continue;
            auto copy = Group::make(group->equivalenceInfo(), group->delegate(), group->claimer());
            copy->setDuplicates(std::move(members));
            copies.push_back(std::move(copy));
        }
        return copies;
    }

private:
    template <typename PathOrKey>
    DuplicatePtr registeredMember(const PathOrKey& path) const {
        auto found = duplicateCandidatesByNodePath_.find(path);
        return found == duplicateCandidatesByNodePath_.end() ? nullptr : found->second;
    }

    // The info a new member keeps: for a kind whose info is its criterion and nothing more, the one
    // its group already holds, so the members of a group share one info instead of each keeping an
    // equal one (a scan adds a size info for every file, and a digest info for every file it reads).
    std::shared_ptr<const Info> infoToKeep(const std::shared_ptr<const Info>& equivalenceInfo) const {
        if constexpr (requires { requires Info::kIsItsCriterion; }) {
            if (auto group = equivalenceCandidate(equivalenceInfo->criterion())) return group->equivalenceInfo();
        }
        return equivalenceInfo;
    }

    // The member under the key, which must refer to the location of the member's node (the entry's
    // member keeps the key's location alive), replacing any earlier entry of its path together with
    // that entry's key, so no key outlives its member.
    void registerUnder(NodePathKey key, const DuplicatePtr& member) {
        if (auto found = duplicateCandidatesByNodePath_.find(key); found != duplicateCandidatesByNodePath_.end()) {
            duplicateCandidatesByNodePath_.erase(found);
        }
        duplicateCandidatesByNodePath_.emplace(std::move(key), member);
    }

    // The member's group when it still exists and is one of this accumulator's kind.
    static GroupPtr groupOf(const Duplicate& member) {
        return std::dynamic_pointer_cast<Group>(member.equivalenceCandidate());
    }

    // The group of the member's criterion, made on the first member of that criterion.
    GroupPtr equivalenceCandidate(const Duplicate& member) {
        const Criterion& criterion = member.typedEquivalenceInfo()->criterion();
        if (auto existing = equivalenceCandidate(criterion)) return existing;
        auto group = Group::make(member.typedEquivalenceInfo(), this->delegate(), claimOfKind());
        store(criterion, group);
        return group;
    }

    void store(const Criterion& criterion, const GroupPtr& group) {
        groupIndexByCriterion_.emplace(criterion, groups_.size());
        groups_.emplace_back(criterion, group);
    }

    void updateDuplicate(const DuplicatePtr& existing, const MatchingNodePtr& node,
                         const std::shared_ptr<const Info>& equivalenceInfo) {
        if (isSameUnchangedFile(*existing->node(), *node)) return;
        if (auto group = groupOf(*existing)) removeDuplicates(node->location().path(), group, true);
        add(node, equivalenceInfo, false);
    }

    // Takes every member of `path` out of `group`, in order, and unregisters the path; tells the
    // delegate when asked and something was removed. The group stays, even when empty.
    void removeDuplicates(const std::string& path, const GroupPtr& group, bool notifyingDelegate) {
        std::vector<DuplicatePtr> kept;
        std::vector<DuplicatePtr> removed;
        for (const auto& member : group->duplicates()) {
            (member->node()->location().path() == path ? removed : kept).push_back(member);
        }
        if (auto found = duplicateCandidatesByNodePath_.find(path); found != duplicateCandidatesByNodePath_.end()) {
            duplicateCandidatesByNodePath_.erase(found);
        }
        if (removed.empty()) return;
        group->setDuplicates(std::move(kept));
        if (!notifyingDelegate) return;
        if (auto delegate = this->delegate().lock()) {
            delegate->equivalenceCandidateDidRemoveDuplicates(group, Group::bridges(removed));
        }
    }

    // Registers a member arriving by merge; an earlier member of its path in another group leaves
    // that group silently, so the path stays in one group.
    void register_(const DuplicatePtr& member, const GroupPtr& target) {
        NodePathKey key(member->node()->location());
        if (auto earlier = registeredMember(key)) {
            auto group = groupOf(*earlier);
            if (group && group != target) removeDuplicates(key.path(), group, false);
        }
        registerUnder(std::move(key), member);
    }

    std::unordered_map<Criterion, std::size_t> groupIndexByCriterion_;
    std::vector<std::pair<Criterion, GroupPtr>> groups_;
    std::unordered_map<NodePathKey, DuplicatePtr, NodePathKeyHash, NodePathKeyEqual> duplicateCandidatesByNodePath_;
    bool didFinishAccumulation_ = false;
};

}  // namespace quorin
