/*
 * Adapts stored copies and groups to the candidate interfaces and decides whether groups and
 * findings are active. The adapters hold the stored object and read from it on each call, so their
 * answers follow its changes. The activity test of a finding first looks at its own copy and then
 * relies on the test of the group, which keeps its answer in the group's transient slots together
 * with a stamp.
 */
#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"

#include <any>
#include <cstdint>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceKindMatchCriterion.h"
#include "FileModel/Sources/Node/StoredNodeCoder.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin {

namespace {

constexpr const char* kLogAuthor = "DuplicatesMonitorStateStorage";
// What the cached answer was worked out from (see the header).
constexpr const char* kIsActiveStampKey = "qn_isActiveStamp";

// Grows with every change the answer depends on: the counts only ever grow, so their sum grows
// whenever one of them does. Reads no fault.
std::uint64_t activityStamp(const QNEquivalence& equivalence, const QNEquivalence::Duplicates& members) {
    std::uint64_t stamp = equivalence.relationshipsChangeCount();
    for (const auto& member : members) stamp += member->valuesChangeCount();
    return stamp;
}

bool countsAsPresent(QNDuplicate& duplicate) {
    // Read first: reading a fault loads it, and only then does it tell whether it can be used.
    const bool ignored = duplicate.ignored();
    return duplicate.canBeUsed() && !duplicate.isDeleted() && !ignored && !isCleaned(duplicate);
}

}  // namespace

std::shared_ptr<const NodeInfoProxy> StoredDuplicateCandidateInfo::nodeInfo() const { return duplicate_->node(); }

std::optional<MatchCriterion> StoredDuplicateCandidateInfo::matchCriterion() const {
    auto node = duplicate_->node();
    if (!node) return std::nullopt;
    // The qualifier is needed: inside this method the plain name would find the member function
    // and hide the free one.
    return quorin::matchCriterion(quorin::equivalenceKind(*duplicate_), *node);
}

QNBaseNodePtr StoredDuplicateCandidateInfo::buildStorableNode() const {
    auto node = duplicate_->node();
    if (!node) {
        Logger::instance().log("Copy " + std::to_string(duplicate_->identifier()) + " has no node to copy", kLogAuthor);
        return nullptr;
    }
    // No stand-ins: the archive holds every object of the node, so the copy decoded from it holds
    // objects of its own.
    auto copy = archiveNode(*node).andThen([](const archive::Bytes& bytes) { return unarchiveNode(bytes); });
    // A round trip can fail in two ways, with an error or with a success that holds no node. Only
    // the first has an underlying error to attach.
    if (!copy.ok() || !*copy) {
        Error error(kLogAuthor, 1, "The node of copy " + std::to_string(duplicate_->identifier()) + " could not be copied; it is skipped");
        if (!copy.ok()) error.setUnderlying(copy.error());
        Logger::instance().logError(error, kLogAuthor);
        return nullptr;
    }
    return *copy;
}

// Null when the copy has no node, so callers must check.
NodeLocationPtr StoredDuplicateCandidateInfo::nodeLocation() const {
    auto node = duplicate_->node();
    return node ? node->sharedLocation() : nullptr;
}

NodeAttributesPtr StoredDuplicateCandidateInfo::nodeAttributes() const {
    auto node = duplicate_->node();
    return node ? node->sharedAttributes() : nullptr;
}

std::vector<std::shared_ptr<const DuplicateCandidateInfo>> StoredEquivalenceCandidateInfo::duplicateInfos() const {
    std::vector<std::shared_ptr<const DuplicateCandidateInfo>> infos;
    // Each wrapper shares ownership of its copy and keeps it alive after the list is gone.
    for (auto& member : equivalence_->duplicates()) infos.push_back(std::make_shared<StoredDuplicateCandidateInfo>(std::move(member)));
    return infos;
}

std::size_t StoredEquivalenceCandidateInfo::duplicatesCount() const { return equivalence_->duplicates().size(); }

EquivalenceKind StoredEquivalenceCandidateInfo::equivalenceKind() const { return quorin::equivalenceKind(*equivalence_); }

std::optional<MatchCriterion> StoredEquivalenceCandidateInfo::matchCriterion() const {
    const auto members = equivalence_->duplicates();
    if (members.empty()) return std::nullopt;
    // A short-lived wrapper applies the same rule as for a single copy, so a first member without
    // a node gives none even if later members have one.
    return StoredDuplicateCandidateInfo(members.front()).matchCriterion();
}

bool isActive(QNEquivalence& equivalence) {
    // Read once, so that the stamp and the count below work on the same members.
    const auto members = equivalence.duplicates();
    const auto* cached = equivalence.transient(kIsActiveCacheKey);
    // The pointer form of any_cast gives null when the slot holds another type, so unexpected
    // content counts as no cached answer instead of throwing.
    const auto* value = cached ? std::any_cast<FetchableValue<bool>>(cached) : nullptr;
    const auto* stamp = equivalence.transient(kIsActiveStampKey);
    const auto* stampValue = stamp ? std::any_cast<std::uint64_t>(stamp) : nullptr;
    // The cached answer is used only if it was fetched, has a stamp, and that stamp equals the one
    // worked out now.
    if (value && value->state() == FetchableValue<bool>::State::fetchSucceeded && stampValue &&
        *stampValue == activityStamp(equivalence, members)) {
        return *value->value();
    }
    // Two present copies settle the answer, so the loop stops at the second. With five copies of
    // which the second and third are present, the last two are not tested. If one of those is a
    // fault and gets loaded later, the stamp changes and the answer is simply worked out again.
    std::size_t present = 0;
    for (const auto& member : members) {
        if (countsAsPresent(*member) && ++present > 1) break;
    }
    // Taken after the members were read: reading a fault loads it, which counts as a change.
    equivalence.setTransient(kIsActiveCacheKey, FetchableValue<bool>::fetchSucceeded(present > 1));
    equivalence.setTransient(kIsActiveStampKey, activityStamp(equivalence, members));
    return present > 1;
}

// The old stamp can stay: isActive() also demands a fetched state, so a matching stamp alone does
// not revive the answer.
void resetIsActive(QNEquivalence& equivalence) { equivalence.setTransient(kIsActiveCacheKey, FetchableValue<bool>::notFetched()); }

// The copy is tested before its group because a group can be active without it: of three copies
// with one ignored, two remain and the group is active, yet the ignored copy's finding is not.
bool isActive(QNRecentDuplicate& recentDuplicate) {
    auto duplicate = recentDuplicate.duplicate();
    if (!duplicate || !countsAsPresent(*duplicate)) return false;
    auto equivalence = duplicate->equivalence();
    return equivalence && isActive(*equivalence);
}

std::vector<std::shared_ptr<QNRecentDuplicate>> recentDuplicatesOf(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates) {
    std::vector<std::shared_ptr<QNRecentDuplicate>> recent;
    for (const auto& duplicate : duplicates) {
        // Null entries and copies without a finding are skipped, so the result can be shorter than
        // the input and positions do not correspond.
        if (auto finding = duplicate ? duplicate->recentDuplicate() : nullptr) recent.push_back(std::move(finding));
    }
    return recent;
}

}  // namespace quorin
