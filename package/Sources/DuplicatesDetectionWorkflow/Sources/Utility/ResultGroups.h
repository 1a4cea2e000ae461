#pragma once
// The result groups as the filtering contexts read them: one list shared by every context, with
// the facts of each group read from the store at most once and shared too. Facts are what does not
// change with a selection: the group's kind, node type and whether its original is a folder, and
// its remaining copies (should exist, not ignored) with their identifiers, sizes on disk and
// hard-link identities, and the strategies of its available configurations (a selection replaces
// the manual configuration, never the set of strategies). Selections are always read live.
//
// The owner makes a new list when the groups change; when copies of the same groups are ignored,
// put back or cleaned, forgetFacts() drops what was read. Facts are held shared, so a context that
// still arranges facts another context made the list forget keeps reading valid ones until it is
// rebuilt. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "FileModel/Sources/Node/NodeType.h"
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
};

struct ResultGroupFacts {
    bool isSimilar = false;
    std::optional<NodeType> nodeType;
    std::optional<bool> originalIsFolder;  // none without an original
    std::vector<CountedCopy> remaining;    // in the group's member order
    // Sorted, each once: a flat list, as a group has only a few and set nodes would cost more.
    std::vector<SelectionStrategy> strategies;
};

class ResultGroups {
public:
    using Groups = std::vector<std::shared_ptr<QNEquivalence>>;

    ResultGroups() = default;
    explicit ResultGroups(Groups equivalences) : equivalences_(std::move(equivalences)), facts_(equivalences_.size()) {}

    const Groups& equivalences() const { return equivalences_; }
    // The facts of the group at `position`, read on first use.
    const std::shared_ptr<const ResultGroupFacts>& factsAt(std::size_t position) const;
    void forgetFacts();

private:
    Groups equivalences_;
    mutable std::vector<std::shared_ptr<const ResultGroupFacts>> facts_;
};

using SharedResultGroups = std::shared_ptr<ResultGroups>;

}  // namespace quorin
