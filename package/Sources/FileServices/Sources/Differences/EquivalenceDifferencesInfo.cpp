/*
 * Converts a group's difference set to and from boxes, archives and JSON. Both written forms take
 * their identifiers from EquivalenceDifference::strings, so equal sets give the same list, and
 * decoding goes back through EquivalenceDifference::differences.
 */
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"

#include "FileModel/Sources/Archiving/StringArrayCoding.h"

namespace quorin {

EquivalenceDifferencesInfo::EquivalenceDifferencesInfo(EquivalenceDifferenceSet differences)
    : differences_(std::move(differences)) {}

EquivalenceDifferencesInfo::EquivalenceDifferencesInfo(std::unordered_set<EquivalenceDifferenceBox> boxes) {
    for (const auto& box : boxes) differences_.insert(box.boxed());
}

std::unordered_set<EquivalenceDifferenceBox> EquivalenceDifferencesInfo::differenceBoxes() const {
    std::unordered_set<EquivalenceDifferenceBox> boxes;
    for (auto difference : differences_) boxes.emplace(difference);
    return boxes;
}

std::size_t EquivalenceDifferencesInfo::hash() const {
    // Order-independent, as set equality is.
    std::size_t combined = 0;
    // Addition makes the result independent of order, and the multiplier spreads small raw values
    // over the whole word. Where std::hash<int> is the identity, album (raw value 0) adds nothing
    // to the sum, so the size mixed in below is what tells a set of album alone from the empty
    // set.
    for (auto difference : differences_) combined += std::hash<EquivalenceDifference>()(difference) * 0x9e3779b97f4a7c15ULL;
    return std::hash<std::size_t>()(combined ^ differences_.size());
}

Result<void> EquivalenceDifferencesInfo::encode(archive::Encoder& encoder) const {
    encodeStringArray(encoder, EquivalenceDifference::strings(differences_), kDifferencesKey);
    return {};
}

Result<std::shared_ptr<EquivalenceDifferencesInfo>> EquivalenceDifferencesInfo::decode(archive::Decoder& decoder) {
    auto identifiers = decodeStringArray(decoder, kDifferencesKey);
    // Only a failed read of the list is an error; a list of unknown identifiers decodes to an
    // empty set.
    if (!identifiers.ok()) return identifiers.error();
    return std::make_shared<EquivalenceDifferencesInfo>(EquivalenceDifference::differences(*identifiers));
}

Result<Value> EquivalenceDifferencesInfo::exportJSON() const {
    auto array = Value::array();
    for (const auto& identifier : EquivalenceDifference::strings(differences_)) array.append(Value(identifier));
    return array;
}

void registerEquivalenceDifferencesInfoArchiveClass(archive::ClassRegistry& registry) {
    registry.add<EquivalenceDifferencesInfo>(EquivalenceDifferencesInfo::kArchiveClassName);
}

}  // namespace quorin
