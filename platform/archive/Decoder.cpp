/*
 * Reads typed values from one object's map in the reader's CBOR tree. Most methods look the key up
 * through find, which treats null as absent, then check the stored kind and either convert the
 * value or return the error built by mismatch. Objects, JSON and general items are handed on to
 * the ArchiveReader once the key is resolved. Reading in place also goes through the reader, where
 * each begin needs an end for the same slot.
 */
#include "platform/archive/Decoder.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/archive/ArchiveReader.h"
#include "platform/archive/WireFormat.h"

namespace quorin::archive {

namespace {

using Kind = CborTree::Kind;

// The words complete the "holds ..." of mismatch's message.
std::string kindOf(const CborTree& document, CborTree::Index value) {
    switch (document.kind(value)) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return "boolean";
        case Kind::unsignedInteger:
        case Kind::negativeInteger:
        case Kind::floating:
            return "number";
        case Kind::text:
            return "string";
        case Kind::bytes:
            return "data";
        case Kind::array:
            return "array";
        case Kind::map:
            return "a map";
    }
    return "an unknown value";
}

// An unsigned value is printed from its raw number, since one above 9223372036854775807 has no
// signed 64-bit form.
std::string decimal(const CborTree& document, CborTree::Index value) {
    if (document.kind(value) == Kind::unsignedInteger) return std::to_string(document.at(value).number);
    return std::to_string(document.signedValue(value));
}

}  // namespace

const CborTree& Decoder::document() const { return reader_.document(); }

std::vector<std::string> Decoder::keys() const {
    std::vector<std::string> names;
    // The entry keys are views into the document's data, so each is copied into a string of its
    // own.
    for (const auto& entry : document().entries(keys_)) names.emplace_back(entry.key);
    return names;
}

// A key stored with null counts as present here, unlike in the decode methods that go through
// find.
bool Decoder::contains(std::string_view key) const { return document().find(keys_, key).has_value(); }

bool Decoder::isNil(std::string_view key) const {
    // Searches the document directly, because find would hide the null being asked about. An
    // absent key gives false.
    auto value = document().find(keys_, key);
    return value && document().kind(*value) == Kind::null;
}

std::optional<CborTree::Index> Decoder::find(std::string_view key) const {
    auto value = document().find(keys_, key);
    if (!value || document().kind(*value) == Kind::null) return std::nullopt;
    return value;
}

Error Decoder::mismatch(std::string_view key, const std::string& found) const {
    Error error = archiveError(kTypeMismatch, "Key \"" + std::string(key) + "\" of \"" + className() + "\" holds " + found);
    // The key is also attached as info, so a caller can get it without parsing the message.
    error.setInfo("key", std::string(key));
    return error;
}

// One body serves all the numeric widths. The floating-point branch also takes integers, which may
// be rounded; the integer branch takes only what isInteger accepts and refuses a value that T
// can't hold, so nothing is wrapped or cut short.
template <typename T>
Result<T> Decoder::decodeNumber(std::string_view key) const {
    const auto value = find(key);
    if (!value) return T{};
    const CborTree& doc = document();
    const Kind kind = doc.kind(*value);
    if constexpr (std::is_floating_point_v<T>) {
        if (kind != Kind::floating && !doc.isInteger(*value)) return mismatch(key, kindOf(doc, *value));
        double d = doc.doubleValue(*value);
        if constexpr (std::is_same_v<T, float>) {
            // Infinities and NaN pass through, as float has them too. A finite value beyond the
            // float maximum, such as 1e39, is refused before the cast below, whose result would be
            // undefined for it.
            if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
                return archiveError(kOutOfRange, "Key \"" + std::string(key) + "\" holds " + nlohmann::json(d).dump() + ", too large for a float");
            }
        }
        return static_cast<T>(d);
    } else {
        if (!doc.isInteger(*value)) return mismatch(key, kindOf(doc, *value));
        const bool isUnsigned = kind == Kind::unsignedInteger;
        // The stored kind picks the form to compare, and std::in_range compares across signedness
        // without converting. So 40000 is refused for int16, -1 is refused for uint64, and
        // 9223372036854775808 fits uint64 but not int64. The cast at the end reads the same form
        // that was checked here.
        const bool fits = isUnsigned ? std::in_range<T>(doc.at(*value).number) : std::in_range<T>(doc.signedValue(*value));
        if (!fits) {
            Error error = archiveError(kOutOfRange, "Key \"" + std::string(key) + "\" holds " + decimal(doc, *value) + ", outside the range asked for");
            error.setInfo("key", std::string(key));
            return error;
        }
        return isUnsigned ? static_cast<T>(doc.at(*value).number) : static_cast<T>(doc.signedValue(*value));
    }
}

Result<bool> Decoder::decodeBool(std::string_view key) const {
    const auto value = find(key);
    if (!value) return false;
    if (document().kind(*value) != Kind::boolean) return mismatch(key, kindOf(document(), *value));
    return document().at(*value).boolean;
}

Result<std::int64_t> Decoder::decodeInt64(std::string_view key) const { return decodeNumber<std::int64_t>(key); }
Result<std::int32_t> Decoder::decodeInt32(std::string_view key) const { return decodeNumber<std::int32_t>(key); }
Result<std::int16_t> Decoder::decodeInt16(std::string_view key) const { return decodeNumber<std::int16_t>(key); }
Result<std::uint64_t> Decoder::decodeUInt64(std::string_view key) const { return decodeNumber<std::uint64_t>(key); }
Result<float> Decoder::decodeFloat(std::string_view key) const { return decodeNumber<float>(key); }
Result<double> Decoder::decodeDouble(std::string_view key) const { return decodeNumber<double>(key); }

Result<std::optional<std::string>> Decoder::decodeString(std::string_view key) const {
    const auto value = find(key);
    if (!value) return std::optional<std::string>();
    if (document().kind(*value) != Kind::text) return mismatch(key, kindOf(document(), *value));
    return std::optional<std::string>(std::in_place, document().text(*value));
}

Result<std::optional<Bytes>> Decoder::decodeData(std::string_view key) const {
    const auto value = find(key);
    if (!value) return std::optional<Bytes>();
    if (document().kind(*value) != Kind::bytes) return mismatch(key, kindOf(document(), *value));
    const auto bytes = document().bytes(*value);
    // The bytes are copied out, so the result doesn't depend on the document's lifetime.
    return std::optional<Bytes>(std::in_place, bytes.begin(), bytes.end());
}

Result<CodablePtr> Decoder::decodeObject(std::string_view key, const AllowedClasses& allowed) const {
    const auto value = find(key);
    if (!value) return CodablePtr();
    // Only a map with the reference key can name an object. Any other map, a JSON wrapper
    // included, is a mismatch reported as "a map".
    if (document().kind(*value) != Kind::map || !document().find(*value, wire::kRefKey)) return mismatch(key, kindOf(document(), *value));
    return reader_.objectAt(*value, allowed);
}

Result<CodablePtr> Decoder::decodeConditionalObject(std::string_view key, const AllowedClasses& allowed) const {
    const auto value = find(key);
    if (!value) return CodablePtr();
    if (document().kind(*value) != Kind::map || !document().find(*value, wire::kRefKey)) return mismatch(key, kindOf(document(), *value));
    // Differs from decodeObject only in this argument, which makes an object still being decoded
    // read as null.
    return reader_.objectAt(*value, allowed, ArchiveReader::Containing::readsAsNull);
}

Result<std::optional<nlohmann::ordered_json>> Decoder::decodeJSON(std::string_view key) const {
    const auto value = find(key);
    if (!value) return std::optional<nlohmann::ordered_json>();
    // A JSON value is stored as a map whose one entry is the JSON key; a map with a second entry
    // is refused even if it has that key.
    if (document().kind(*value) != Kind::map || document().at(*value).size != 1 || !document().find(*value, wire::kJsonKey)) {
        return mismatch(key, kindOf(document(), *value));
    }
    // The allowed classes are empty, so this read permits no objects. The dereference below relies
    // on itemOf giving a JSON item for a map of this shape.
    auto item = reader_.itemOf(*value, {});
    if (!item.ok()) return item.error();
    return std::optional<nlohmann::ordered_json>(std::move(*item->get<nlohmann::ordered_json>()));
}

Result<std::optional<Item>> Decoder::decodeItem(std::string_view key, const AllowedClasses& allowed) const {
    // Uses the document's find and not this class's, so a stored null reaches itemOf and only an
    // absent key gives nullopt.
    auto value = document().find(keys_, key);
    if (!value) return std::optional<Item>();
    auto item = reader_.itemOf(*value, allowed);
    if (!item.ok()) return item.error();
    return std::optional<Item>(std::move(*item));
}

std::optional<std::vector<std::string>> Decoder::decodeTexts(std::string_view key) const {
    const auto value = find(key);
    if (!value || document().kind(*value) != Kind::array) return std::nullopt;
    const CborTree& doc = document();
    std::vector<std::string> texts;
    texts.reserve(doc.at(*value).size);
    // The array's end is the index just past everything nested in it, so stepping from element to
    // element reaches it after the last one.
    for (CborTree::Index element = doc.firstElement(*value); element < doc.at(*value).end; element = doc.nextElement(element)) {
        // One element of another kind drops the texts gathered so far, so the caller never gets
        // part of an array.
        if (doc.kind(element) != Kind::text) return std::nullopt;
        texts.emplace_back(doc.text(element));
    }
    return texts;
}

std::optional<std::size_t> Decoder::slotReadableInPlace(std::string_view key, std::string_view className,
                                                        const AllowedClasses& allowed) const {
    // A null key stops here, so the reader is asked only about a value that is present.
    const auto value = find(key);
    if (!value) return std::nullopt;
    return reader_.slotReadableInPlace(*value, className, allowed);
}

const ClassRegistry& Decoder::registry() const { return reader_.registry(); }

Decoder Decoder::beginInPlace(std::size_t slot) const {
    // Tells the reader that this slot is being read before a decoder for its keys exists. The
    // caller must pair it with endInPlace for the same slot, which readObjectInPlace does by
    // making an InPlaceEnd right after.
    const CborTree::Index keys = reader_.beginInPlace(slot);
    return Decoder(reader_, reader_.classNameAt(slot), keys);
}

// Runs when readObjectInPlace returns, after the result of `read` has been built, so the slot
// counts as being decoded for the whole read.
Decoder::InPlaceEnd::~InPlaceEnd() { reader.endInPlace(slot); }

const std::any& Decoder::context() const { return reader_.context(); }

}  // namespace quorin::archive
