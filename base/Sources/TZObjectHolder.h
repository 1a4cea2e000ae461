#pragma once
// Object holders: a reference to an object as a value with identity equality, so objects can be
// kept in sets and as map keys without being compared by content. Three flavours:
//  - strong: keeps the object alive;
//  - weak: does not; weakObject() gives the object while it lives, nothing afterwards;
//  - unowned: does not keep it either and only serves as its identity (object() still gives the
//    object while it lives, and nothing afterwards, instead of a dangling address).
// Holders of every flavour made for the same object are equal and hash alike, and a holder keeps its
// identity and hash after its object dies. Identity is the object's address together with its
// ownership: a new object that happens to get a dead object's address is a different object, since
// the holder keeps the old object's ownership record alive.

#include <cstddef>
#include <functional>
#include <memory>

namespace quorin {

template <typename T>
class TZObjectHolder {
public:
    enum class Kind { strong, weak, unowned };

    static TZObjectHolder strongHolderOfObject(const std::shared_ptr<T>& object) { return {Kind::strong, object}; }
    static TZObjectHolder weakHolderForObject(const std::shared_ptr<T>& object) { return {Kind::weak, object}; }
    static TZObjectHolder unownedHolderForObject(const std::shared_ptr<T>& object) { return {Kind::unowned, object}; }

    Kind kind() const { return kind_; }

    // The object while it lives (always, for a strong holder); nullptr afterwards.
    std::shared_ptr<T> object() const { return strong_ ? strong_ : weak_.lock(); }
    std::shared_ptr<T> weakObject() const { return object(); }

    // Replaces the held object, keeping the flavour.
    void setObject(const std::shared_ptr<T>& object) { *this = TZObjectHolder(kind_, object); }

    std::size_t hash() const { return std::hash<const void*>()(address_); }

    friend bool operator==(const TZObjectHolder& a, const TZObjectHolder& b) {
        return a.address_ == b.address_ && !a.weak_.owner_before(b.weak_) && !b.weak_.owner_before(a.weak_);
    }

private:
    TZObjectHolder(Kind kind, const std::shared_ptr<T>& object)
        : kind_(kind), strong_(kind == Kind::strong ? object : nullptr), weak_(object), address_(object.get()) {}

    Kind kind_;
    std::shared_ptr<T> strong_;
    std::weak_ptr<T> weak_;     // also for strong holders: the ownership half of the identity
    const void* address_;       // never dereferenced; the address half of the identity
};

template <typename T>
struct TZObjectHolderHash {
    std::size_t operator()(const TZObjectHolder<T>& holder) const { return holder.hash(); }
};

}  // namespace quorin
