#pragma once
// What the rule learning reads of each logged change, kept from one learning run to the next. The
// log grows by one item per changed group, and reading every item's copies, each copy's
// differences and each group's differences info anew made learning after one change cost as much
// as learning over the whole log.
//
// An entry is kept while the log holds its item at the same place and the item still reads the
// same: a manual change or not, the same group, the same newly selected and deselected copies (an
// item leaves out a group or a copy once it is deleted or no longer usable). From the first entry
// that does not hold, every entry is read again; update() answers how many were kept, so that what
// was worked out from the entries can be kept as far.
//
// A copy's kind, differences and group and a group's differences info are read once and kept
// until clear(): they do not change while one scan's results are shown. An owner clears when its
// log is replaced (a cleaning, which ends with a new log, changes copies' differences).
//
// Used on the queue of the items' context. update() costs one reading of each item's group and
// copies (no differences, no decoding) plus the reading of the entries that changed.

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "FileModel/Sources/CoreData/QNActivityLogItem.h"
#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"

namespace quorin {

using ActivityLog = std::vector<std::shared_ptr<QNActivityLogItem>>;

class SuggestionLogFacts {
public:
    struct CopyFacts {
        std::shared_ptr<QNDuplicate> copy;
        EquivalenceKind kind;
        DuplicateDifferences differences;
        std::shared_ptr<QNEquivalence> group;
        // The group's place among the copies' groups, counting from 0 in the order first read (a
        // copy without a group has one too): what is counted per group goes in an array.
        std::size_t groupIndex;
    };
    // A manual change of a group that still exists.
    struct Change {
        std::shared_ptr<QNEquivalence> group;
        const EquivalenceDifferencesInfo* info;
        std::vector<const CopyFacts*> newlySelected;
        std::vector<const CopyFacts*> newlyDeselected;
    };
    struct Entry {
        std::shared_ptr<QNActivityLogItem> item;
        std::optional<Change> change;  // none: not a manual change, or its group is gone
    };

    // Brings the entries in line with `log`, one per item in the same order; answers how many
    // leading entries were kept as they were.
    std::size_t update(const ActivityLog& log);
    // Empties the entries and every kept copy and group fact.
    void clear();

    const std::vector<Entry>& entries() const { return entries_; }
    const CopyFacts& copyFacts(const std::shared_ptr<QNDuplicate>& copy);
    // How many distinct groups the copies read so far are in; every groupIndex is below it.
    std::size_t copyGroupCount() const { return copyGroupIndices_.size(); }
    const EquivalenceDifferencesInfo& infoOf(const std::shared_ptr<QNEquivalence>& group);

private:
    Entry read(const std::shared_ptr<QNActivityLogItem>& item);
    std::vector<const CopyFacts*> factsOf(const QNActivityLogItem::Duplicates& copies);

    std::vector<Entry> entries_;
    // Node-based maps: the entries point into them. Keyed by address; the facts hold the objects,
    // so an address is never reused while it is a key.
    std::unordered_map<const QNDuplicate*, CopyFacts> copies_;
    struct GroupInfo {
        std::shared_ptr<QNEquivalence> group;
        EquivalenceDifferencesInfo info;
    };
    std::unordered_map<const QNEquivalence*, GroupInfo> groupInfos_;
    // The copies' facts hold the groups.
    std::unordered_map<const QNEquivalence*, std::size_t> copyGroupIndices_;
};

// Whether the item records a change to a manual selection.
bool isManualSuggestionItem(const QNActivityLogItem& item);

}  // namespace quorin
