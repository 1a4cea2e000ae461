#pragma once
// A list → a Boolean that is true when the list has an element (the name says the opposite: bound
// to a view's hidden state it keeps the view visible exactly while the list is empty). A value that
// is no list gives none. One way only.

#include <memory>

#include "platform/kv/ValueTransformer.h"

namespace quorin {

class ArrayIsEmptyTransformer final : public kv::ValueTransformer {
public:
    static constexpr const char* kName = "ArrayIsEmptyTransformer";

    // A new instance, registered under kName in place of whatever was there.
    static std::shared_ptr<const ArrayIsEmptyTransformer> make();

    std::type_index transformedValueClass() const override { return typeid(bool); }
    bool allowsReverseTransformation() const override { return false; }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;
};

}  // namespace quorin
