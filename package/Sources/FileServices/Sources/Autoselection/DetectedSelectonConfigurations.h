#pragma once
// The auto-selector's decision for one group: the selection the group starts with and the
// selections the user may switch it to. The marks it leaves on the copies are on their differences
// objects, which the caller handed in with the copies' infos and holds already.
//
// `availableSelectionConfigurations` lists, in this order and only where they apply: none,
// automatic, manual, newer, older, random; none and manual are always there. The current
// configuration is the same object as the automatic entry when the group's scores differ, else the
// none entry. No configuration selects its own original, and none selects every copy.
//
// An empty group gives an empty value (no configurations, no current one): callers skip it.
// Copying the value shares the configurations.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "platform/objectstore/Value.h"

namespace quorin {

class QNEquivalence;

struct DetectedSelectonConfigurations {
    SelectionConfigurationPtr currentSelectionConfiguration;
    std::vector<SelectionConfigurationPtr> availableSelectionConfigurations;

    bool isEmpty() const { return !currentSelectionConfiguration; }
    // The entry of the available list made by `strategy`; none when it is not offered.
    SelectionConfigurationPtr configuration(SelectionStrategy strategy) const;

    // Writes the available list, then the current configuration, onto the stored group; nothing
    // else. Does nothing for an empty value. On the queue of the group's context.
    void setup(QNEquivalence& equivalence) const;
    // The same with the bytes of the list and of the current configuration archived elsewhere by
    // their attributes' transformers (QNEquivalence's setters); none archives here.
    void setup(QNEquivalence& equivalence, std::optional<objectstore::Bytes> archivedAvailable,
               std::optional<objectstore::Bytes> archivedCurrent) const;
};

}  // namespace quorin
