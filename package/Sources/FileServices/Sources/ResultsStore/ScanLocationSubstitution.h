#pragma once
// The stand-in archived inside a node in place of its scan location when the location is one of
// the context's scan locations: its position in that list, and the location's check value (its
// path; the abbreviated path for a location without a URL), which the location at that position
// must still give when the stand-in is decoded. Archived as "FileServices.ScanLocationSubstitution"
// with "index" (integer) and "checkValue" (text).
//
// Decoding through a RawDataStorage whose context is alive puts that context's location back in
// place (RawDataStorage.h). A list that was reordered or shortened since the archive was made gives
// nothing (the node holding it does not decode), never another folder: a node must not be cleaned
// under the wrong scan location.
//
// Equality: the same index (the check value takes no part); the hash is the index's. Immutable.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class ScanLocationSubstitution final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "FileServices.ScanLocationSubstitution";
    static constexpr const char* kIndexKey = "index";
    static constexpr const char* kCheckValueKey = "checkValue";

    explicit ScanLocationSubstitution(std::int64_t index, std::optional<std::string> checkValue = std::nullopt)
        : index_(index), checkValue_(std::move(checkValue)) {}

    // The value a location is recognised by at its position.
    static std::string checkValueOf(const ScanLocation& location);

    std::int64_t index() const { return index_; }
    const std::optional<std::string>& checkValue() const { return checkValue_; }

    friend bool operator==(const ScanLocationSubstitution& a, const ScanLocationSubstitution& b) { return a.index_ == b.index_; }
    std::size_t hash() const { return std::hash<std::int64_t>()(index_); }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<ScanLocationSubstitution>> decode(archive::Decoder& decoder);

private:
    std::int64_t index_;
    std::optional<std::string> checkValue_;
};

}  // namespace quorin
