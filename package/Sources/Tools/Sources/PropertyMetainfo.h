#pragma once
// PropertyMetainfo: one listed setting of a storage: its key, the classes its value may have, its
// default, the transformers of its archived and JSON forms, and whether migration copies it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tools/Sources/StorageValues.h"
#include "platform/kv/AnyValue.h"
#include "platform/kv/ValueTransformer.h"

namespace quorin {

class BaseStorage;

// A class a setting's value may have. `name` is what archives record for objects of the class (and
// so what the allow-list of a decode holds); `accepts` checks a decoded or imported value.
struct ValueClass {
    std::string name;
    std::function<bool(const kv::AnyValue&)> accepts;
    bool isStorage = false;
    // Storage classes: a storage imported from its JSON object (none when the import fails).
    std::function<kv::AnyValue(const Value&)> importJSON;

    static ValueClass number();      // numbers and Booleans
    static ValueClass string();
    static ValueClass date();        // QDateTime
    static ValueClass data();        // archive::Bytes
    static ValueClass jsonObject();  // a JSON object
    static ValueClass jsonArray();   // a JSON array
    static ValueClass any();         // anything
    // A storage class (or a subclass of it).
    template <typename S>
    static ValueClass storage() {
        return {S::kArchiveClassName, [](const kv::AnyValue& v) { return v.is<std::shared_ptr<S>>(); }, true,
                [](const Value& json) -> kv::AnyValue {
                    auto storage = S::fromJSON(json);
                    return storage.ok() ? kv::AnyValue(*storage) : kv::AnyValue();
                }};
    }
};

class PropertyMetainfo {
public:
    using TransformerPtr = std::shared_ptr<const kv::ValueTransformer>;

    // Without a coding transformer, the JSON transformer serves for coding too.
    PropertyMetainfo(std::string name, std::vector<ValueClass> classes, kv::AnyValue defaultValue = {},
                     TransformerPtr valueTransformerForCoding = nullptr,
                     TransformerPtr valueTransformerForPlistTransformation = nullptr, bool isMigrationEnabled = true);
    PropertyMetainfo(std::string name, ValueClass classOfProperty, kv::AnyValue defaultValue = {},
                     TransformerPtr valueTransformerForCoding = nullptr,
                     TransformerPtr valueTransformerForPlistTransformation = nullptr, bool isMigrationEnabled = true);
    // One transformer for both forms.
    static PropertyMetainfo withTransformer(std::string name, ValueClass classOfProperty, kv::AnyValue defaultValue,
                                            TransformerPtr valueTransformer, bool isMigrationEnabled = true);

    const std::string& name() const { return name_; }
    const kv::AnyValue& defaultValue() const { return defaultValue_; }
    const TransformerPtr& valueTransformerForCoding() const { return valueTransformerForCoding_; }
    const TransformerPtr& valueTransformerForPlistTransformation() const { return valueTransformerForPlistTransformation_; }
    bool isMigrationEnabled() const { return isMigrationEnabled_; }
    const std::vector<ValueClass>& classes() const { return classes_; }
    void setClasses(std::vector<ValueClass> classes);

    // True when a class of `classes` is a storage; computed from the classes unless set.
    bool isSubstorage() const;
    void setIsSubstorage(bool isSubstorage) { isSubstorageOverride_ = isSubstorage; }

    // Whether a value (none excepted) has one of the classes.
    bool accepts(const kv::AnyValue& value) const;
    // A substorage read from its JSON object through its storage class (none when that fails).
    kv::AnyValue substorageFromJSON(const Value& json) const;
    // The class names allowed when decoding this property's objects.
    std::vector<std::string> archiveClassNames() const;

    // Forward / reverse through the coding transformer (forCoding) or the JSON one; the value
    // itself without a transformer.
    kv::AnyValue serializableValue(const kv::AnyValue& modelValue, bool forCoding) const;
    kv::AnyValue modelValue(const kv::AnyValue& serializableValue, bool forCoding) const;

private:
    const TransformerPtr& valueTransformer(bool isForCoding) const {
        return isForCoding ? valueTransformerForCoding_ : valueTransformerForPlistTransformation_;
    }

    std::string name_;
    kv::AnyValue defaultValue_;
    TransformerPtr valueTransformerForCoding_;
    TransformerPtr valueTransformerForPlistTransformation_;
    bool isMigrationEnabled_;
    std::vector<ValueClass> classes_;
    std::optional<bool> isSubstorageOverride_;
};

}  // namespace quorin
