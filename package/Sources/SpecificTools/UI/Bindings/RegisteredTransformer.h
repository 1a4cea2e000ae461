#pragma once
// How the bindings' transformers are made: each new instance is registered under its class's name
// (T::kName), in place of whatever was there, and the other names keep theirs.

#include <memory>

#include "platform/kv/ValueTransformer.h"

namespace quorin {

template <class T>
std::shared_ptr<const T> makeRegisteredTransformer() {
    auto made = std::make_shared<const T>();
    kv::ValueTransformer::setValueTransformer(made, T::kName);
    return made;
}

}  // namespace quorin
