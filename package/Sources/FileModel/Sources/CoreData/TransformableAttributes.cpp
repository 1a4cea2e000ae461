/*
 * Moves values between transformable attributes and the bytes they store. Each access first finds
 * the attribute in the object's entity, then the transformer registered under the name the
 * attribute carries, and then converts. Writes finish the conversion before they touch the object,
 * which is what leaves it unchanged on an error. Copying skips the conversion and compares
 * transformer names instead. Failed reads give none, while failed writes give an error whose code,
 * 1 to 4, tells which step refused.
 */
#include "FileModel/Sources/CoreData/TransformableAttributes.h"

#include "FileModel/Sources/CoreData/SecureUnarchiveFromDataTransformer.h"
#include "platform/kv/ValueTransformer.h"

namespace quorin {

namespace {

constexpr const char* kErrorDomain = "FileModel.TransformableAttribute";

// Null covers both an unknown key and an attribute of another type, so callers report the two
// alike, as error 1.
const objectstore::AttributeDescription* transformableAttribute(const objectstore::EntityDescription& entity, std::string_view key) {
    const auto* attribute = entity.attribute(key);
    return attribute && attribute->type == objectstore::AttributeType::transformable ? attribute : nullptr;
}

const objectstore::AttributeDescription* transformableAttribute(const objectstore::ManagedObject& object, std::string_view key) {
    return transformableAttribute(object.entity(), key);
}

Error notTransformable(const objectstore::EntityDescription& entity, std::string_view key) {
    return Error(kErrorDomain, 1, "\"" + std::string(key) + "\" of " + entity.name() + " is not a transformable attribute");
}

Error notTransformable(const objectstore::ManagedObject& object, std::string_view key) { return notTransformable(object.entity(), key); }

Result<std::shared_ptr<const kv::ValueTransformer>> transformerOf(const objectstore::ManagedObject& object,
                                                                  std::string_view key) {
    return attributeTransformer(object.entity(), key);
}

}  // namespace

// Needs only the entity, so a caller with many objects to fill can look the transformer up once
// and pass it to the transformedBytes overload that takes one.
Result<std::shared_ptr<const kv::ValueTransformer>> attributeTransformer(const objectstore::EntityDescription& entity,
                                                                         std::string_view key) {
    const auto* attribute = transformableAttribute(entity, key);
    if (!attribute) return notTransformable(entity, key);
    // The lookup goes by name at the time of the call, so the transformer must be registered
    // before the attribute is first used; otherwise this is error 2.
    auto transformer = kv::ValueTransformer::valueTransformerForName(attribute->valueTransformerName);
    if (!transformer) return Error(kErrorDomain, 2, "No value transformer named \"" + attribute->valueTransformerName + "\"");
    return transformer;
}

Result<objectstore::Bytes> transformedBytes(const kv::ValueTransformer& transformer, std::string_view key, const kv::AnyValue& value) {
    auto transformed = transformer.transformedValue(value);
    const auto* bytes = transformed.get<objectstore::Bytes>();
    // A transformer signals refusal by returning none or something other than bytes. For example,
    // SecureUnarchiveFromDataTransformer given a number returns none, which becomes error 3 here.
    if (!bytes) return Error(kErrorDomain, 3, "The value of \"" + std::string(key) + "\" cannot be stored");
    // The pointer leads into the local `transformed`, so the bytes are copied out before it goes
    // away.
    return *bytes;
}

kv::AnyValue transformableValue(const objectstore::ManagedObject& object, std::string_view key) {
    auto transformer = transformerOf(object, key);
    if (!transformer.ok()) return {};
    // The stored value is a variant; get_if gives null when it holds no bytes, so an unset
    // attribute reads as none.
    const auto* bytes = std::get_if<objectstore::Bytes>(&object.valueReference(key));
    if (!bytes) return {};
    // Archives are decoded where they are stored: a copy of the bytes per read was a good part of
    // reading the selection configurations of many groups.
    if (const auto* archived = dynamic_cast<const SecureUnarchiveFromDataTransformer*>(transformer->get())) {
        return archived->reverseTransformedBytes(*bytes);
    }
    // Other transformers offer only the general interface, which takes an AnyValue, so the bytes
    // are wrapped in one first.
    return (*transformer)->reverseTransformedValue(*bytes);
}

Result<objectstore::Bytes> transformedBytes(const objectstore::ManagedObject& object, std::string_view key,
                                            const kv::AnyValue& value) {
    auto transformer = transformerOf(object, key);
    if (!transformer.ok()) return transformer.error();
    return transformedBytes(**transformer, key, value);
}

Result<void> setTransformableValue(objectstore::ManagedObject& object, std::string_view key, const kv::AnyValue& value) {
    // None is handled apart because transformedBytes treats a missing result as error 3, not as a
    // request to clear.
    if (value.isNone()) {
        // The transformer is not used for clearing; looking it up makes a wrong key or an unknown
        // name fail here just as it does for a real value.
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

Result<void> copyTransformableValue(const objectstore::ManagedObject& source, std::string_view sourceKey,
                                    objectstore::ManagedObject& target, std::string_view targetKey) {
    // The bytes pass through untouched: the transformer need not be looked up, only be the same.
    const auto* from = transformableAttribute(source, sourceKey);
    if (!from) return notTransformable(source, sourceKey);
    const auto* to = transformableAttribute(target, targetKey);
    if (!to) return notTransformable(target, targetKey);
    // Equal names stand for equal byte formats. Bytes written by one transformer could be
    // unreadable to another, so a mismatch is error 4 even when the source is empty.
    if (from->valueTransformerName != to->valueTransformerName) {
        return Error(kErrorDomain, 4,
                     "\"" + std::string(sourceKey) + "\" of " + source.entity().name() + " and \"" + std::string(targetKey) +
                         "\" of " + target.entity().name() + " are stored by different value transformers");
    }
    // The whole stored value is passed on, so an unset source clears the target.
    target.setValue(targetKey, source.valueReference(sourceKey));
    return {};
}

}  // namespace quorin
