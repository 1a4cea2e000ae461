#pragma once
// A file name or path (a text, or a path) → "." and the extension of its last component: the part
// after the last dot, "" when there is none ("a.tar.gz" → ".gz", "noext" → ".", "/x/b.txt/" →
// ".txt"; trailing slashes do not end the name). The bytes are kept as they are, so a name that is
// not UTF-8 keeps its extension. Anything else gives none. One way only.

#include <string>
#include <string_view>

#include "SpecificTools/UI/Bindings/RegisteredTransformer.h"

namespace quorin {

class ExtensionNameValueTransformer final : public kv::ValueTransformer {
public:
    static constexpr const char* kName = "ExtensionNameValueTransformer";

    static std::shared_ptr<const ExtensionNameValueTransformer> make() { return makeRegisteredTransformer<ExtensionNameValueTransformer>(); }

    std::type_index transformedValueClass() const override { return typeid(std::string); }
    bool allowsReverseTransformation() const override { return false; }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;

    // The extension of the last component of `path`, without its dot.
    static std::string_view pathExtension(std::string_view path);
};

}  // namespace quorin
