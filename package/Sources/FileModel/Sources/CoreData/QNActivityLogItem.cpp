/*
 * Keeps one selection change as attributes of a managed object and works out from them which
 * members were selected before and after. A read of a set finds the group, applies both decoded
 * configurations to it, and takes the differences between the two results. Group and sets are held
 * as weak handles in mutable members, so const readers fill them on first use and drop dead
 * objects on each read. Sets given through the setters take the place of computed ones, and
 * configurations should be stored before a set is first read, since writing them does not clear
 * `sets_`.
 */
#include "FileModel/Sources/CoreData/QNActivityLogItem.h"

#include <algorithm>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"

namespace quorin {

namespace {

// A handle that still locks proves only that the object is in memory; it may already be deleted or
// unusable in its context.
bool isAlive(const objectstore::ManagedObject& object) {
    return object.canBeUsed() && !object.isDeleted();
}

// The members of `from` that are not in `without`.
QNActivityLogItem::Duplicates difference(const QNActivityLogItem::Duplicates& from, const QNActivityLogItem::Duplicates& without) {
    QNActivityLogItem::Duplicates result;
    for (const auto& duplicate : from) {
        // Members are compared by pointer, so both lists must come from the same group object. The
        // order of `from` is kept.
        if (std::find(without.begin(), without.end(), duplicate) == without.end()) result.push_back(duplicate);
    }
    return result;
}

}  // namespace

// Compares with the strings `rawValue` gives, so the spelling lives in one place. A new case has
// to be added to this list as well, or its stored items would read as Direct.
std::optional<QNActivityLogItem::InteractionType> QNActivityLogItem::interactionTypeFromRawValue(std::string_view rawValue) {
    for (auto type : {InteractionType::Direct, InteractionType::Undo, InteractionType::Redo}) {
        if (QNActivityLogItem::rawValue(type) == rawValue) return type;
    }
    return std::nullopt;
}

// These strings are what the store holds; renaming one would make existing items fall back to
// Direct.
std::string QNActivityLogItem::rawValue(InteractionType type) {
    switch (type) {
        case InteractionType::Direct: return "Direct";
        case InteractionType::Undo: return "Undo";
        case InteractionType::Redo: return "Redo";
    }
    // Reached only by a value outside the enum.
    return "Direct";
}

// A missing identifier reads as 0, so the caller can't tell it from a stored 0.
std::int64_t QNActivityLogItem::uniqueIdentifier() const { return get<std::int64_t>(kUniqueIdentifierKey).value_or(0); }
void QNActivityLogItem::setUniqueIdentifier(std::int64_t identifier) { setValue(kUniqueIdentifierKey, identifier); }
std::optional<objectstore::Date> QNActivityLogItem::date() const { return get<objectstore::Date>(kDateKey); }
void QNActivityLogItem::setDate(objectstore::Date date) { setValue(kDateKey, date); }
std::int64_t QNActivityLogItem::equivalenceIdentifier() const { return get<std::int64_t>(kEquivalenceIdentifierKey).value_or(0); }
std::string QNActivityLogItem::rawInteractionType() const { return get<std::string>(kRawInteractionTypeKey).value_or(std::string()); }

// An item with no raw type stored also reads as Direct.
QNActivityLogItem::InteractionType QNActivityLogItem::interactionType() const {
    return interactionTypeFromRawValue(rawInteractionType()).value_or(InteractionType::Direct);
}

void QNActivityLogItem::setInteractionType(InteractionType type) { setValue(kRawInteractionTypeKey, rawValue(type)); }

SelectionConfigurationPtr QNActivityLogItem::currentSelectionConfiguration() const {
    // The decoding is handed over as a function, so that the cache can skip it when it already
    // holds the decoded configuration.
    return currentConfiguration_.get(*this, kCurrentSelectionConfigurationKey,
                                     [&] { return archivedObjectAs<SelectionConfiguration>(transformableValue(*this, kCurrentSelectionConfigurationKey)); });
}

// Writes the attribute and passes a failure back to the caller; sets computed earlier stay as they
// are.
Result<void> QNActivityLogItem::setCurrentSelectionConfiguration(const SelectionConfigurationPtr& configuration) {
    return setTransformableValue(*this, kCurrentSelectionConfigurationKey, archive::CodablePtr(configuration));
}

SelectionConfigurationPtr QNActivityLogItem::previousSelectionConfiguration() const {
    return previousConfiguration_.get(*this, kPreviousSelectionConfigurationKey,
                                      [&] { return archivedObjectAs<SelectionConfiguration>(transformableValue(*this, kPreviousSelectionConfigurationKey)); });
}

Result<void> QNActivityLogItem::setPreviousSelectionConfiguration(const SelectionConfigurationPtr& configuration) {
    return setTransformableValue(*this, kPreviousSelectionConfigurationKey, archive::CodablePtr(configuration));
}

std::vector<std::shared_ptr<QNEquivalence>> QNActivityLogItem::equivalences() const {
    std::vector<std::shared_ptr<QNEquivalence>> groups;
    for (const auto& object : fetchedProperty(kEquivalencesKey)) {
        // Objects that are not of the group class are left out.
        if (auto group = std::dynamic_pointer_cast<QNEquivalence>(object)) groups.push_back(std::move(group));
    }
    return groups;
}

std::shared_ptr<QNEquivalence> QNActivityLogItem::equivalence() const {
    // The flag tells a group that was never looked up from one that was found and has since gone,
    // which an expired handle alone can't. A group that has gone is not fetched again.
    if (hasCachedEquivalence_) {
        auto group = equivalence_.lock();
        return group && isAlive(*group) ? group : nullptr;
    }
    auto groups = equivalences();
    // A failed lookup is not remembered, so the next call fetches again and can find a group added
    // in the meantime.
    if (groups.empty()) return nullptr;
    equivalence_ = groups.front();
    hasCachedEquivalence_ = true;
    return groups.front();
}

void QNActivityLogItem::setEquivalence(const std::shared_ptr<QNEquivalence>& equivalence) {
    // A null group changes nothing: the stored identifier and the cached group both stay.
    if (!equivalence) return;
    setValue(kEquivalenceIdentifierKey, equivalence->uniqueIdentifier());
    equivalence_ = equivalence;
    hasCachedEquivalence_ = true;
}

// Weak handles let the log item remember members without keeping them in memory.
QNActivityLogItem::Handles QNActivityLogItem::handlesOf(const Duplicates& duplicates) {
    return Handles(duplicates.begin(), duplicates.end());
}

void QNActivityLogItem::computeSets() const {
    auto group = equivalence();
    // The slots stay unset without a group, so a later read tries again.
    if (!group) return;
    auto selectedBy = [&](const SelectionConfigurationPtr& configuration) {
        // A configuration that is missing or did not decode selects nothing.
        return configuration ? configuration->selected(*group) : Duplicates();
    };
    const auto current = selectedBy(currentSelectionConfiguration());
    const auto previous = selectedBy(previousSelectionConfiguration());
    // Only unset slots are filled, which keeps a set given by a setter. The differences come from
    // the configurations, not from such a set: current {A, B} and previous {B, C} give A newly
    // selected and C newly deselected.
    if (!sets_[SetSlot::current]) sets_[SetSlot::current] = handlesOf(current);
    if (!sets_[SetSlot::previous]) sets_[SetSlot::previous] = handlesOf(previous);
    if (!sets_[SetSlot::newlySelected]) sets_[SetSlot::newlySelected] = handlesOf(difference(current, previous));
    if (!sets_[SetSlot::newlyDeselected]) sets_[SetSlot::newlyDeselected] = handlesOf(difference(previous, current));
}

QNActivityLogItem::Duplicates QNActivityLogItem::cachedSet(SetSlot slot) const {
    if (!sets_[slot]) computeSets();
    // Asks for the group even when the slot is filled, so the members of a deleted group are not
    // returned although their handles may still lock.
    if (!sets_[slot] || !equivalence()) return {};
    Duplicates alive;
    for (const auto& handle : *sets_[slot]) {
        // Dead members are left out of the answer, while the stored handles remain unchanged.
        if (auto duplicate = handle.lock(); duplicate && isAlive(*duplicate)) alive.push_back(std::move(duplicate));
    }
    return alive;
}

QNActivityLogItem::Duplicates QNActivityLogItem::currentSelectedDuplicates() const { return cachedSet(SetSlot::current); }
QNActivityLogItem::Duplicates QNActivityLogItem::previousSelectedDuplicates() const { return cachedSet(SetSlot::previous); }
QNActivityLogItem::Duplicates QNActivityLogItem::newlySelectedDuplicates() const { return cachedSet(SetSlot::newlySelected); }
QNActivityLogItem::Duplicates QNActivityLogItem::newlyDeselectedDuplicates() const { return cachedSet(SetSlot::newlyDeselected); }

// Fills the slot directly, and `computeSets` then leaves it alone. The set still reads as empty
// while the item has no group, because `cachedSet` requires one.
void QNActivityLogItem::setCurrentSelectedDuplicates(const Duplicates& duplicates) { sets_[SetSlot::current] = handlesOf(duplicates); }
void QNActivityLogItem::setPreviousSelectedDuplicates(const Duplicates& duplicates) { sets_[SetSlot::previous] = handlesOf(duplicates); }
void QNActivityLogItem::setNewlySelectedDuplicates(const Duplicates& duplicates) { sets_[SetSlot::newlySelected] = handlesOf(duplicates); }
void QNActivityLogItem::setNewlyDeselectedDuplicates(const Duplicates& duplicates) { sets_[SetSlot::newlyDeselected] = handlesOf(duplicates); }

}  // namespace quorin
