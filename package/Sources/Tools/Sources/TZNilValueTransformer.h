/*
 * Ignores its input and returns an empty value in both directions.
 */
#pragma once
// Drops every value, both ways.

#include "platform/kv/ValueTransformer.h"

namespace quorin {

class TZNilValueTransformer final : public kv::ValueTransformer {
public:
    static constexpr const char* kRuntimeName = "Tools.TZNilValueTransformer";

    // Reports the reverse direction as supported, although it too yields nothing, so callers that
    // ask first may still call it.
    bool allowsReverseTransformation() const override { return true; }
    kv::AnyValue transformedValue(const kv::AnyValue&) const override { return {}; }
    kv::AnyValue reverseTransformedValue(const kv::AnyValue&) const override { return {}; }
};

}  // namespace quorin
