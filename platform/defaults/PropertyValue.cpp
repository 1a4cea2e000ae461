/*
 * Converts text, bytes and dates to and from the tagged JSON form of a PropertyValue and
 * classifies what such a form holds. The encoders and decoders share the tags, taggedMember() for
 * unwrapping and the hex pair in detail. Decoding is strict: a wrong tag, a wrong member type or
 * bad hex gives nullopt instead of a guess. isStorable() walks the whole form, because
 * fromTagged() takes JSON that no encoder here has checked.
 */
#include "platform/defaults/PropertyValue.h"

#include "platform/error/UTF8.h"

namespace quorin::defaults {

namespace {

// These strings are part of the stored format: changing one makes values already written read as
// invalid. kDictionaryTag must match kTag in the map traits in the header, which do the encoding.
constexpr const char* kDataTag = "$data";
constexpr const char* kDateTag = "$date";
constexpr const char* kDictionaryTag = "$dict";
constexpr const char* kTextBytesTag = "$text";

// The single member of a one-member tagged object, or nullptr.
const nlohmann::ordered_json* taggedMember(const nlohmann::ordered_json& j, const char* tag) {
    if (!j.is_object() || j.size() != 1) return nullptr;
    auto it = j.find(tag);
    return it == j.end() ? nullptr : &*it;
}

}  // namespace

namespace detail {

// Two lowercase digits a byte, high half first: 0xAF becomes "af". Empty data gives an empty
// string.
std::string hexFromData(const Data& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (auto byte : data) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

// Reverses hexFromData() and takes capitals too: "aF" gives 10 * 16 + 15 = 175. An odd length or
// any other character fails the whole string, while an empty one gives empty data.
std::optional<Data> dataFromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Data data;
    data.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        data.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return data;
}

}  // namespace detail

namespace {

// Recurses through arrays and objects; numbers, booleans and null hold no text and fall through to
// true.
bool holdsOnlyUTF8(const nlohmann::ordered_json& j) {
    if (j.is_string()) return utf8::isValid(j.get_ref<const std::string&>());
    if (j.is_array()) {
        for (const auto& element : j) {
            if (!holdsOnlyUTF8(element)) return false;
        }
    }
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!utf8::isValid(it.key()) || !holdsOnlyUTF8(it.value())) return false;
        }
    }
    return true;
}

}  // namespace

bool PropertyValue::isStorable() const {
    return holdsOnlyUTF8(tagged_);
}

PropertyValue::Kind PropertyValue::kind() const {
    switch (tagged_.type()) {
        case nlohmann::ordered_json::value_t::boolean: return Kind::boolean;
        case nlohmann::ordered_json::value_t::number_integer:
        case nlohmann::ordered_json::value_t::number_unsigned: return Kind::integer;
        case nlohmann::ordered_json::value_t::number_float: return Kind::floating;
        case nlohmann::ordered_json::value_t::string: return Kind::string;
        case nlohmann::ordered_json::value_t::array: return Kind::array;
        case nlohmann::ordered_json::value_t::object:
            if (const auto* m = taggedMember(tagged_, kDataTag); m && m->is_string()) return Kind::data;
            if (const auto* m = taggedMember(tagged_, kDateTag); m && m->is_number_integer()) return Kind::date;
            if (const auto* m = taggedMember(tagged_, kDictionaryTag); m && m->is_object()) return Kind::dictionary;
            // The hex is decoded here only to test it, so that what is reported as a string is
            // text decode() can return.
            if (const auto* m = taggedMember(tagged_, kTextBytesTag); m && m->is_string() && detail::dataFromHex(m->get_ref<const std::string&>())) {
                return Kind::string;
            }
            return Kind::invalid;
        default: return Kind::invalid;
    }
}

PropertyValue PropertyListTraits<std::string>::encode(const std::string& v) {
    // Valid text stays plain and readable in the file; the byte 0xE9 alone, which is not UTF-8,
    // becomes {"$text": "e9"}.
    if (utf8::isValid(v)) return PropertyValue::fromTagged(v);
    return PropertyValue::fromTagged(nlohmann::ordered_json{{kTextBytesTag, detail::hexFromData(Data(v.begin(), v.end()))}});
}

std::optional<std::string> PropertyListTraits<std::string>::decode(const PropertyValue& p) {
    if (p.tagged().is_string()) return p.tagged().get<std::string>();
    const auto* member = taggedMember(p.tagged(), kTextBytesTag);
    if (member == nullptr || !member->is_string()) return std::nullopt;
    auto bytes = detail::dataFromHex(member->get<std::string>());
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

PropertyValue PropertyListTraits<Data>::encode(const Data& v) {
    return PropertyValue::fromTagged(nlohmann::ordered_json{{kDataTag, detail::hexFromData(v)}});
}

std::optional<Data> PropertyListTraits<Data>::decode(const PropertyValue& p) {
    const auto* member = taggedMember(p.tagged(), kDataTag);
    if (member == nullptr || !member->is_string()) return std::nullopt;
    return detail::dataFromHex(member->get<std::string>());
}

PropertyValue PropertyListTraits<Date>::encode(const Date& v) {
    // Fixed to nanoseconds so that the stored number does not depend on the tick of the platform's
    // clock.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(v.time_since_epoch()).count();
    return PropertyValue::fromTagged(nlohmann::ordered_json{{kDateTag, static_cast<std::int64_t>(nanoseconds)}});
}

std::optional<Date> PropertyListTraits<Date>::decode(const PropertyValue& p) {
    const auto* member = taggedMember(p.tagged(), kDateTag);
    if (member == nullptr || !member->is_number_integer()) return std::nullopt;
    // is_number_integer() is true for unsigned numbers as well, and one above the int64 maximum,
    // such as 9223372036854775808, would turn negative in the conversion below.
    if (member->is_number_unsigned() && !std::in_range<std::int64_t>(member->get<std::uint64_t>())) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(member->get<std::int64_t>())));
}

}  // namespace quorin::defaults
