#pragma once
// Byte count (a number) → its file-style text. One way only.

#include "platform/kv/ValueTransformer.h"

namespace quorin {

class TZByteCountValueTransformer final : public kv::ValueTransformer {
public:
    static constexpr const char* kRuntimeName = "TZByteCountValueTransformer";

    std::type_index transformedValueClass() const override { return typeid(std::string); }
    bool allowsReverseTransformation() const override { return false; }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;
};

}  // namespace quorin
