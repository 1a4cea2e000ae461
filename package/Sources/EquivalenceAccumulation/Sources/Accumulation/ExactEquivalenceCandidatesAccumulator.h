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
// - A finite accumulation that has finished, or was settled while it runs, keeps its groups in a
//   flat form (FinishedGroups): what a later merge and the node index read of them. Anything that
//   changes or views the groups afterwards first makes them live objects again: new objects, equal
//   to what they were.
//
// Cost: add, update and removal are a constant number of hash-table operations plus one pass over
// one group's members (removal only); finishing and merging are linear in the members, and so is
// the first change or view after a finite accumulation has finished. The index
// by path refers to each member's node location and puts a path together when asked, so it keeps
// no copy of any path. Every operation runs on the provider's queue; no locks.

#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/BaseDuplicateCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/FinishedGroups.h"
#include "EquivalenceAccumulation/Sources/Accumulation/NodePathKey.h"
#include "platform/allocator/FreedPages.h"
#include "platform/allocator/MappedArena.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

// Whether a registered node and a newly seen one describe the same unchanged file.
bool isSameUnchangedFile(const MatchingNode& registered, const MatchingNode& seen);
// The same over what the file system said of each: the monitor store compares its stored copies so.
bool isSameUnchangedFile(const NodeAttributes& before, const NodeAttributes& now);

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
        if (finished_) {
            // A path stands in one group at most, so the finished members are the index's nodes.
            nodes.reserve(finished_->nodes().size());
            for (const auto& node : finished_->nodes()) nodes.emplace(node->location().path(), node);
            return nodes;
        }
        nodes.reserve(live_->membersByPath.size());
        for (const auto& [key, member] : live_->membersByPath) nodes.emplace(key.path(), member->node());
        return nodes;
    }

    // The delegate's mode; finite without a delegate.
    EquivalenceCandidatesAccumulationMode accumulationMode() const {
        auto delegate = this->delegate().lock();
        return delegate ? delegate->accumulationMode() : EquivalenceCandidatesAccumulationMode::finite;
    }

    void add(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo) final {
        add(node, equivalenceInfo, true);
    }

    bool keysMembersByPath() const override { return true; }
    void addWithPathKey(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo, const NodePathKey& pathKey) override {
        if (auto typed = std::dynamic_pointer_cast<const Info>(equivalenceInfo)) addUnder(pathKey, node, typed, true);
    }

    void add(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo, bool notifyingDelegate) {
        addUnder(NodePathKey(node->location()), node, equivalenceInfo, notifyingDelegate);
    }

    void update(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo, bool addIfAbsent) override {
        reopen();
        if (auto existing = registeredMember(node->location().path())) {
            updateDuplicate(existing, node, equivalenceInfo);
        } else if (addIfAbsent) {
            add(node, equivalenceInfo, true);
        }
    }

    void removeNodes(const NodePathSet& paths) override {
        reopen();
        for (const auto& path : paths) {
            auto member = registeredMember(path);
            if (!member) continue;
            // A member whose group is gone stays registered.
            if (auto group = groupOf(*member)) removeDuplicates(path, group, true);
        }
    }

    void finishAccumulation(EquivalenceCandidatesMatchingContext& context) override {
        const bool finite = accumulationMode() == EquivalenceCandidatesAccumulationMode::finite;
        if (finite) didFinishAccumulation_ = true;
        publish(context);
        // The published copies share the member objects, which live on as long as the copies do.
        // Groups settled before and left alone since are in the flat form already.
        if (finite && !finished_) compact();
    }

    // A finite accumulation keeps its groups in the flat form until the next change or view: a
    // scan's sizes, settled when its walk ends, no longer hold a member object and two index entries
    // per file through the digests that follow, the scan's fullest stretch.
    void settle() override {
        if (!finished_ && accumulationMode() == EquivalenceCandidatesAccumulationMode::finite) compact(true);
    }

    std::vector<EquivalenceCandidateBridgePtr> merge(const EquivalenceCandidatesAccumulatorBridge& otherBridge,
                                                     const std::optional<NodePathSet>& skipping) override {
        auto other = dynamic_cast<const ExactEquivalenceCandidatesAccumulator*>(&otherBridge);
        if (!other || other == this) return {};
        reopen();
        std::vector<EquivalenceCandidateBridgePtr> merged;
        other->forEachGroup([&](const std::shared_ptr<const Info>& groupInfo, const auto& members) {
            std::vector<DuplicatePtr> arriving;
            members([&](const MatchingNodePtr& node, const std::shared_ptr<const Info>& info) {
                if (skipping && node->url() && skipping->count(node->location().path())) return;
                arriving.push_back(Duplicate::make(node, info));
            });
            const Criterion& criterion = groupInfo->criterion();
            GroupPtr target = liveGroup(criterion);
            for (const auto& member : arriving) register_(member, target);
            if (target) {
                NodePathSet arrivingPaths;
                for (const auto& member : arriving) arrivingPaths.insert(member->node()->location().path());
                std::vector<DuplicatePtr> kept;
                for (const auto& member : target->duplicates()) {
                    if (!arrivingPaths.count(member->node()->location().path())) kept.push_back(member);
                }
                kept.insert(kept.end(), arriving.begin(), arriving.end());
                target->setDuplicates(std::move(kept));
            } else {
                target = Group::make(groupInfo, this->delegate(), claimOfKind());
                target->setDuplicates(arriving);
                store(target);
            }
            for (const auto& member : arriving) member->setEquivalenceCandidate(target);
            merged.push_back(target);
        });
        return merged;
    }

    // --- Views of the live groups (a finished accumulation first makes its groups live again).
    bool didFinishAccumulation() const { return didFinishAccumulation_; }
    // Every group, in the order its criterion first arrived (empty groups included).
    std::vector<GroupPtr> equivalenceCandidates() {
        reopen();
        return {live_->groups.begin(), live_->groups.end()};
    }
    GroupPtr equivalenceCandidate(const Criterion& criterion) {
        reopen();
        return liveGroup(criterion);
    }

protected:
    // Puts a new member into its group (which reports it). Subclasses add what the kind needs.
    virtual void addDuplicate(const DuplicatePtr& duplicate, const GroupPtr& group, bool notifyingDelegate) {
        group->add(duplicate, notifyingDelegate);
    }

    // Copies of the groups without members in duplicate folders; only copies of several members.
    // The copies share the member objects, whose group stays the original (only the accumulator
    // reads it; a finished scan's original is freed when its groups are made flat); nobody is told.
    // Asked only when the accumulation finishes, and only for a kind that publishes its groups.
    virtual std::vector<GroupPtr> publishableCandidates() const {
        std::vector<GroupPtr> copies;
        for (const auto& group : live_->groups) {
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
    // A scan adds every file here once or twice, one after another on the provider's queue: a path
    // new to the index costs one look-up of it and one of its criterion (each a few cache misses
    // in tables of a million entries). `key` is the node location's.
    void addUnder(NodePathKey key, const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo,
                  bool notifyingDelegate) {
        reopen();
        // The first entry of a scan's accumulation decides where its live tables are kept.
        if (!live_->memory && live_->groups.empty() && live_->membersByPath.empty() && takesMappedMemory()) {
            live_ = std::make_unique<LiveTables>(true);
        }
        const Criterion& criterion = equivalenceInfo->criterion();
        GroupPtr group = liveGroup(criterion);
        auto member = Duplicate::make(node, infoToKeep(equivalenceInfo, group));
        if (auto [slot, fresh] = live_->membersByPath.try_emplace(key, member); !fresh) {
            // The path's earlier member leaves its group (which stays, even when empty) before the
            // new one is told about.
            if (auto earlierGroup = groupOf(*slot->second)) removeDuplicates(key.path(), earlierGroup, true);
            registerUnder(std::move(key), member);
        }
        if (!group) {
            group = Group::make(member->typedEquivalenceInfo(), this->delegate(), claimOfKind());
            store(group);
        }
        addDuplicate(member, group, notifyingDelegate);
    }

    void publish(EquivalenceCandidatesMatchingContext& context) {
        // A kind that publishes nothing (sizes, symlink targets) hands out no group and claims no
        // node: its copies would all be dropped.
        if (!EquivalenceKind(Info::staticKind).shouldPublicateCandidates()) return;
        reopen();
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

    template <typename PathOrKey>
    DuplicatePtr registeredMember(const PathOrKey& path) const {
        auto found = live_->membersByPath.find(path);
        return found == live_->membersByPath.end() ? nullptr : found->second;
    }

    // The info a new member of `group` (the live group of the info's criterion, if any) keeps: for a
    // kind whose info is its criterion and nothing more, the one its group already holds, so the
    // members of a group share one info instead of each keeping an equal one (a scan adds a size
    // info for every file, and a digest info for every file it reads).
    static std::shared_ptr<const Info> infoToKeep(const std::shared_ptr<const Info>& equivalenceInfo, const GroupPtr& group) {
        if constexpr (kInfoIsItsCriterion<Info>) {
            if (group) return group->equivalenceInfo();
        }
        return equivalenceInfo;
    }

    // The member under the key, which must refer to the location of the member's node (the entry's
    // member keeps the key's location alive), replacing any earlier entry of its path together with
    // that entry's key, so no key outlives its member.
    void registerUnder(NodePathKey key, const DuplicatePtr& member) {
        if (auto found = live_->membersByPath.find(key); found != live_->membersByPath.end()) {
            live_->membersByPath.erase(found);
        }
        live_->membersByPath.emplace(std::move(key), member);
    }

    // The member's group when it still exists and is one of this accumulator's kind.
    static GroupPtr groupOf(const Duplicate& member) {
        return std::dynamic_pointer_cast<Group>(member.equivalenceCandidate());
    }

    GroupPtr liveGroup(const Criterion& criterion) const {
        auto found = live_->groupIndex.find(criterion);
        return found == live_->groupIndex.end() ? nullptr : live_->groups[found->second];
    }

    // Calls body(groupInfo, members) for each group in order, where members(visit) calls
    // visit(node, info) for each of the group's members in order; live or finished alike.
    template <typename Body>
    void forEachGroup(Body&& body) const {
        if (finished_) {
            finished_->forEachGroup(body);
            return;
        }
        for (const auto& group : live_->groups) {
            body(group->equivalenceInfo(), [&](auto&& visit) {
                for (const auto& member : group->duplicates()) visit(member->node(), member->typedEquivalenceInfo());
            });
        }
    }

    // Trades the live groups, their members and both indexes for the flat form. `givingPagesBack`:
    // the heap pages the members leave free go back to the system once they are freed (see
    // allocator::returnFreedPages), for an accumulation whose later work allocates on other threads.
    void compact(bool givingPagesBack = false) {
        std::size_t memberCount = 0;
        for (const auto& group : live_->groups) memberCount += group->duplicates().size();
        FinishedGroups<Info> finished(live_->groups.size(), memberCount);
        forEachGroup([&](const std::shared_ptr<const Info>& groupInfo, const auto& members) {
            finished.appendGroup(groupInfo);
            members([&](const MatchingNodePtr& node, const std::shared_ptr<const Info>& info) { finished.appendMember(node, info); });
        });
        finished_.emplace(std::move(finished));
        // Freeing a member, two index entries and, for a lone file, a group per file is most of the
        // compaction's work, and the scan's result waits for the finishing: the live tables are
        // freed on a background thread instead. Nothing else refers to them; the published copies
        // hold their members by counted pointers of their own.
        std::shared_ptr<LiveTables> live = std::exchange(live_, std::make_unique<LiveTables>(false));
        dispatch::backgroundExecutor()->execute([live = std::move(live), givingPagesBack]() mutable {
            live.reset();
            if (givingPagesBack) allocator::returnFreedPages();
        });
    }

    // Whether the live tables about to be filled take memory of their own (see LiveTables): only
    // those of a finite accumulation that has not finished, which ends them all at once, and never
    // adds and drops entries for as long as a monitor runs.
    bool takesMappedMemory() const {
        return !didFinishAccumulation_ && !finished_ && accumulationMode() == EquivalenceCandidatesAccumulationMode::finite;
    }

    // Makes the finished groups live objects again, each member pointing back to its group and
    // registered by its path, as they were before the accumulation finished.
    void reopen() {
        if (!finished_) return;
        const FinishedGroups<Info> finished = std::move(*finished_);
        finished_.reset();
        // Groups settled while the accumulation runs go back to memory of their own.
        if (takesMappedMemory()) live_ = std::make_unique<LiveTables>(true);
        finished.forEachGroup([&](const std::shared_ptr<const Info>& groupInfo, const auto& members) {
            auto group = Group::make(groupInfo, this->delegate(), claimOfKind());
            std::vector<DuplicatePtr> live;
            members([&](const MatchingNodePtr& node, const std::shared_ptr<const Info>& info) {
                auto member = Duplicate::make(node, info);
                member->setEquivalenceCandidate(group);
                registerUnder(NodePathKey(node->location()), member);
                live.push_back(std::move(member));
            });
            group->setDuplicates(std::move(live));
            store(group);
        });
    }

    // Indexes the group under its info's criterion.
    void store(const GroupPtr& group) {
        live_->groupIndex.emplace(indexKey(group->equivalenceInfo()->criterion()), live_->groups.size());
        live_->groups.push_back(group);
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
        if (auto found = live_->membersByPath.find(path); found != live_->membersByPath.end()) {
            live_->membersByPath.erase(found);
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

    // The index's key of a criterion that keeps bytes of its own (a digest, a path) refers to the
    // criterion of the group's info instead of copying it: a group's info never changes, and the
    // group stays in the list as long as its entry stays in the index (both are emptied together).
    // A copy cost a block of the criterion's bytes and its room in the entry, once in the index
    // and once more in the list, for every group. A number is its own key: hashing and comparing
    // it then never reaches into the info.
    static_assert(std::is_reference_v<decltype(std::declval<const Info&>().criterion())>,
                  "an index key may refer to the criterion only when the info keeps it");
    static constexpr bool kIndexRefersToCriterion = !std::is_trivially_copyable_v<Criterion>;
    using IndexKey = std::conditional_t<kIndexRefersToCriterion, std::reference_wrapper<const Criterion>, Criterion>;
    static IndexKey indexKey(const Criterion& criterion) {
        if constexpr (kIndexRefersToCriterion) {
            return std::cref(criterion);
        } else {
            return criterion;
        }
    }
    struct CriterionHash {
        std::size_t operator()(const Criterion& criterion) const noexcept { return std::hash<Criterion>()(criterion); }
    };
    struct CriterionEqual {
        bool operator()(const Criterion& a, const Criterion& b) const { return a == b; }
    };
    using GroupIndex = std::pmr::unordered_map<IndexKey, std::size_t, CriterionHash, CriterionEqual>;
    // The groups in the order their criteria first arrived.
    using Groups = std::pmr::vector<GroupPtr>;
    using MembersByPath = std::pmr::unordered_map<NodePathKey, DuplicatePtr, NodePathKeyHash, NodePathKeyEqual>;
    // The tables' entries of a scan, a few per file, were freed on a background thread when the
    // accumulation finished, into the heaps of the threads that had added them, where the building
    // of the result could not reuse them: in memory of their own, they go back to the system whole.
    // Entries dropped meanwhile (a path added again) leave their bytes unused until then.
    struct LiveTables {
        explicit LiveTables(bool mapped)
            : memory(mapped ? std::make_unique<allocator::MappedArena>() : nullptr),
              groupIndex(resource()),
              groups(resource()),
              membersByPath(resource()) {}
        std::pmr::memory_resource* resource() const { return memory ? memory.get() : std::pmr::new_delete_resource(); }

        // First, so that it outlives the tables; none for tables in the C library's heap.
        std::unique_ptr<allocator::MappedArena> memory;
        GroupIndex groupIndex;
        Groups groups;
        MembersByPath membersByPath;
    };

    std::unique_ptr<LiveTables> live_ = std::make_unique<LiveTables>(false);
    // The groups once a finite accumulation has finished; the live tables above are empty then.
    std::optional<FinishedGroups<Info>> finished_;
    bool didFinishAccumulation_ = false;
};

}  // namespace quorin
