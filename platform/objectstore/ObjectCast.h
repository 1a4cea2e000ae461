#pragma once
// A managed object handed over as the class its entity makes.

#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/objectstore/ManagedObject.h"

namespace quorin::objectstore {

// `object` as a T, or none when it is not one. Objects are nearly always of the very class asked
// for, the one their entity makes: that is one comparison of class identities, where a dynamic
// cast walks the class tree for each object (hundreds of thousands of them in a large fetch).
template <typename T>
std::shared_ptr<T> objectAs(std::shared_ptr<ManagedObject> object) {
    if (!object) return nullptr;
    const ManagedObject& instance = *object;
    if (typeid(instance) == typeid(T)) return std::static_pointer_cast<T>(std::move(object));
    return std::dynamic_pointer_cast<T>(std::move(object));
}

}  // namespace quorin::objectstore
