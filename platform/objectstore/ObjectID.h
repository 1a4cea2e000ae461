#pragma once
// The identity of one object of a store. Inserted objects carry a temporary identity until their
// first save gives them a permanent one (their row id); equal identities mean the same object.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/objectstore/Model.h"

namespace quorin::objectstore {

class ObjectID {
public:
    ObjectID() = default;
    static ObjectID permanent(const EntityDescription& entity, std::int64_t pk) { return ObjectID(&entity, pk, 0); }
    static ObjectID temporary(const EntityDescription& entity, std::uint64_t tag) { return ObjectID(&entity, 0, tag); }

    bool isValid() const { return entity_ != nullptr; }
    bool isTemporary() const { return temporaryTag_ != 0; }
    const EntityDescription* entity() const { return entity_; }
    std::int64_t pk() const { return pk_; }  // 0 while temporary
    std::uint64_t temporaryTag() const { return temporaryTag_; }
    std::string description() const;

    friend bool operator==(const ObjectID&, const ObjectID&) = default;
    friend bool operator<(const ObjectID& a, const ObjectID& b) {
        if (a.entity_ != b.entity_) return std::less<const EntityDescription*>()(a.entity_, b.entity_);
        if (a.temporaryTag_ != b.temporaryTag_) return a.temporaryTag_ < b.temporaryTag_;
        return a.pk_ < b.pk_;
    }

private:
    ObjectID(const EntityDescription* entity, std::int64_t pk, std::uint64_t tag) : entity_(entity), pk_(pk), temporaryTag_(tag) {}
    const EntityDescription* entity_ = nullptr;
    std::int64_t pk_ = 0;
    std::uint64_t temporaryTag_ = 0;
};

// noexcept, and cheap enough to compute again: a hash table then keeps no copy of it beside each
// key, and an identity map's entry (one per object a context holds) takes 48 bytes from its pool
// instead of 56 rounded up to 64.
struct ObjectIDHash {
    std::size_t operator()(const ObjectID& id) const noexcept {
        return std::hash<const void*>()(id.entity()) ^ (std::hash<std::int64_t>()(id.pk()) * 31) ^
               (std::hash<std::uint64_t>()(id.temporaryTag()) * 131);
    }
};

inline std::string ObjectID::description() const {
    if (!entity_) return "<no object>";
    return entity_->name() + (isTemporary() ? "/t" + std::to_string(temporaryTag_) : "/p" + std::to_string(pk_));
}

}  // namespace quorin::objectstore
