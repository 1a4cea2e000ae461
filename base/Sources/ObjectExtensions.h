#pragma once
// Checked casts, nil-safe equality and the exception guard.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/error/Result.h"

namespace quorin {

namespace detail {
[[noreturn]] void castFailed(const std::type_info& from, const std::type_info& to);
std::string typeName(const std::type_info& type);
}  // namespace detail

// The object unchanged when it is a T (or null); stops the program when it is something else.
template <typename T, typename U>
std::shared_ptr<T> castObject(const std::shared_ptr<U>& object) {
    if (!object) return nullptr;
    auto cast = std::dynamic_pointer_cast<T>(object);
    const U& instance = *object;
    if (!cast) detail::castFailed(typeid(instance), typeid(T));
    return cast;
}

// The object when it is a T, else null.
template <typename T, typename U>
std::shared_ptr<T> dynamicCastObject(const std::shared_ptr<U>& object) {
    return std::dynamic_pointer_cast<T>(object);
}

// True for the same object or both absent; false when only one is absent; else a == b.
template <typename T>
bool isEqualObject(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

// Runs the block. An exception it throws becomes an Error whose domain is the exception's type
// name, code 0, with the exception's message as description ("UnknownException" for non-standard
// exceptions). Only where foreign code may throw; our own code returns errors.
Result<void> tryBlock(const std::function<void()>& block);

}  // namespace quorin
