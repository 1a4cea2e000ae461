/*
 * Reads each group's facts once and answers the counts of found and selected copies from lists
 * kept beside them. factsAt looks in the list, then on the group, and only then reads the group's
 * members. keepFoundCopiesOf works out one search for all groups into a flat list of copy
 * addresses, from which the found and selected figures are taken. Those addresses point into the
 * facts, so whatever drops the facts must drop the found copies as well.
 */
#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"

#include <algorithm>

#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionMembership.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/KeptGroupFacts.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/ReleasedOverTurns.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"

namespace quorin {

namespace {

// Reads the facts of `group` into `facts`; answers the members they were read of.
std::vector<std::shared_ptr<QNDuplicate>> readGroupFacts(QNEquivalence& group, ResultGroupFacts& facts) {
    facts.isSimilar = equivalenceKind(group).isSimilar();
    facts.nodeType = typeOf(group);
    if (auto original = group.originalDuplicate()) facts.originalIsFolder = isFolder(*original);
    auto members = group.duplicates();
    facts.remaining.reserve(members.size());
    // A copy replaced by a hard link in a cleaning is cleaned, so the remaining copies share a
    // file exactly when their nodes have the same resource identifier.
    bool detected = false;
    HardLinkTally exactlySized;
    std::int64_t exactSize = 0;
    for (auto& member : members) {
        // Asked before the remaining check, since a cleaned or ignored copy with detected
        // differences also rules out the exact size.
        detected = detected || hasDetectedDifferences(*member);
        if (!isRemainingCopy(*member)) continue;
        // Read once for all the copy's figures.
        const auto* copy = member->countingFacts();
        // A copy without counting facts adds nothing to the exact size, but is still listed below,
        // with size 0 and no hard-link identity.
        if (copy && exactlySized.countsOnce(copy->fileResourceID)) exactSize += copy->exactSize;
        facts.remaining.push_back(CountedCopy{member, member->identifier(), copy ? copy->diskSize : 0,
                                              copy ? copy->hardLinkIdentity() : std::nullopt});
    }
    if (!detected) facts.remainingExactSize = exactSize;
    HardLinkTally sized;
    facts.remainingCopies.reserve(facts.remaining.size());
    // A second walk, begun when `remaining` is complete: adding to it later, or copying the facts,
    // could leave these addresses pointing at the wrong storage.
    for (const auto& copy : facts.remaining) {
        facts.remainingCopies.push_back(&copy);
        if (sized.countsOnce(copy.hardLinkIdentity)) facts.remainingSize += copy.size;
    }
    for (const auto& configuration : group.availableSelectionConfigurations()) {
        const auto strategy = configuration->strategy();
        // The first entry not less than `strategy`: inserting there keeps the list sorted, and an
        // equal entry found there means it is already listed.
        const auto place = std::lower_bound(facts.strategies.begin(), facts.strategies.end(), strategy);
        if (place == facts.strategies.end() || *place != strategy) facts.strategies.insert(place, strategy);
    }
    // similarAudio is the last criterion: each criterion has a bit, below the list's mark of read facts.
    constexpr auto lastCriterion = static_cast<int>(FilteringCriterion::similarAudio);
    static_assert(lastCriterion < 31);
    // Comes last because the criteria are judged by the facts filled in above. A criterion of raw
    // value 3 that admits the group sets bit 3, adding 8 to the mask; with fewer than two
    // remaining copies the mask stays 0.
    if (facts.remaining.size() >= 2) {
        for (int raw = 0; raw <= lastCriterion; ++raw) {
            if (filteringCriterionMatches(static_cast<FilteringCriterion>(raw), facts)) facts.holdingCriteria |= 1u << raw;
        }
    }
    return members;
}

}  // namespace

// An inactive search finds every copy and makes no path. The outer optional tells whether the path
// was ever made, the inner one whether there is any, so a copy without one is asked once and no
// active search finds it.
bool isFoundBy(const CountedCopy& copy, const DuplicateSearch& search) {
    if (!search.isActive()) return true;
    if (!copy.searchablePath) copy.searchablePath = search.searchablePathOf(*copy.duplicate);
    return *copy.searchablePath && search.findsSearchable(**copy.searchablePath);
}

// A null configuration means no selection test, so every found copy counts; one that selects
// nothing gives zeros without a walk.
CopyTally tallySelectedFoundCopies(std::span<const CountedCopy* const> copies, const DuplicateSearch& search,
                                   const SelectionConfiguration* configuration) {
    CopyTally tally;
    if (configuration && configuration->selectedIDs().empty()) return tally;
    HardLinkTally sized;
    for (const auto* copy : copies) {
        // Tested before the search, so a copy that is not selected does not have its searchable
        // path made here.
        if (configuration && !configuration->selectedIDs().contains(copy->identifier)) continue;
        if (!isFoundBy(*copy, search)) continue;
        tally.count += 1;
        if (sized.countsOnce(copy->hardLinkIdentity)) tally.size += copy->size;
    }
    return tally;
}

// The reference is to the slot inside `read_`, so it lasts only while that object does: after
// forgetFacts() it needs a holder of readFactsKeeper().
const std::shared_ptr<const ResultGroupFacts>& ResultGroups::factsAt(std::size_t position) const {
    auto& slot = read_->facts.at(position);
    if (slot) return slot;
    auto& group = *equivalences_[position];
    slot = keptFactsOf(group);
    if (!slot) {
        // Made in place: the facts list their copies by address.
        auto facts = std::make_shared<ResultGroupFacts>();
        auto members = readGroupFacts(group, *facts);
        // The group and this list share one facts object, so a later list that takes it also gets
        // the searchable paths made meanwhile.
        keepFacts(group, facts, std::move(members));
        slot = std::move(facts);
    }
    // Needed for facts taken from the group as well: holdsGroupAt looks at this mark and not at
    // the slot.
    holdingCriteria_[position] = slot->holdingCriteria | kFactsRead;
    return slot;
}

std::uint32_t ResultGroups::readHoldingCriteria(std::size_t position) const {
    factsAt(position);
    return holdingCriteria_[position];
}

// Needs a kept search. With an active one the span lies in `foundCopies_` and is good only until
// another search replaces that list.
std::span<const CountedCopy* const> ResultGroups::keptFoundCopies(std::size_t position, const ResultGroupFacts& facts) const {
    if (!keptSearch_->isActive()) return facts.remainingCopies;
    const auto& kept = found_[position];
    return {foundCopies_.data() + kept.start, kept.count};
}

// Fills new lists beside the old ones, so that each group's copies can be compared with those kept
// before, and puts them in place only after the last group. A search with the kept text returns at
// once.
bool ResultGroups::keepFoundCopiesOf(const DuplicateSearch& search) const {
    if (keptSearch_ && keptSearch_->text() == search.text()) return false;
    // Once the facts were forgotten nothing kept can be compared: the copies differ.
    bool changed = !keptSearch_;
    const bool narrowing = keptSearch_ && search.narrows(*keptSearch_);
    std::vector<const CountedCopy*> foundCopies;
    std::vector<FoundCopies> found(search.isActive() ? equivalences_.size() : 0);
    if (search.isActive()) foundCopies.reserve(narrowing && keptSearch_->isActive() ? foundCopies_.size() : 0);
    for (std::size_t position = 0; position < equivalences_.size(); ++position) {
        if (!equivalences_[position]) continue;
        const auto& facts = *factsAt(position);
        // No category holds a group with fewer than two remaining copies.
        if (facts.remaining.size() < 2) continue;
        const auto kept = keptSearch_ ? keptFoundCopies(position, facts) : std::span<const CountedCopy* const>();
        if (!search.isActive()) {
            // What was kept is part of the remaining copies in the same order, so equal sizes mean
            // equal lists: 2 kept of 3 remaining is a change, 3 of 3 is none.
            changed = changed || kept.size() != facts.remainingCopies.size();
            continue;
        }
        auto& group = found[position];
        // Groups with 2, 0 and 3 found copies start at 0, 2 and 2. Offsets are stored, not
        // addresses, because the list may move as it grows.
        group.start = foundCopies.size();
        HardLinkTally sized;
        for (const auto* copy : narrowing ? kept : std::span<const CountedCopy* const>(facts.remainingCopies)) {
            if (!isFoundBy(*copy, search)) continue;
            foundCopies.push_back(copy);
            if (sized.countsOnce(copy->hardLinkIdentity)) group.tally.size += copy->size;
        }
        group.count = foundCopies.size() - group.start;
        group.tally.count = static_cast<std::int64_t>(group.count);
        // Made after the group's last push_back and used before the next group's, which might move
        // the storage under it.
        const std::span<const CountedCopy* const> now(foundCopies.data() + group.start, group.count);
        changed = changed || !std::equal(now.begin(), now.end(), kept.begin(), kept.end());
    }
    keptSearch_ = search;
    foundCopies_ = std::move(foundCopies);
    found_ = std::move(found);
    // The selected copies a search finds are among those it finds.
    if (changed) std::fill(selectedTallies_.begin(), selectedTallies_.end(), SelectedTally{});
    return changed;
}

CopyTally ResultGroups::foundTallyAt(std::size_t position, const ResultGroupFacts& facts, const DuplicateSearch& search) const {
    // Answered from the facts alone, so the found copies of the kept search stay as they are.
    if (!search.isActive()) return {static_cast<std::int64_t>(facts.remaining.size()), facts.remainingSize};
    // Facts the list has since forgotten are recognised by address and counted afresh on each
    // call, as the kept copies belong to the newer facts.
    if (read_->facts.at(position).get() != &facts) return tallySelectedFoundCopies(facts.remainingCopies, search, nullptr);
    keepFoundCopiesOf(search);
    return found_[position].tally;
}

// Callers must not keep the span past a call with another search, which may replace the list it
// points into.
std::optional<std::span<const CountedCopy* const>> ResultGroups::foundCopiesAt(std::size_t position, const ResultGroupFacts& facts,
                                                                               const DuplicateSearch& search) const {
    if (read_->facts.at(position).get() != &facts) return std::nullopt;
    if (!search.isActive()) return std::span<const CountedCopy* const>(facts.remainingCopies);
    keepFoundCopiesOf(search);
    return keptFoundCopies(position, facts);
}

CopyTally ResultGroups::selectedTallyAt(std::size_t position, const ResultGroupFacts& facts, const DuplicateSearch& search) const {
    const bool ownFacts = read_->facts.at(position).get() == &facts;
    if (ownFacts) {
        // Must come before the slot is looked at: when the found copies change, it clears every
        // selected tally, the pass number included.
        keepFoundCopiesOf(search);
        const auto& slot = selectedTallies_[position];
        if (pass_ != 0 && slot.readInPass == pass_) return slot.tally;
    }
    auto configuration = equivalences_.at(position)->currentSelectionConfiguration();
    if (!ownFacts) return configuration ? tallySelectedFoundCopies(facts.remainingCopies, search, configuration.get()) : CopyTally{};
    auto& slot = selectedTallies_[position];
    // Outside a pass this stores 0, so the next call reads the configuration again.
    slot.readInPass = pass_;
    if (!configuration) {
        slot.countedUnder.reset();
        slot.tally = {};
    } else if (slot.countedUnder != configuration) {
        // The kept copies are those the search finds.
        static const DuplicateSearch everyCopy;
        slot.tally = tallySelectedFoundCopies(keptFoundCopies(position, facts), everyCopy, configuration.get());
        slot.countedUnder = std::move(configuration);
    }
    return slot.tally;
}

// Only the outermost pass takes a new number, so tallies read in an earlier pass no longer match.
// The first pass is 1, one nested in it stays 1, and the next is 2; 0 is left to mean no pass.
ResultGroups::SelectionsUnchanged::SelectionsUnchanged(std::shared_ptr<const ResultGroups> list) : list_(std::move(list)) {
    if (list_ && list_->passDepth_++ == 0) list_->pass_ = ++list_->lastPass_;
}

ResultGroups::SelectionsUnchanged::~SelectionsUnchanged() {
    if (list_ && --list_->passDepth_ == 0) list_->pass_ = 0;
}

// The list is made only for what factsAt does to the groups: it goes on return, while the facts
// stay on each group through keepFacts.
void readAheadFactsOf(const ResultGroups::Groups& groups) {
    const ResultGroups list(groups);
    for (std::size_t position = 0; position < groups.size(); ++position) {
        if (groups[position]) list.factsAt(position);
    }
}

std::shared_ptr<ResultGroups::ReadFacts> ResultGroups::makeReadFacts(std::size_t count) {
    if (count <= kFactsReleasedInATurn) return std::make_shared<ReadFacts>(count);
    // The deleter runs when the last holder lets go, be it the list or a context. Of 10,000 slots,
    // 4,000 are released at once, 4,000 in a later turn and the last 2,000 in another.
    return std::shared_ptr<ReadFacts>(new ReadFacts(count), [](ReadFacts* read) {
        releaseOverTurns(std::move(read->facts), kFactsReleasedInATurn);
        delete read;
    });
}

void ResultGroups::forgetFacts() {
    read_ = makeReadFacts(equivalences_.size());
    std::fill(holdingCriteria_.begin(), holdingCriteria_.end(), 0u);
    // Without this factsAt could take the dropped facts straight back from the groups.
    for (const auto& group : equivalences_) {
        if (group) forgetKeptFacts(*group);
    }
    // With no kept search, even the same text is worked out again, and the addresses cleared below
    // are not compared with copies of the new facts.
    keptSearch_.reset();
    foundCopies_.clear();
    found_.clear();
    std::fill(selectedTallies_.begin(), selectedTallies_.end(), SelectedTally{});
}

}  // namespace quorin
