#pragma once
// Integer enumeration values ↔ stable names. Forward: a number → its name (none for a number the
// mapping lacks). Reverse: a name → its number, or the default for an unknown name.

#include <cstdint>
#include <map>
#include <string>

#include "platform/kv/ValueTransformer.h"

namespace quorin {

class TZEnumValueTransformer final : public kv::ValueTransformer {
public:
    TZEnumValueTransformer(std::map<std::int64_t, std::string> mapping, std::int64_t defaultValue);

    const std::map<std::int64_t, std::string>& mapping() const { return mapping_; }
    // When two numbers share a name, the name maps back to the smallest of them.
    const std::map<std::string, std::int64_t>& inverseMapping() const { return inverseMapping_; }
    std::int64_t defaultValue() const { return defaultValue_; }

    const std::string* stringFromEnumValue(std::int64_t value) const;  // nullptr when not mapped
    std::int64_t enumValueFromString(const std::string& text) const;

    std::type_index transformedValueClass() const override { return typeid(std::string); }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override;

private:
    std::map<std::int64_t, std::string> mapping_;
    std::map<std::string, std::int64_t> inverseMapping_;
    std::int64_t defaultValue_;
};

}  // namespace quorin
