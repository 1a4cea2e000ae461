#pragma once
// ValueTransformer: converts values in both directions for bindings and storage, and a process-wide
// lookup of transformers by name. A name is either given to one instance (setValueTransformer) or
// registered for a class (registerClass), whose one instance is then made on first lookup.
//
// Defaults, which subclasses override as needed: the result is of any kind, reverse transformation
// is allowed, forward gives the value unchanged, and reverse runs the forward transformation (so a
// subclass that only overrides the forward direction transforms the same way both ways). With
// reverse transformation not allowed, reverse gives none.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/kv/AnyValue.h"

namespace quorin::kv {

class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;

    virtual std::type_index transformedValueClass() const { return typeid(AnyValue); }
    virtual bool allowsReverseTransformation() const { return true; }
    virtual AnyValue transformedValue(const AnyValue& value) const { return value; }
    virtual AnyValue reverseTransformedValue(const AnyValue& value) const {
        return allowsReverseTransformation() ? transformedValue(value) : AnyValue();
    }

    using Factory = std::function<std::shared_ptr<const ValueTransformer>()>;
    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const std::string& name);
    static void registerClass(const std::string& name, Factory factory);
    // The transformer of that name, or nullptr when the name is unknown.
    static std::shared_ptr<const ValueTransformer> valueTransformerForName(const std::string& name);
};

}  // namespace quorin::kv
