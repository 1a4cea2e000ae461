#pragma once
// Reading and writing a transformable attribute through the value transformer its model names:
// the attribute stores bytes, the caller sees the transformer's value form (an archived object, a
// list of them, a set of file locations). A value that cannot be read (no bytes, an unknown
// transformer, bytes that do not decode) reads as none.

#include <memory>
#include <string>
#include <string_view>

#include "platform/archive/Archive.h"
#include "platform/error/Result.h"
#include "platform/kv/AnyValue.h"
#include "platform/kv/ValueTransformer.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

kv::AnyValue transformableValue(const objectstore::ManagedObject& object, std::string_view key);
// The archived object a value read that way holds, when it is a T; none otherwise.
template <typename T>
std::shared_ptr<const T> archivedObjectAs(const kv::AnyValue& value) {
    const auto* object = value.get<archive::CodablePtr>();
    return object ? std::dynamic_pointer_cast<const T>(*object) : nullptr;
}
// The bytes the attribute stores for `value` (which is not none). A key that is not a transformable
// attribute, an unknown transformer or a value it cannot transform is an error.
Result<objectstore::Bytes> transformedBytes(const objectstore::ManagedObject& object, std::string_view key,
                                            const kv::AnyValue& value);
// The same for an object of `entity` before there is one: the transformer is looked up once, and
// the bytes it makes may be made on any thread (transformers keep no state).
Result<std::shared_ptr<const kv::ValueTransformer>> attributeTransformer(const objectstore::EntityDescription& entity,
                                                                         std::string_view key);
Result<objectstore::Bytes> transformedBytes(const kv::ValueTransformer& transformer, std::string_view key, const kv::AnyValue& value);
// None clears the attribute. A key that is not a transformable attribute, an unknown transformer or
// a value it cannot transform is an error and leaves the attribute as it was.
Result<void> setTransformableValue(objectstore::ManagedObject& object, std::string_view key, const kv::AnyValue& value);
// Copies the bytes `source` stores under `sourceKey` to `target`'s `targetKey` as they stand, no
// transformer run: both must be transformable attributes of the same transformer (else an error,
// and `target` stays as it was), so the copy reads back as the same value.
Result<void> copyTransformableValue(const objectstore::ManagedObject& source, std::string_view sourceKey,
                                    objectstore::ManagedObject& target, std::string_view targetKey);

}  // namespace quorin
