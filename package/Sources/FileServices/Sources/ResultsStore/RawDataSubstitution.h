#pragma once
// The stand-in archived inside a node in place of an object kept once per store as a raw-data
// record (a media-library folder node, a cleaning session): the record's kind and its position in
// the list of that kind, and a check value, the object's own (a folder node's path), which the
// record at that position must still give when the stand-in is decoded. Archived as
// "FileServices.RawDataSubstitution" with "index" (integer), "kind" (the kind's raw value) and
// "checkValue" (text; absent when the object has none).
//
// Decoding through a RawDataStorage puts the record's object back in place (RawDataStorage.h);
// anywhere else, or when the position, the kind, the check value or the object's class does not
// fit, it resolves to nothing (and the decode of the object holding it fails), never to another
// object.
//
// Equality: the same index and kind (the check value takes no part); the hash is the index's.
// Immutable.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "FileServices/Sources/ResultsStore/RawDataKind.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class RawDataSubstitution final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "FileServices.RawDataSubstitution";
    static constexpr const char* kIndexKey = "index";
    static constexpr const char* kKindKey = "kind";
    static constexpr const char* kCheckValueKey = "checkValue";

    RawDataSubstitution(std::int64_t index, std::optional<RawDataKind> kind, std::optional<std::string> checkValue = std::nullopt)
        : index_(index), kind_(kind), checkValue_(std::move(checkValue)) {}

    std::int64_t index() const { return index_; }
    // None when the archive named no kind this program knows.
    std::optional<RawDataKind> kind() const { return kind_; }
    const std::optional<std::string>& checkValue() const { return checkValue_; }

    friend bool operator==(const RawDataSubstitution& a, const RawDataSubstitution& b) {
        return a.index_ == b.index_ && a.kind_ == b.kind_;
    }
    std::size_t hash() const { return std::hash<std::int64_t>()(index_); }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<RawDataSubstitution>> decode(archive::Decoder& decoder);

private:
    std::int64_t index_;
    std::optional<RawDataKind> kind_;
    std::optional<std::string> checkValue_;
};

}  // namespace quorin
