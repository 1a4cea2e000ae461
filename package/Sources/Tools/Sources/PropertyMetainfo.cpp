/*
 * Describes a setting by the classes its value may have and by the transformers between its model
 * value and its stored forms. ValueClass pairs an archive name with a check and, for storages, an
 * importer; PropertyMetainfo asks its classes in order and picks the transformer by whether the
 * value is meant for coding or for JSON.
 */
#include "Tools/Sources/PropertyMetainfo.h"

#include <QDateTime>

#include "Tools/Sources/StorageValues.h"
#include "platform/archive/Archive.h"

namespace quorin {

// The names are data that archives record, not C++ types: a QDateTime goes by "NSDate". Changing
// one changes what the allow-list of a decode matches.
ValueClass ValueClass::number() {
    return {"NSNumber", [](const kv::AnyValue& v) { return v.number().has_value(); }, false};
}
ValueClass ValueClass::string() {
    return {"NSString", [](const kv::AnyValue& v) { return v.get<std::string>() != nullptr; }, false};
}
ValueClass ValueClass::date() {
    return {"NSDate", [](const kv::AnyValue& v) { return v.get<QDateTime>() != nullptr; }, false};
}
ValueClass ValueClass::data() {
    return {"NSData", [](const kv::AnyValue& v) { return v.get<archive::Bytes>() != nullptr; }, false};
}
ValueClass ValueClass::jsonObject() {
    // An object and an array are both held as Value, so the type test alone is not enough; it also
    // comes first because get gives null for other types.
    return {"NSDictionary", [](const kv::AnyValue& v) { return v.get<Value>() && v.get<Value>()->isObject(); }, false};
}
ValueClass ValueClass::jsonArray() {
    return {"NSArray", [](const kv::AnyValue& v) { return v.get<Value>() && v.get<Value>()->isArray(); }, false};
}
ValueClass ValueClass::any() {
    return {"NSObject", [](const kv::AnyValue&) { return true; }, false};
}

// Members are initialised in the order the class declares them, so the coding transformer can
// still copy the JSON transformer before the next initialiser moves it away. Swapping the two
// declarations would leave the fallback with a null pointer.
PropertyMetainfo::PropertyMetainfo(std::string name, std::vector<ValueClass> classes, kv::AnyValue defaultValue,
                                   TransformerPtr valueTransformerForCoding,
                                   TransformerPtr valueTransformerForPlistTransformation, bool isMigrationEnabled)
    : name_(std::move(name)),
      defaultValue_(std::move(defaultValue)),
      valueTransformerForCoding_(valueTransformerForCoding ? std::move(valueTransformerForCoding)
                                                           : valueTransformerForPlistTransformation),
      valueTransformerForPlistTransformation_(std::move(valueTransformerForPlistTransformation)),
      isMigrationEnabled_(isMigrationEnabled),
      classes_(std::move(classes)) {}

PropertyMetainfo::PropertyMetainfo(std::string name, ValueClass classOfProperty, kv::AnyValue defaultValue,
                                   TransformerPtr valueTransformerForCoding,
                                   TransformerPtr valueTransformerForPlistTransformation, bool isMigrationEnabled)
    : PropertyMetainfo(std::move(name), std::vector<ValueClass>{std::move(classOfProperty)}, std::move(defaultValue),
                       std::move(valueTransformerForCoding), std::move(valueTransformerForPlistTransformation),
                       isMigrationEnabled) {}

PropertyMetainfo PropertyMetainfo::withTransformer(std::string name, ValueClass classOfProperty, kv::AnyValue defaultValue,
                                                   TransformerPtr valueTransformer, bool isMigrationEnabled) {
    return PropertyMetainfo(std::move(name), std::move(classOfProperty), std::move(defaultValue), valueTransformer,
                            valueTransformer, isMigrationEnabled);
}

void PropertyMetainfo::setClasses(std::vector<ValueClass> classes) { classes_ = std::move(classes); }

bool PropertyMetainfo::isSubstorage() const {
    // A value given to setIsSubstorage wins over the classes, also when it is false, and stays in
    // force after setClasses.
    if (isSubstorageOverride_) return *isSubstorageOverride_;
    for (const auto& cls : classes_) {
        if (cls.isStorage) return true;
    }
    return false;
}

bool PropertyMetainfo::accepts(const kv::AnyValue& value) const {
    // One matching class is enough; with an empty class list no value is accepted.
    for (const auto& cls : classes_) {
        if (cls.accepts(value)) return true;
    }
    return false;
}

kv::AnyValue PropertyMetainfo::substorageFromJSON(const Value& json) const {
    for (const auto& cls : classes_) {
        // Classes without an importer are skipped, as calling an empty std::function throws.
        if (!cls.importJSON) continue;
        // The first successful import wins, so where several storage classes could read the same
        // JSON, their order in the list decides.
        if (auto storage = cls.importJSON(json); !storage.isNone()) return storage;
    }
    return {};
}

std::vector<std::string> PropertyMetainfo::archiveClassNames() const {
    std::vector<std::string> names;
    for (const auto& cls : classes_) names.push_back(cls.name);
    return names;
}

kv::AnyValue PropertyMetainfo::serializableValue(const kv::AnyValue& modelValue, bool forCoding) const {
    // The fallback set in the constructor works one way: with just a JSON transformer both forms
    // use it, but with just a coding transformer the JSON form is the model value unchanged.
    const auto& transformer = valueTransformer(forCoding);
    return transformer ? transformer->transformedValue(modelValue) : modelValue;
}

kv::AnyValue PropertyMetainfo::modelValue(const kv::AnyValue& serializableValue, bool forCoding) const {
    const auto& transformer = valueTransformer(forCoding);
    // Has to be called with the same forCoding as the forward call, or the value may go back
    // through a different transformer.
    return transformer ? transformer->reverseTransformedValue(serializableValue) : serializableValue;
}

}  // namespace quorin
