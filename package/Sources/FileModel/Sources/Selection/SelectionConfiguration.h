#pragma once
// Which members of one group are selected for removal, which one stays as the original, and by
// which strategy that selection was made. Members are named by their integer `identifier`, never
// by object, so a configuration archives small and compares cheaply.
//
// Archived as "QNSelectionConfiguration": "strategy" (the strategy's id text), "originalID"
// (integer) and "selectedIDs" (a list of integers, ascending). Decoding fails, giving no object,
// when the strategy text is missing or names no strategy, or "selectedIDs" is not a list of
// integers: a group holding such a value reads as having no configuration.
//
// Equality compares strategy, original and selected identifiers; the hash is the strategy's alone.
// Immutable once made; may be shared between threads and contexts.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FileModel/Sources/Selection/IdentifierSet.h"
#include "FileModel/Sources/Selection/SelectionStrategy.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class QNDuplicate;
class QNEquivalence;

class SelectionConfiguration final : public archive::Codable {
public:
    using IdentifierSet = quorin::IdentifierSet;
    static constexpr const char* kArchiveClassName = "QNSelectionConfiguration";
    static constexpr const char* kStrategyKey = "strategy";
    static constexpr const char* kOriginalIDKey = "originalID";
    static constexpr const char* kSelectedIDsKey = "selectedIDs";

    SelectionConfiguration(SelectionStrategy strategy, std::int64_t originalID, IdentifierSet selectedIDs);

    SelectionStrategy strategy() const { return strategy_; }
    std::int64_t originalID() const { return originalID_; }
    const IdentifierSet& selectedIDs() const { return selectedIDs_; }

    std::string title() const { return selectionStrategyTitle(strategy_); }
    const std::string& strategyID() const { return selectionStrategyID(strategy_); }
    bool isAvailableForUserChoose() const { return quorin::isAvailableForUserChoose(strategy_); }

    // The group's members named by `selectedIDs`, ascending by identifier; identifiers that name
    // no member are skipped.
    std::vector<std::shared_ptr<QNDuplicate>> selected(const QNEquivalence& equivalence) const;
    // The group's member named by `originalID`; none when no member has it.
    std::shared_ptr<QNDuplicate> original(const QNEquivalence& equivalence) const;
    bool isSelectedDuplicate(const QNDuplicate& duplicate) const;
    bool isOriginalDuplicate(const QNDuplicate& duplicate) const;

    std::size_t hash() const { return std::hash<SelectionStrategy>()(strategy_); }
    friend bool operator==(const SelectionConfiguration& a, const SelectionConfiguration& b) {
        return a.strategy_ == b.strategy_ && a.originalID_ == b.originalID_ && a.selectedIDs_ == b.selectedIDs_;
    }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<SelectionConfiguration>> decode(archive::Decoder& decoder);

private:
    SelectionStrategy strategy_;
    std::int64_t originalID_;
    IdentifierSet selectedIDs_;
};

using SelectionConfigurationPtr = std::shared_ptr<const SelectionConfiguration>;

// Two optional configurations are equal when both are absent or both hold equal configurations.
bool sameConfiguration(const SelectionConfigurationPtr& a, const SelectionConfigurationPtr& b);

}  // namespace quorin

template <>
struct std::hash<quorin::SelectionConfiguration> {
    std::size_t operator()(const quorin::SelectionConfiguration& configuration) const noexcept {
        return configuration.hash();
    }
};
