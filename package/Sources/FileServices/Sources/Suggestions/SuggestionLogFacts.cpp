#include "FileServices/Sources/Suggestions/SuggestionLogFacts.h"

#include <algorithm>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"

namespace quorin {

namespace {

bool factsListCopies(const std::vector<const SuggestionLogFacts::CopyFacts*>& facts, const QNActivityLogItem::Duplicates& copies) {
    return std::equal(facts.begin(), facts.end(), copies.begin(), copies.end(),
                      [](const auto* fact, const auto& copy) { return fact->copy == copy; });
}

// Whether the entry still says what reading its item would say now.
bool entryReadsAsItem(const SuggestionLogFacts::Entry& entry, const QNActivityLogItem& item) {
    const auto group = isManualSuggestionItem(item) ? item.equivalence() : nullptr;
    if (!entry.change || !group) return !entry.change && !group;
    return group == entry.change->group && factsListCopies(entry.change->newlySelected, item.newlySelectedDuplicates()) &&
           factsListCopies(entry.change->newlyDeselected, item.newlyDeselectedDuplicates());
}

}  // namespace

bool isManualSuggestionItem(const QNActivityLogItem& item) {
    const auto configuration = item.currentSelectionConfiguration();
    return configuration && configuration->strategy() == SelectionStrategy::manual;
}

std::size_t SuggestionLogFacts::update(const ActivityLog& log) {
    std::size_t kept = 0;
    while (kept < entries_.size() && kept < log.size() && entries_[kept].item == log[kept] && entryReadsAsItem(entries_[kept], *log[kept])) {
        ++kept;
    }
    entries_.resize(kept);
    entries_.reserve(log.size());
    for (std::size_t i = kept; i < log.size(); ++i) entries_.push_back(read(log[i]));
    return kept;
}

void SuggestionLogFacts::clear() {
    entries_.clear();
    copies_.clear();
    groupInfos_.clear();
    copyGroupIndices_.clear();
}

SuggestionLogFacts::Entry SuggestionLogFacts::read(const std::shared_ptr<QNActivityLogItem>& item) {
    Entry entry{item, std::nullopt};
    if (!isManualSuggestionItem(*item)) return entry;
    auto group = item->equivalence();
    if (!group) return entry;
    const auto& info = infoOf(group);
    entry.change = Change{std::move(group), &info, factsOf(item->newlySelectedDuplicates()), factsOf(item->newlyDeselectedDuplicates())};
    return entry;
}

const SuggestionLogFacts::CopyFacts& SuggestionLogFacts::copyFacts(const std::shared_ptr<QNDuplicate>& copy) {
    auto found = copies_.find(copy.get());
    if (found == copies_.end()) {
        auto group = copy->equivalence();
        const auto groupIndex = copyGroupIndices_.try_emplace(group.get(), copyGroupIndices_.size()).first->second;
        found = copies_.emplace(copy.get(), CopyFacts{copy, equivalenceKind(*copy), differences(*copy), std::move(group), groupIndex}).first;
    }
    return found->second;
}

const EquivalenceDifferencesInfo& SuggestionLogFacts::infoOf(const std::shared_ptr<QNEquivalence>& group) {
    auto found = groupInfos_.find(group.get());
    if (found == groupInfos_.end()) found = groupInfos_.emplace(group.get(), GroupInfo{group, differencesInfo(*group)}).first;
    return found->second.info;
}

std::vector<const SuggestionLogFacts::CopyFacts*> SuggestionLogFacts::factsOf(const QNActivityLogItem::Duplicates& copies) {
    std::vector<const CopyFacts*> facts;
    facts.reserve(copies.size());
    for (const auto& copy : copies) facts.push_back(&copyFacts(copy));
    return facts;
}

}  // namespace quorin
