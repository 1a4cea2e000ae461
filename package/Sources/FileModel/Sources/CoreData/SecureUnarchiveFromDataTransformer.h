#pragma once
// The transformer of transformable attributes that hold archived objects: an object
// (archive::CodablePtr) or a list of objects (std::vector<archive::CodablePtr>, archived as an
// "NSArray" root) to the bytes of its keyed archive, and back.
//
// Reading back admits only the allowed top-level classes (the base list below with the classes a
// subclass adds), for the root and for the elements of a root list; nested objects are admitted by
// the classes that hold them. Bytes that do not decode, or decode to another class, give none and
// are logged: an undecodable value reads as absent.

#include <string>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/kv/ValueTransformer.h"

namespace quorin {

class SecureUnarchiveFromDataTransformer final : public kv::ValueTransformer {
public:
    // The base list: lists, dates and file locations.
    static archive::AllowedClasses defaultAllowedTopLevelClasses();

    explicit SecureUnarchiveFromDataTransformer(archive::AllowedClasses additionalClasses = {});

    const archive::AllowedClasses& allowedTopLevelClasses() const { return allowed_; }

    std::type_index transformedValueClass() const override { return typeid(archive::Bytes); }
    bool allowsReverseTransformation() const override { return true; }
    // Object or list → bytes; anything else, or a failed archive, gives none.
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;
    // Bytes → object, or list for an "NSArray" root; none for anything that does not decode.
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override;
    // The same, read from bytes the caller keeps (a stored value, without a copy).
    kv::AnyValue reverseTransformedBytes(const archive::Bytes& bytes) const;

private:
    archive::AllowedClasses allowed_;
    archive::DecodeOptions decodeOptions_;  // made once: a decode happens per stored value read
};

}  // namespace quorin
