#pragma once
// Decoder: reads the keys of one archived object. Scalars under an absent (or nil) key read as zero
// or false, as keyed decoding always has; a stored value of another kind or out of the asked range
// is an error. Strings, data, objects and JSON read as "nothing" when absent or nil; use contains()
// and isNil() to tell the two apart.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/archive/Archive.h"
#include "platform/archive/CborTree.h"
#include "platform/archive/Item.h"

namespace quorin::archive {

class ArchiveReader;

class Decoder {
public:
    const std::string& className() const { return className_; }
    std::vector<std::string> keys() const;
    bool contains(std::string_view key) const;
    bool isNil(std::string_view key) const;  // present with nil

    Result<bool> decodeBool(std::string_view key) const;
    Result<std::int64_t> decodeInt64(std::string_view key) const;
    Result<std::int32_t> decodeInt32(std::string_view key) const;
    Result<std::int16_t> decodeInt16(std::string_view key) const;
    Result<std::uint64_t> decodeUInt64(std::string_view key) const;
    Result<float> decodeFloat(std::string_view key) const;
    Result<double> decodeDouble(std::string_view key) const;

    Result<std::optional<std::string>> decodeString(std::string_view key) const;
    Result<std::optional<Bytes>> decodeData(std::string_view key) const;
    // The object under `key`, whose class must be in `allowed`; nullptr when absent or nil.
    Result<CodablePtr> decodeObject(std::string_view key, const AllowedClasses& allowed) const;
    // The same for a conditional reference: an object that is still being decoded (one that
    // contains this object) reads as nullptr; its decoder sets such back-pointers itself.
    Result<CodablePtr> decodeConditionalObject(std::string_view key, const AllowedClasses& allowed) const;
    template <typename T>
    Result<std::shared_ptr<const T>> decodeObjectOf(std::string_view key, const AllowedClasses& allowed) const {
        auto object = decodeObject(key, allowed);
        if (!object.ok()) return object.error();
        if (!*object) return std::shared_ptr<const T>();
        auto typed = std::dynamic_pointer_cast<const T>(*object);
        if (!typed) return mismatch(key, "an object of another class");
        return typed;
    }
    Result<std::optional<nlohmann::ordered_json>> decodeJSON(std::string_view key) const;
    // Any value; objects anywhere inside must be of a class in `allowed`. nullopt when absent.
    Result<std::optional<Item>> decodeItem(std::string_view key, const AllowedClasses& allowed) const;

    // The caller's context of this decode (DecodeOptions::context).
    const std::any& context() const;

private:
    friend class ArchiveReader;
    Decoder(ArchiveReader& reader, std::string className, CborTree::Index keys)
        : reader_(reader), className_(std::move(className)), keys_(keys) {}

    const CborTree& document() const;
    std::optional<CborTree::Index> find(std::string_view key) const;  // nullopt when absent or nil
    template <typename T>
    Result<T> decodeNumber(std::string_view key) const;
    Error mismatch(std::string_view key, const std::string& found) const;

    ArchiveReader& reader_;
    std::string className_;
    CborTree::Index keys_;
};

}  // namespace quorin::archive
