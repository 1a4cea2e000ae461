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
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/archive/Archive.h"
#include "platform/archive/CborTree.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Item.h"

namespace quorin::archive {

class ArchiveReader;

class Decoder {
public:
    // Made on each call (for messages): the decoder itself only points at the name in the archive.
    std::string className() const { return std::string(className_); }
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

    // The texts of the array under `key`, read without going through items; nullopt unless the key
    // holds an array of texts only (absent, nil, another kind, an element of another kind), where
    // the caller reads the value the general way, which gives its result or its refusal.
    std::optional<std::vector<std::string>> decodeTexts(std::string_view key) const;

    // What `read` gives for the object of class T under `key`, read from the object's keys in place
    // of making the object, for value classes (a date) whose objects are only unwrapped: T's
    // decoder must build its object from what `read` gives for the same keys, and `read` must not
    // throw. Done only where nothing could tell the two apart: a well-formed reference to an
    // object of class `className`, allowed here, which T's own decoder is registered for, not
    // handed to a substitution hook, within the depth limit. nullopt otherwise (an absent or nil
    // key too): the caller decodes the object the usual way, which gives its result or refusal.
    template <typename T, typename Read>
    auto readObjectInPlace(std::string_view key, std::string_view className, const AllowedClasses& allowed, Read&& read) const
        -> std::optional<std::invoke_result_t<Read, const Decoder&>> {
        const auto slot = slotReadableInPlace(key, className, allowed);
        if (!slot || !registry().decodesAs<T>(className)) return std::nullopt;
        const Decoder inner = beginInPlace(*slot);
        const InPlaceEnd end{reader_, *slot};
        return std::forward<Read>(read)(inner);
    }

    // The caller's context of this decode (DecodeOptions::context).
    const std::any& context() const;

private:
    friend class ArchiveReader;
    // `className` is the name in the reader's document, which outlives every decoder of it.
    Decoder(ArchiveReader& reader, std::string_view className, CborTree::Index keys)
        : reader_(reader), className_(className), keys_(keys) {}

    // Reading an object in place counts as decoding it, for the depth limit and cycles: from the
    // decoder of its keys made here to the end of the InPlaceEnd that follows it.
    Decoder beginInPlace(std::size_t slot) const;
    struct InPlaceEnd {
        ArchiveReader& reader;
        std::size_t slot;
        ~InPlaceEnd();
    };
    std::optional<std::size_t> slotReadableInPlace(std::string_view key, std::string_view className, const AllowedClasses& allowed) const;
    const ClassRegistry& registry() const;

    const CborTree& document() const;
    std::optional<CborTree::Index> find(std::string_view key) const;  // nullopt when absent or nil
    template <typename T>
    Result<T> decodeNumber(std::string_view key) const;
    Error mismatch(std::string_view key, const std::string& found) const;

    ArchiveReader& reader_;
    std::string_view className_;
    CborTree::Index keys_;
};

}  // namespace quorin::archive
