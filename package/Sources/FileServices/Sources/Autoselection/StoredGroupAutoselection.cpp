/*
 * Rebuilds the auto-selector's input from stored data, runs it, and writes the resulting
 * differences back to the copies.
 */
#include "FileServices/Sources/Autoselection/StoredGroupAutoselection.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "FileServices/Sources/ResultsStore/StoredNodeFacts.h"

namespace quorin {

DetectedSelectonConfigurations detectStoredSelectionConfigurations(Autoselector& autoselector, QNEquivalence& equivalence) {
    const auto members = equivalence.duplicates();
    Autoselector::Infos infos;
    infos.reserve(members.size());
    for (const auto& duplicate : members) {
        infos.push_back(std::make_shared<NodeAutoselectionInfo>(duplicate->identifier(), storedNodeFacts(*duplicate), equivalenceKind(*duplicate),
                                                                std::make_shared<DuplicateDifferences>(differences(*duplicate))));
    }
    auto detected = autoselector.detectSelectionConfigurations(infos, differencesInfo(equivalence));
    // The loop above adds one info per member without skipping, so index i means the same copy in
    // both lists. Leaving a member out there would store differences on the wrong copy here.
    for (std::size_t i = 0; i < members.size(); ++i) setDifferences(*members[i], infos[i]->differences());
    return detected;
}

}  // namespace quorin
