#pragma once
// The auto-selector's decision for one group: the selection the group starts with and the
// selections the user may switch it to. The marks it leaves on the copies are on their differences
// objects, which the caller handed in with the copies' infos and holds already.
//
// The available list holds, in this order and only where they apply: none, automatic, manual,
// newer, older, random; none and manual are always there. The current configuration is the
// automatic entry when the group's scores differ, else the none entry. No configuration selects its
// own original, and none selects every copy.
//
// A scan keeps one of these for every group until its result is stored: the configurations are
// held by value in one block, the current one as its place in the list. The group they are set up
// on gets shared objects of its own, made then.
//
// An empty group gives an empty value (no configurations, no current one): callers skip it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "platform/objectstore/Value.h"

namespace quorin {

class QNEquivalence;

class DetectedSelectonConfigurations {
public:
    // Empty.
    DetectedSelectonConfigurations() = default;
    // `current` is a place in `available`.
    DetectedSelectonConfigurations(std::vector<SelectionConfiguration> available, std::size_t current);

    bool isEmpty() const { return available_.empty(); }
    // Null when empty.
    const SelectionConfiguration* currentSelectionConfiguration() const { return isEmpty() ? nullptr : &available_[current_]; }
    std::span<const SelectionConfiguration> availableSelectionConfigurations() const { return available_; }
    // The entry of the available list made by `strategy`; null when it is not offered.
    const SelectionConfiguration* configuration(SelectionStrategy strategy) const;

    // The same configurations as shared objects, for a group to hold: `current` is the object of
    // the list's current entry. Empty when this is.
    struct Shared {
        SelectionConfigurationPtr current;
        std::vector<SelectionConfigurationPtr> available;
    };
    Shared shared() const;

    // Writes the available list, then the current configuration, onto the stored group; nothing
    // else. Does nothing for an empty value. On the queue of the group's context. Gives the object
    // now current (null for an empty value).
    SelectionConfigurationPtr setup(QNEquivalence& equivalence) const;
    // The same with the bytes of the list and of the current configuration archived elsewhere by
    // their attributes' transformers (QNEquivalence's setters); none archives here.
    SelectionConfigurationPtr setup(QNEquivalence& equivalence, std::optional<objectstore::Bytes> archivedAvailable,
                                    std::optional<objectstore::Bytes> archivedCurrent) const;

private:
    std::vector<SelectionConfiguration> available_;
    // The current entry's place in available_.
    std::uint8_t current_ = 0;
};

// The place in `available` of the entry made by `strategy`; none when it is not offered.
std::optional<std::size_t> placeOfStrategy(std::span<const SelectionConfiguration> available, SelectionStrategy strategy);

}  // namespace quorin
