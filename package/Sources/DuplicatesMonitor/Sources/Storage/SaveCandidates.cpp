// The monitor store takes the candidate groups a monitor scan changed: known groups gain their new
// members, unknown ones become groups, and the members new to an active group become findings.

#include <algorithm>
#include <limits>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceCandidatesAccumulator.h"
#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Differences/SelectedDifference.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"

namespace quorin {

namespace {

// One batch: its candidates are taken from the end, one block of the queue each, and what they
// returned is handed to the callback once none is left.
class SaveCandidatesOperation final : public std::enable_shared_from_this<SaveCandidatesOperation> {
public:
    using Block = std::function<DuplicatesMonitorStateStorage::Duplicates(const EquivalenceCandidateInfo&)>;
    using Callback = std::function<void(DuplicatesMonitorStateStorage::Duplicates)>;

    SaveCandidatesOperation(std::vector<DuplicatesMonitorStateStorage::CandidatePtr> candidates,
                            std::shared_ptr<DuplicatesMonitorStateStorage> storage, Block block, Callback callback)
        : candidates_(std::move(candidates)), storage_(std::move(storage)), block_(std::move(block)), callback_(std::move(callback)) {}

    // Queues one candidate and returns; the block it queues calls it again. Other work on the
    // queue can therefore run between two candidates of a large batch. Candidates A, B, C are
    // saved as C, B, A, and their copies get identifiers in that order.
    void step() {
        while (!candidates_.empty() && !candidates_.back()) candidates_.pop_back();
        if (candidates_.empty()) {
            // Moved into a local first, so whatever the callback captured is released when it
            // returns. With no candidates, or only null ones, this runs on the thread that called
            // step, not on the private queue.
            auto callback = std::move(callback_);
            callback(std::move(duplicates_));
            return;
        }
        auto candidate = std::move(candidates_.back());
        candidates_.pop_back();
        // Each block keeps the operation: it lives until its last block has run.
        storage_->perform(Execution::async, [self = shared_from_this(), candidate = std::move(candidate)] {
            auto found = self->block_(*candidate);
            self->duplicates_.insert(self->duplicates_.end(), found.begin(), found.end());
            self->step();
        });
    }

private:
    std::vector<DuplicatesMonitorStateStorage::CandidatePtr> candidates_;
    const std::shared_ptr<DuplicatesMonitorStateStorage> storage_;
    const Block block_;
    Callback callback_;
    // Grows with each candidate's result and is given away once, when the candidates run out.
    DuplicatesMonitorStateStorage::Duplicates duplicates_;
};

// No path when the member has no location; such a member cannot be matched with a stored copy and
// is handled as new.
std::optional<std::string> memberPath(const DuplicateCandidateInfo& member) {
    auto location = member.nodeLocation();
    if (!location) return std::nullopt;
    return location->path();
}

// A copy without a node gives a default QDateTime, so the sort in insertEquivalence has a value to
// compare for it.
QDateTime creationDateOf(QNDuplicate& duplicate) {
    auto node = duplicate.node();
    return node ? node->attributes().dateOfCreation() : QDateTime();
}

}  // namespace

// Starts again at 0 after the largest value, as adding 1 to it would be signed overflow, which is
// undefined. So 41 gives 42, and the maximum gives 0.
std::int64_t DuplicatesMonitorStateStorage::nextIdentifier(std::int64_t identifier) {
    return identifier == std::numeric_limits<std::int64_t>::max() ? 0 : identifier + 1;
}

// Each candidate is stored in a block of its own, and a last block makes the findings, saves and
// calls the completion. The completion runs on the private queue, also when nothing was stored.
// Without canGenerateRecentDuplicates the groups are stored all the same, but no finding is made.
void DuplicatesMonitorStateStorage::saveCandidates(std::vector<CandidatePtr> candidates, bool canGenerateRecentDuplicates,
                                                   Completion completion) {
    auto self = shared_from_this();
    // Queues its own block because the operation may call it on the caller's thread when there are
    // no candidates, while adding findings requires the private queue. It moves its captures out,
    // so it can be called just once.
    auto finish = [self, canGenerateRecentDuplicates, completion = std::move(completion)](Duplicates duplicates) mutable {
        self->perform(Execution::async, [self, canGenerateRecentDuplicates, duplicates = std::move(duplicates),
                                         completion = std::move(completion)] {
            if (canGenerateRecentDuplicates) self->addRecentDuplicates(duplicates);
            self->perform(Execution::immediate, [&] { self->saveChanges(); });
            if (completion) completion();
        });
    };
    auto operation = std::make_shared<SaveCandidatesOperation>(
        // The operation holds the storage until its last block.
        std::move(candidates), self, [storage = this](const EquivalenceCandidateInfo& candidate) { return storage->saveCandidate(candidate); },
        std::move(finish));
    operation->step();
}

// Answers the copies that should become findings, which may be fewer than it stored. A candidate
// without a criterion cannot be looked up and stores nothing.
DuplicatesMonitorStateStorage::Duplicates DuplicatesMonitorStateStorage::saveCandidate(const EquivalenceCandidateInfo& candidate) {
    requireOnPrivateQueue("saveCandidate");
    const auto criterion = candidate.matchCriterion();
    if (!criterion) return {};
    if (auto known = equivalenceByCriterion_.find(*criterion); known != equivalenceByCriterion_.end()) {
        const auto equivalence = known->second;
        DuplicatesByPath existing;
        const auto check = nodeFactsCheck(context_.get());
        for (const auto& duplicate : equivalence->duplicates()) {
            // The path kept with the record is tried first, and the node is asked for only when
            // that gives none. A copy with neither is left out of the map, so no member can match
            // it.
            auto path = duplicate->storedNodePath(check);
            if (!path) {
                if (auto node = duplicate->node()) path = node->location().path();
            }
            if (path) existing[*path].push_back(duplicate);
        }
        Duplicates added;
        for (const auto& member : candidate.duplicateInfos()) {
            if (!member) continue;
            auto matched = matchOrInsertDuplicate(*member, existing, *equivalence);
            if (!matched.duplicate || !matched.isNew) continue;
            matched.duplicate->setEquivalence(equivalence);
            resetIsActive(*equivalence);
            // Added at once, so a candidate naming the same path twice inserts one copy and
            // matches it the second time.
            if (auto path = memberPath(*member)) existing[*path].push_back(matched.duplicate);
            added.push_back(std::move(matched.duplicate));
        }
        // In an inactive group the new copies stay stored, but none is answered, so none becomes a
        // finding.
        return isActive(*equivalence) ? added : Duplicates{};
    }
    auto inserted = insertEquivalence(candidate);
    if (!inserted) return {};
    // Recorded even when the group is inactive, so the next candidate with this criterion adds to
    // it rather than making a second group.
    equivalenceByCriterion_.insert_or_assign(*criterion, inserted->equivalence);
    if (!isActive(*inserted->equivalence)) return {};
    // The first copy in the candidate's order is left out: three stored copies answer two.
    // Stepping past the first is valid because insertEquivalence gives no result when it stored no
    // copy.
    return Duplicates(inserted->duplicates.begin() + 1, inserted->duplicates.end());
}

// Members that cannot be stored are passed over; a group is made from the rest, even from a single
// one. The copy created earliest becomes the original, and its identifier also serves as the
// group's.
std::optional<DuplicatesMonitorStateStorage::InsertedEquivalence> DuplicatesMonitorStateStorage::insertEquivalence(
    const EquivalenceCandidateInfo& candidate) {
    requireOnPrivateQueue("insertEquivalence");
    const auto kind = candidate.equivalenceKind();
    Duplicates duplicates;
    for (const auto& member : candidate.duplicateInfos()) {
        if (!member) continue;
        if (auto duplicate = insertDuplicate(*member, kind)) duplicates.push_back(std::move(duplicate));
    }
    if (duplicates.empty()) return std::nullopt;
    // A separate list is sorted, so the copies are returned in the candidate's order. The sort is
    // stable, so equal dates keep that order too: creation days 3, 1, 1 with identifiers 5, 6, 7
    // make 6 the original.
    auto byCreation = duplicates;
    std::stable_sort(byCreation.begin(), byCreation.end(),
                     [](const auto& a, const auto& b) { return creationDateOf(*a) < creationDateOf(*b); });
    const auto& original = byCreation.front();
    auto equivalence = context_->insertNewObject<QNEquivalence>();
    equivalence->setUniqueIdentifier(original->identifier());
    setEquivalenceKind(*equivalence, kind);
    setSelectedDifference(*equivalence, EquivalenceDifference::path);
    equivalence->setInitialOriginalDuplicateID(original->identifier());
    auto originalNode = original->node();
    equivalence->setLastResortName(originalNode ? std::string(originalNode->location().relativeName()) : std::string());
    // The plain selection a review replaces with the rules' own (refreshAutoselection).
    auto configuration = std::make_shared<const SelectionConfiguration>(SelectionStrategy::none, original->identifier(), IdentifierSet{});
    equivalence->setInitialSelectionConfiguration(configuration);
    equivalence->setCurrentSelectionConfiguration(configuration);
    equivalence->setAvailableSelectionConfigurations({configuration});
    for (const auto& duplicate : duplicates) duplicate->setEquivalence(equivalence);
    equivalence->setDuplicatesMonitorState(managedState_);
    return InsertedEquivalence{std::move(equivalence), std::move(duplicates)};
}

// A match needs a path already in the group; a member without a path is inserted. isNew is true
// even when the insertion gave no copy, so a caller must check the pointer before it.
DuplicatesMonitorStateStorage::MatchedDuplicate DuplicatesMonitorStateStorage::matchOrInsertDuplicate(
    const DuplicateCandidateInfo& member, const DuplicatesByPath& existingByPath, QNEquivalence& equivalence) {
    requireOnPrivateQueue("matchOrInsertDuplicate");
    const auto path = memberPath(member);
    const auto known = path ? existingByPath.find(*path) : existingByPath.end();
    if (known == existingByPath.end() || known->second.empty()) {
        return MatchedDuplicate{insertDuplicate(member, equivalenceKind(equivalence), &equivalence), true};
    }
    const auto& duplicate = known->second.front();
    auto stored = duplicate->node();
    auto seen = member.nodeAttributes();
    // The modification date alone would keep a copy rewritten within it, or replaced by a file
    // with the same date (a copy made with its dates kept).
    if (!stored || !seen || !isSameUnchangedFile(stored->attributes(), *seen)) {
        if (auto node = member.buildStorableNode()) {
            if (auto set = duplicate->setNode(std::const_pointer_cast<QNBaseNode>(node)); !set) logError(set.error());
        }
    }
    reactivateDuplicate(*duplicate);
    return MatchedDuplicate{duplicate, false};
}

// Makes the record of one file and moves the path index to it. A live record of the same path in
// another group is detached first and that group reconciled. Null means the member could not be
// stored.
std::shared_ptr<QNDuplicate> DuplicatesMonitorStateStorage::insertDuplicate(const DuplicateCandidateInfo& member, EquivalenceKind kind,
                                                                            const QNEquivalence* equivalence) {
    requireOnPrivateQueue("insertDuplicate");
    auto node = member.buildStorableNode();
    if (!node) return nullptr;
    const auto path = node->location().path();
    if (auto indexed = duplicatesByPath_.find(path); indexed != duplicatesByPath_.end()) {
        // Held by a pointer of its own, since the record is still used after detachDuplicate,
        // whatever that does to the index entry.
        auto earlier = indexed->second;
        auto earlierGroup = earlier->equivalence();
        // Counted in two groups the file would be a finding of content it no longer has.
        if (!earlier->isDeleted() && !isCleaned(*earlier) && earlierGroup.get() != equivalence) {
            if (auto criterion = detachDuplicate(earlier); criterion && earlierGroup) reconcileEquivalence(*earlierGroup, *criterion);
        }
    }
    auto duplicate = context_->insertNewObject<QNDuplicate>();
    const auto identifier = nextIdentifier(lastIdentifier());
    // Counted up before the node is set, so a failed insertion uses up its number: after 41, a
    // copy that fails took 42 and the next one gets 43. No identifier is handed out twice this
    // way.
    setLastIdentifier(identifier);
    duplicate->setIdentifier(identifier);
    setEquivalenceKind(*duplicate, kind);
    if (auto set = duplicate->setNode(std::const_pointer_cast<QNBaseNode>(node)); !set) {
        logError(set.error());
        (void)context_->deleteObject(duplicate);
        return nullptr;
    }
    // Written only once the node is set, so a failed insertion does not put a deleted record in
    // the index.
    duplicatesByPath_.insert_or_assign(path, duplicate);
    return duplicate;
}

// Does nothing for a copy that is not marked as cleaned. Otherwise a file seen again at its path
// loses its cleaning note and its group's activity is reset. The findings are rebuilt only if the
// copy has one, since it may belong in the published list again.
void DuplicatesMonitorStateStorage::reactivateDuplicate(QNDuplicate& duplicate) {
    requireOnPrivateQueue("reactivateDuplicate");
    if (!isCleaned(duplicate)) return;
    if (auto cleared = setCleaningNote(duplicate, nullptr); !cleared) logError(cleared.error());
    if (auto equivalence = duplicate.equivalence()) resetIsActive(*equivalence);
    if (duplicate.recentDuplicate()) refreshRecentDuplicates();
}

}  // namespace quorin
