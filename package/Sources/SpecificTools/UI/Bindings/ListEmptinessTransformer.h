#pragma once
// A list (a std::vector of any element type) → whether it is empty, as a Boolean, or the opposite;
// a value that is no list (none, a set, a map, a text) gives none. One way only.

#include "platform/kv/ValueTransformer.h"

namespace quorin {

class ListEmptinessTransformer : public kv::ValueTransformer {
public:
    // `answerWhenEmpty`: what an empty list gives; a list with elements gives the other answer.
    explicit ListEmptinessTransformer(bool answerWhenEmpty) : answerWhenEmpty_(answerWhenEmpty) {}

    std::type_index transformedValueClass() const override { return typeid(bool); }
    bool allowsReverseTransformation() const override { return false; }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;

private:
    bool answerWhenEmpty_;
};

}  // namespace quorin
