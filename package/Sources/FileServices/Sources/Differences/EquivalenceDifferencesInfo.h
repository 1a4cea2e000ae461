#pragma once
// The differences found within one group: an immutable set, shareable between threads.
//
// Archived as "EquivalenceDifferencesInfo" with one key, "differences": the identifiers as a list
// of texts, in no particular order. Decoding resolves them as EquivalenceDifference::differences
// does ("DiskSize" is Size, unknown identifiers are dropped); a missing key or one that is not a
// list of texts fails the decode. The JSON form is the same list of identifiers.
//
// Equal when the difference sets are equal; the hash is the set's (the boxes take no part).

#include <cstddef>
#include <memory>
#include <unordered_set>

#include "FileServices/Sources/Differences/EquivalenceDifference.h"
#include "FileServices/Sources/Differences/EquivalenceDifferenceBox.h"
#include "Tools/Sources/JSON.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class EquivalenceDifferencesInfo final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "EquivalenceDifferencesInfo";
    static constexpr const char* kDifferencesKey = "differences";

    EquivalenceDifferencesInfo() = default;
    explicit EquivalenceDifferencesInfo(EquivalenceDifferenceSet differences);
    explicit EquivalenceDifferencesInfo(std::unordered_set<EquivalenceDifferenceBox> boxes);

    const EquivalenceDifferenceSet& differences() const { return differences_; }
    // The differences as boxes, made on each call: a scan keeps an info for every group, and a
    // second set beside the differences would cost as much again.
    std::unordered_set<EquivalenceDifferenceBox> differenceBoxes() const;
    bool contains(EquivalenceDifference difference) const { return differences_.count(difference) > 0; }

    std::size_t hash() const;
    friend bool operator==(const EquivalenceDifferencesInfo& a, const EquivalenceDifferencesInfo& b) {
        return a.differences_ == b.differences_;
    }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<EquivalenceDifferencesInfo>> decode(archive::Decoder& decoder);

    static constexpr bool canExportJSON = true;
    // Never fails.
    Result<Value> exportJSON() const;

private:
    EquivalenceDifferenceSet differences_;
};

void registerEquivalenceDifferencesInfoArchiveClass(archive::ClassRegistry& registry = archive::ClassRegistry::shared());

}  // namespace quorin
