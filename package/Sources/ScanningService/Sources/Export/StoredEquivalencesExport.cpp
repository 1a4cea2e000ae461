/*
 * Converts stored groups into export records and those into one JSON tree. Each group is read
 * through its copies, its kind and its stored differences, and the records are collected in input
 * order before any JSON is made.
 */
#include "ScanningService/Sources/Export/StoredEquivalencesExport.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"

namespace quorin {

std::optional<Equivalence::Duplicate> exportedDuplicate(QNDuplicate& duplicate) {
    const auto node = duplicate.node();
    if (!node) return std::nullopt;
    auto location = node->url();
    const auto& scanLocation = node->scanLocation();
    // Both URLs are checked before they are dereferenced below; a missing one yields no record.
    if (!location || !scanLocation || !scanLocation->url()) return std::nullopt;
    return Equivalence::Duplicate{*scanLocation->url(), std::move(*location), duplicate.selected()};
}

Equivalence exportedEquivalence(QNEquivalence& equivalence) {
    std::vector<Equivalence::Duplicate> copies;
    for (const auto& duplicate : equivalence.duplicates()) {
        // A copy without a record is skipped without an error, so a group may be exported with
        // fewer copies than it stores, even none.
        if (auto copy = exportedDuplicate(*duplicate)) copies.push_back(std::move(*copy));
    }
    const auto info = differencesInfo(equivalence);
    return Equivalence{equivalenceKind(equivalence), std::move(copies), info.differences()};
}

Result<Value> exportJSON(const std::vector<std::shared_ptr<QNEquivalence>>& equivalences) {
    ExportableOutput output;
    output.equivalences.reserve(equivalences.size());
    for (const auto& equivalence : equivalences) output.equivalences.push_back(exportedEquivalence(*equivalence));
    auto object = output.exportJSONObject();
    // A failed export returns its error and no partial tree.
    if (!object) return object.error();
    return static_cast<Value&&>(std::move(*object));
}

}  // namespace quorin
