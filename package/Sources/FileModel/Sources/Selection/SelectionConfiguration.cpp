/*
 * Builds a selection record, answers membership questions by integer identifier, and moves the
 * record to and from an archive. Finding member objects is left to the group passed in, since the
 * configuration holds no pointer to it. Decoding checks the strategy and the list before the
 * original's identifier, and constructs the object only when all three have been read.
 */
#include "FileModel/Sources/Selection/SelectionConfiguration.h"

#include <utility>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "platform/archive/Encoder.h"

namespace quorin {

// A set that grew by doubling to 8 places for 5 identifiers is cut to 5, and a heap block left
// with a single identifier moves back inline.
SelectionConfiguration::SelectionConfiguration(SelectionStrategy strategy, std::int64_t originalID, IdentifierSet selectedIDs)
    : strategy_(strategy), originalID_(originalID), selectedIDs_(std::move(selectedIDs)) {
    // Kept for as long as the group is: what growing left unused goes back.
    selectedIDs_.shrinkToFit();
}

std::vector<std::shared_ptr<QNDuplicate>> SelectionConfiguration::selected(const QNEquivalence& equivalence) const {
    return equivalence.duplicatesWithIdentifiers(selectedIDs_);
}

std::shared_ptr<QNDuplicate> SelectionConfiguration::original(const QNEquivalence& equivalence) const {
    return equivalence.duplicateWithIdentifier(originalID_);
}

bool SelectionConfiguration::isSelectedDuplicate(const QNDuplicate& duplicate) const {
    return selectedIDs_.count(duplicate.identifier()) != 0;
}

bool SelectionConfiguration::isOriginalDuplicate(const QNDuplicate& duplicate) const {
    return duplicate.identifier() == originalID_;
}

Result<void> SelectionConfiguration::encode(archive::Encoder& encoder) const {
    encoder.encodeString(kStrategyKey, strategyID());
    encoder.encodeInt64(kOriginalIDKey, originalID_);
    archive::ItemArray identifiers;
    identifiers.reserve(selectedIDs_.size());
    for (auto identifier : selectedIDs_) identifiers.emplace_back(identifier);
    encoder.encodeItem(kSelectedIDsKey, archive::Item(std::move(identifiers)));
    return {};
}

Result<std::shared_ptr<SelectionConfiguration>> SelectionConfiguration::decode(archive::Decoder& decoder) {
    auto strategyText = decoder.decodeString(kStrategyKey);
    if (!strategyText.ok()) return strategyText.error();
    // A successful read may still hold no text, which is an error here.
    if (!*strategyText) return archive::archiveError(archive::kMissingValue, "A selection configuration has no strategy");
    auto strategy = selectionStrategyWithID(**strategyText);
    if (!strategy) {
        return archive::archiveError(archive::kTypeMismatch, "Unknown selection strategy \"" + **strategyText + "\"");
    }

    auto item = decoder.decodeItem(kSelectedIDsKey, {});
    if (!item.ok()) return item.error();
    // An absent item and an item of another kind both leave list null and share one error.
    const auto* list = *item ? (*item)->get<archive::ItemArray>() : nullptr;
    if (!list) return archive::archiveError(archive::kTypeMismatch, "A selection configuration has no list of selected identifiers");
    IdentifierSet selectedIDs;
    for (const auto& element : *list) {
        // An integer may come back signed or unsigned. An unsigned 7 is accepted, while 2^63 does
        // not fit std::int64_t and fails the whole decode.
        if (const auto* signedValue = element.get<std::int64_t>()) {
            selectedIDs.insert(*signedValue);
        } else if (const auto* unsignedValue = element.get<std::uint64_t>(); unsignedValue && std::in_range<std::int64_t>(*unsignedValue)) {
            selectedIDs.insert(static_cast<std::int64_t>(*unsignedValue));
        } else {
            return archive::archiveError(archive::kTypeMismatch, "A selected identifier is not an integer");
        }
    }

    auto originalID = decoder.decodeInt64(kOriginalIDKey);
    if (!originalID.ok()) return originalID.error();
    return std::make_shared<SelectionConfiguration>(*strategy, *originalID, std::move(selectedIDs));
}

bool sameConfiguration(const SelectionConfigurationPtr& a, const SelectionConfigurationPtr& b) {
    // Past this line both pointers are set, so they can be dereferenced.
    if (!a || !b) return !a && !b;
    return *a == *b;
}

}  // namespace quorin
