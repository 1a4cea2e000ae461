#pragma once
// The result groups as the filtering contexts read them: one list shared by every context, with
// the facts of each group read from the store at most once and shared too. Facts are what does not
// change with a selection: the group's kind, node type and whether its original is a folder, and
// its remaining copies (should exist, not ignored) with their identifiers, sizes on disk and
// hard-link identities, and the strategies of its available configurations (a selection replaces
// the manual configuration, never the set of strategies). Selections are read live, or once per
// group in a pass over the contexts that selects nothing (SelectionsUnchanged). A group's facts are
// also kept on the group for the next list, which takes them while nothing they were read from
// changed (KeptGroupFacts.h).
//
// The figures every category that holds a group's remaining copies counts alike are kept here too,
// so the contexts share them: the copies a search finds (which, how many, and their size with a
// hard-linked file once), and of those the ones selected under a configuration. The found copies
// are kept for one search, the latest asked for, worked out for every group at once when it
// changes; a search that narrows the kept one (DuplicateSearch::narrows) looks only at the copies
// the kept one found. The selected figures are kept for the configuration they were counted under
// and while the found copies stay the same, so a tick in one group recounts that group once for
// every context, and a new search that finds the same copies recounts nothing.
//
// The owner makes a new list when the groups change; when copies of the same groups are ignored,
// put back or cleaned, forgetFacts() drops what was read and counted, and what the groups kept.
// Facts are held shared, so a context that still arranges facts another context made the list
// forget keeps reading valid ones until it is rebuilt: it holds what the list had read then
// (readFactsKeeper), once for all its nodes. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/DuplicateSearch.h"
#include "FileModel/Sources/Node/NodeType.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileModel/Sources/Selection/SelectionStrategy.h"
#include "platform/archive/Archive.h"

namespace quorin {

class QNDuplicate;
class QNEquivalence;

struct CountedCopy {
    std::shared_ptr<QNDuplicate> duplicate;
    std::int64_t identifier = 0;
    std::int64_t size = 0;
    std::optional<archive::Bytes> hardLinkIdentity;
    // The searchable form of the copy's path (DuplicateSearch.h), made when a search first asks and
    // kept with the facts for every later search; inside, none for a copy without a URL.
    mutable std::optional<std::optional<std::string>> searchablePath;
};

// Whether `search` finds the copy, its searchable path made on first use.
bool isFoundBy(const CountedCopy& copy, const DuplicateSearch& search);

struct ResultGroupFacts {
    bool isSimilar = false;
    std::optional<NodeType> nodeType;
    std::optional<bool> originalIsFolder;  // none without an original
    std::vector<CountedCopy> remaining;    // in the group's member order
    // `remaining` as a list of its elements' addresses, the form the contexts list copies in.
    std::vector<const CountedCopy*> remainingCopies;
    // The size of `remaining`, a hard-linked file once.
    std::int64_t remainingSize = 0;
    // The exact size of `remaining` as the group's size is ordered by: copies of one resource
    // identifier (however many links their nodes count) once. None when some copy of the group has
    // its differences detected, whose stored hard-link groups then decide.
    std::optional<std::int64_t> remainingExactSize;
    // Sorted, each once: a flat list, as a group has only a few and set nodes would cost more.
    std::vector<SelectionStrategy> strategies;
    // Bit `c` set when the category of raw value `c` holds the group: two remaining copies or more
    // and admitted by these facts (FilteringCriterionMembership.h).
    std::uint32_t holdingCriteria = 0;
};

// How many copies, and their size with a hard-linked file once.
struct CopyTally {
    std::int64_t count = 0;
    std::int64_t size = 0;
};

// The copies of `copies` that `search` finds and `configuration` selects, tallied.
CopyTally tallySelectedFoundCopies(std::span<const CountedCopy* const> copies, const DuplicateSearch& search,
                                   const SelectionConfiguration* configuration);

class ResultGroups {
public:
    using Groups = std::vector<std::shared_ptr<QNEquivalence>>;

    ResultGroups() = default;
    explicit ResultGroups(Groups equivalences)
        : equivalences_(std::move(equivalences)),
          read_(makeReadFacts(equivalences_.size())),
          holdingCriteria_(equivalences_.size()),
          selectedTallies_(equivalences_.size()) {}

    const Groups& equivalences() const { return equivalences_; }
    // The facts of the group at `position`, read on first use.
    const std::shared_ptr<const ResultGroupFacts>& factsAt(std::size_t position) const;
    // Whether the category `criterion` holds the group at `position` (ResultGroupFacts::holdingCriteria),
    // its facts read on first use. Kept apart from the facts in a small list, so a context of a
    // category that holds few groups looks at few groups' facts; inline, as each context asks it of
    // every group.
    bool holdsGroupAt(std::size_t position, FilteringCriterion criterion) const {
        auto criteria = holdingCriteria_[position];
        if (!(criteria & kFactsRead)) criteria = readHoldingCriteria(position);
        return (criteria >> static_cast<int>(criterion)) & 1u;
    }
    // Reads the facts of every group not read yet, so that the contexts made over the list read none.
    void readEveryGroupsFacts() const {
        for (std::size_t position = 0; position < equivalences_.size(); ++position) {
            if (!(holdingCriteria_[position] & kFactsRead)) readHoldingCriteria(position);
        }
    }
    // Keeps every fact the list has read, or reads until it next forgets them, alive while held: a
    // context holds it instead of one count per fact it lists.
    std::shared_ptr<const void> readFactsKeeper() const { return read_; }
    // Of the remaining copies in `facts`, read of the group at `position`: those `search` finds,
    // and of them those the group's current configuration selects. Kept only while `facts` are the
    // list's own (a context may still hold facts the list has forgotten).
    CopyTally foundTallyAt(std::size_t position, const ResultGroupFacts& facts, const DuplicateSearch& search) const;
    CopyTally selectedTallyAt(std::size_t position, const ResultGroupFacts& facts, const DuplicateSearch& search) const;
    // The copies foundTallyAt counts, in the group's member order; none when `facts` are not the
    // list's own.
    std::optional<std::span<const CountedCopy* const>> foundCopiesAt(std::size_t position, const ResultGroupFacts& facts,
                                                                     const DuplicateSearch& search) const;
    // Keeps the copies `search` finds in every group with two remaining copies or more, and answers
    // whether they differ from those kept before in some group (always after forgetFacts()): when
    // they do not, whatever was counted or arranged under the kept search holds for `search`.
    bool keepFoundCopiesOf(const DuplicateSearch& search) const;
    void forgetFacts();

    // Held over one pass of every context over the list, in which nothing selects or deselects: each
    // group's configuration is then read once for all the contexts (16 reads a group otherwise, 32
    // when the statistics are collected again after the rebuild). Passes may nest; the outermost
    // decides. Without one, every count reads the configuration live. Holds the list (none: no pass).
    class SelectionsUnchanged {
    public:
        explicit SelectionsUnchanged(std::shared_ptr<const ResultGroups> list);
        ~SelectionsUnchanged();
        SelectionsUnchanged(const SelectionsUnchanged&) = delete;
        SelectionsUnchanged& operator=(const SelectionsUnchanged&) = delete;

    private:
        std::shared_ptr<const ResultGroups> list_;
    };

private:
    struct SelectedTally {
        SelectionConfigurationPtr countedUnder;
        CopyTally tally;
        // The pass the configuration was read in (0: none).
        std::uint64_t readInPass = 0;
    };
    // The facts read since the list last forgot them, by position (none where not read yet).
    struct ReadFacts {
        explicit ReadFacts(std::size_t count) : facts(count) {}
        std::vector<std::shared_ptr<const ResultGroupFacts>> facts;
    };
    // Facts of more groups than this are let go over turns once the last holder drops them.
    static constexpr std::size_t kFactsReleasedInATurn = 4000;
    static std::shared_ptr<ReadFacts> makeReadFacts(std::size_t count);
    // Set in holdingCriteria_ beside the criteria once the facts are read; no criterion uses it.
    static constexpr std::uint32_t kFactsRead = 1u << 31;

    // Where the copies the kept search finds in one group lie in foundCopies_, and their tally.
    struct FoundCopies {
        std::size_t start = 0;
        std::size_t count = 0;
        CopyTally tally;
    };

    std::uint32_t readHoldingCriteria(std::size_t position) const;
    // The copies the kept search finds in the group at `position`: all its remaining ones while the
    // search is inactive.
    std::span<const CountedCopy* const> keptFoundCopies(std::size_t position, const ResultGroupFacts& facts) const;

    Groups equivalences_;
    // Replaced, not emptied, when forgotten: holders of the last one keep reading valid facts.
    mutable std::shared_ptr<ReadFacts> read_ = makeReadFacts(0);
    // Each read group's facts' holdingCriteria with kFactsRead; 0 where the facts are not read.
    mutable std::vector<std::uint32_t> holdingCriteria_;
    // The search the found copies are kept for; none once the facts were forgotten, until the next
    // search asked for. An inactive one keeps no list: it finds every remaining copy.
    mutable std::optional<DuplicateSearch> keptSearch_ = DuplicateSearch();
    // While the kept search is active: the copies it finds, group after group in position order,
    // and where each group's lie (groups with fewer than two remaining copies have none).
    mutable std::vector<const CountedCopy*> foundCopies_;
    mutable std::vector<FoundCopies> found_;
    mutable std::vector<SelectedTally> selectedTallies_;
    // The current pass while SelectionsUnchanged is held (0 otherwise), and how deep it is held.
    mutable std::uint64_t pass_ = 0;
    mutable std::uint64_t lastPass_ = 0;
    mutable int passDepth_ = 0;
};

using SharedResultGroups = std::shared_ptr<ResultGroups>;

// Reads the facts of each of `groups` and keeps them on the group (KeptGroupFacts.h), so that the
// lists later made of these groups read none of them again: what a large result's opening does a
// slice of groups at a time.
void readAheadFactsOf(const ResultGroups::Groups& groups);

}  // namespace quorin
