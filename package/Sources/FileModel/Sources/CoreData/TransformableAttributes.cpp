#include "FileModel/Sources/CoreData/TransformableAttributes.h"

#include "platform/kv/ValueTransformer.h"

namespace quorin {

namespace {

constexpr const char* kErrorDomain = "FileModel.TransformableAttribute";

Result<std::shared_ptr<const kv::ValueTransformer>> transformerOf(const objectstore::ManagedObject& object,
                                                                  const std::string& key) {
    const auto* attribute = object.entity().attribute(key);
    if (!attribute || attribute->type != objectstore::AttributeType::transformable) {
        return Error(kErrorDomain, 1, "\"" + key + "\" of " + object.entity().name() + " is not a transformable attribute");
    }
    auto transformer = kv::ValueTransformer::valueTransformerForName(attribute->valueTransformerName);
    if (!transformer) return Error(kErrorDomain, 2, "No value transformer named \"" + attribute->valueTransformerName + "\"");
    return transformer;
}

}  // namespace

kv::AnyValue transformableValue(const objectstore::ManagedObject& object, const std::string& key) {
    auto transformer = transformerOf(object, key);
    if (!transformer.ok()) return {};
    auto bytes = object.get<objectstore::Bytes>(key);
    if (!bytes) return {};
    return (*transformer)->reverseTransformedValue(*bytes);
}

Result<objectstore::Bytes> transformedBytes(const objectstore::ManagedObject& object, const std::string& key,
                                            const kv::AnyValue& value) {
    auto transformer = transformerOf(object, key);
    if (!transformer.ok()) return transformer.error();
    auto transformed = (*transformer)->transformedValue(value);
    const auto* bytes = transformed.get<objectstore::Bytes>();
    if (!bytes) return Error(kErrorDomain, 3, "The value of \"" + key + "\" cannot be stored");
    return *bytes;
}

Result<void> setTransformableValue(objectstore::ManagedObject& object, const std::string& key, const kv::AnyValue& value) {
    if (value.isNone()) {
        auto transformer = transformerOf(object, key);
        if (!transformer.ok()) return transformer.error();
        object.setValue(key, objectstore::Value());
        return {};
    }
    auto bytes = transformedBytes(object, key, value);
    if (!bytes.ok()) return bytes.error();
    object.setValue(key, std::move(*bytes));
    return {};
}

}  // namespace quorin
