#pragma once
// One change of a group's selection, kept for the activity log: which group (by its
// `uniqueIdentifier`), when, whether the user made it directly or by undo or redo, and the group's
// configuration before and after. Stored under the entity "ActivityLogItem" of the file model.
//
// The group and the four sets of members are computed on first read and kept for the item's life
// (they reflect the group's members at that reading); the cache holds handles, so an item whose
// group was deleted, or whose members were, answers no group and leaves those members out. An item
// whose group is not found, or whose configurations do not decode, has empty sets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileModel/Sources/CoreData/DecodedAttributeCache.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNDuplicate;
class QNEquivalence;

class QNActivityLogItem : public objectstore::ManagedObject {
public:
    using Duplicates = std::vector<std::shared_ptr<QNDuplicate>>;

    enum class InteractionType { Direct, Undo, Redo };
    // The case whose raw value is exactly `rawValue` ("Direct", "Undo", "Redo"); none otherwise.
    static std::optional<InteractionType> interactionTypeFromRawValue(std::string_view rawValue);
    static std::string rawValue(InteractionType type);

    static constexpr const char* className = "QNActivityLogItem";
    static constexpr const char* kUniqueIdentifierKey = "uniqueIdentifier";
    static constexpr const char* kDateKey = "date";
    static constexpr const char* kCurrentSelectionConfigurationKey = "currentSelectionConfiguration";
    static constexpr const char* kPreviousSelectionConfigurationKey = "previousSelectionConfiguration";
    static constexpr const char* kEquivalenceIdentifierKey = "equivalenceIdentifier";
    static constexpr const char* kEquivalencesKey = "equivalences";
    static constexpr const char* kRawInteractionTypeKey = "rawInteractionType";

    std::int64_t uniqueIdentifier() const;
    void setUniqueIdentifier(std::int64_t identifier);
    std::optional<objectstore::Date> date() const;
    void setDate(objectstore::Date date);
    std::int64_t equivalenceIdentifier() const;
    std::string rawInteractionType() const;
    // A raw value that names no case reads as Direct.
    InteractionType interactionType() const;
    void setInteractionType(InteractionType type);

    SelectionConfigurationPtr currentSelectionConfiguration() const;
    Result<void> setCurrentSelectionConfiguration(const SelectionConfigurationPtr& configuration);
    SelectionConfigurationPtr previousSelectionConfiguration() const;
    Result<void> setPreviousSelectionConfiguration(const SelectionConfigurationPtr& configuration);

    // The groups whose `uniqueIdentifier` is this item's `equivalenceIdentifier` (fetched anew).
    std::vector<std::shared_ptr<QNEquivalence>> equivalences() const;
    // The group of the change: the cached one, else the first of `equivalences()`; none once the
    // cached group is gone, or when no group has the identifier.
    std::shared_ptr<QNEquivalence> equivalence() const;
    // Stores the group's `uniqueIdentifier` and caches the group.
    void setEquivalence(const std::shared_ptr<QNEquivalence>& equivalence);

    Duplicates currentSelectedDuplicates() const;
    Duplicates previousSelectedDuplicates() const;
    // Selected after the change and not before, and the other way round.
    Duplicates newlySelectedDuplicates() const;
    Duplicates newlyDeselectedDuplicates() const;
    void setCurrentSelectedDuplicates(const Duplicates& duplicates);
    void setPreviousSelectedDuplicates(const Duplicates& duplicates);
    void setNewlySelectedDuplicates(const Duplicates& duplicates);
    void setNewlyDeselectedDuplicates(const Duplicates& duplicates);

private:
    using Handles = std::vector<std::weak_ptr<QNDuplicate>>;
    enum SetSlot { current, previous, newlySelected, newlyDeselected, slotCount };

    Duplicates cachedSet(SetSlot slot) const;
    void computeSets() const;
    static Handles handlesOf(const Duplicates& duplicates);

    mutable std::weak_ptr<QNEquivalence> equivalence_;
    mutable bool hasCachedEquivalence_ = false;
    mutable std::optional<Handles> sets_[slotCount];
    DecodedAttributeCache<SelectionConfigurationPtr> currentConfiguration_;
    DecodedAttributeCache<SelectionConfigurationPtr> previousConfiguration_;
};

}  // namespace quorin
