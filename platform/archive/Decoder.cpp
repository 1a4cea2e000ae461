#include "platform/archive/Decoder.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/archive/ArchiveReader.h"
#include "platform/archive/WireFormat.h"

namespace quorin::archive {

namespace {

std::string kindOf(const nlohmann::json& value) {
    if (value.is_object()) return "a map";
    if (value.is_binary()) return "data";
    return value.type_name();
}

}  // namespace

std::vector<std::string> Decoder::keys() const {
    std::vector<std::string> names;
    for (const auto& [key, value] : keys_.items()) names.push_back(key);
    return names;
}

bool Decoder::contains(const std::string& key) const { return keys_.contains(key); }

bool Decoder::isNil(const std::string& key) const {
    auto it = keys_.find(key);
    return it != keys_.end() && it->is_null();
}

const nlohmann::json* Decoder::find(const std::string& key) const {
    auto it = keys_.find(key);
    if (it == keys_.end() || it->is_null()) return nullptr;
    return &*it;
}

Error Decoder::mismatch(const std::string& key, const std::string& found) const {
    Error error = archiveError(kTypeMismatch, "Key \"" + key + "\" of \"" + className_ + "\" holds " + found);
    error.setInfo("key", key);
    return error;
}

template <typename T>
Result<T> Decoder::decodeNumber(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return T{};
    if constexpr (std::is_floating_point_v<T>) {
        if (!value->is_number()) return mismatch(key, kindOf(*value));
        double d = value->get<double>();
        if constexpr (std::is_same_v<T, float>) {
            if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
                return archiveError(kOutOfRange, "Key \"" + key + "\" holds " + value->dump() + ", too large for a float");
            }
        }
        return static_cast<T>(d);
    } else {
        if (!value->is_number_integer()) return mismatch(key, kindOf(*value));
        bool fits = value->is_number_unsigned() ? std::in_range<T>(value->get<std::uint64_t>())
                                                : std::in_range<T>(value->get<std::int64_t>());
        if (!fits) {
            Error error = archiveError(kOutOfRange, "Key \"" + key + "\" holds " + value->dump() + ", outside the range asked for");
            error.setInfo("key", key);
            return error;
        }
        return value->is_number_unsigned() ? static_cast<T>(value->get<std::uint64_t>())
                                           : static_cast<T>(value->get<std::int64_t>());
    }
}

Result<bool> Decoder::decodeBool(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return false;
    if (!value->is_boolean()) return mismatch(key, kindOf(*value));
    return value->get<bool>();
}

Result<std::int64_t> Decoder::decodeInt64(const std::string& key) const { return decodeNumber<std::int64_t>(key); }
Result<std::int32_t> Decoder::decodeInt32(const std::string& key) const { return decodeNumber<std::int32_t>(key); }
Result<std::int16_t> Decoder::decodeInt16(const std::string& key) const { return decodeNumber<std::int16_t>(key); }
Result<std::uint64_t> Decoder::decodeUInt64(const std::string& key) const { return decodeNumber<std::uint64_t>(key); }
Result<float> Decoder::decodeFloat(const std::string& key) const { return decodeNumber<float>(key); }
Result<double> Decoder::decodeDouble(const std::string& key) const { return decodeNumber<double>(key); }

Result<std::optional<std::string>> Decoder::decodeString(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return std::optional<std::string>();
    if (!value->is_string()) return mismatch(key, kindOf(*value));
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<Bytes>> Decoder::decodeData(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return std::optional<Bytes>();
    if (!value->is_binary()) return mismatch(key, kindOf(*value));
    const auto& binary = value->get_binary();
    return std::optional<Bytes>(Bytes(binary.begin(), binary.end()));
}

Result<CodablePtr> Decoder::decodeObject(const std::string& key, const AllowedClasses& allowed) const {
    const auto* value = find(key);
    if (!value) return CodablePtr();
    if (!value->is_object() || !value->contains(wire::kRefKey)) return mismatch(key, kindOf(*value));
    return reader_.objectAt(*value, allowed);
}

Result<CodablePtr> Decoder::decodeConditionalObject(const std::string& key, const AllowedClasses& allowed) const {
    const auto* value = find(key);
    if (!value) return CodablePtr();
    if (!value->is_object() || !value->contains(wire::kRefKey)) return mismatch(key, kindOf(*value));
    return reader_.objectAt(*value, allowed, ArchiveReader::Containing::readsAsNull);
}

Result<std::optional<nlohmann::ordered_json>> Decoder::decodeJSON(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return std::optional<nlohmann::ordered_json>();
    if (!value->is_object() || value->size() != 1 || !value->contains(wire::kJsonKey)) return mismatch(key, kindOf(*value));
    auto item = reader_.itemOf(*value, {});
    if (!item.ok()) return item.error();
    return std::optional<nlohmann::ordered_json>(*item->get<nlohmann::ordered_json>());
}

Result<std::optional<Item>> Decoder::decodeItem(const std::string& key, const AllowedClasses& allowed) const {
    auto it = keys_.find(key);
    if (it == keys_.end()) return std::optional<Item>();
    auto item = reader_.itemOf(*it, allowed);
    if (!item.ok()) return item.error();
    return std::optional<Item>(std::move(*item));
}

const std::any& Decoder::context() const { return reader_.context(); }

}  // namespace quorin::archive
