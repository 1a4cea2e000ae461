#pragma once
// The decoded form of one transformable attribute, kept with the bytes it was decoded from. A read
// whose bytes are unchanged answers from the cache, whichever path wrote them (a setter, undo, a
// merge from another context); changed bytes are decoded again. While frozen, reads answer the
// cached value as it is, so that change notices can read the value from before a change that
// already happened. Used on the owner's queue only.

#include <string>
#include <utility>

#include "platform/objectstore/ManagedObject.h"

namespace quorin {

template <typename T>
class DecodedAttributeCache {
public:
    // `decode` turns the attribute's current bytes into T (an empty T for bytes that do not decode).
    template <typename Decode>
    const T& get(const objectstore::ManagedObject& object, const std::string& key, Decode&& decode) const {
        if (frozen_ && valid_) return value_;
        const objectstore::Value& stored = object.valueReference(key);
        if (!valid_ || stored != stored_) {
            value_ = std::forward<Decode>(decode)();
            stored_ = object.value(key);
            valid_ = true;
        }
        return value_;
    }

    // Whether a value was decoded from bytes that are no longer the stored ones.
    bool isStale(const objectstore::ManagedObject& object, const std::string& key) const {
        return valid_ && object.valueReference(key) != stored_;
    }
    void setFrozen(bool frozen) { frozen_ = frozen; }

    void reset() {
        valid_ = false;
        stored_ = objectstore::Value();
        value_ = T();
    }

private:
    bool frozen_ = false;
    mutable bool valid_ = false;
    mutable objectstore::Value stored_;
    mutable T value_{};
};

}  // namespace quorin
