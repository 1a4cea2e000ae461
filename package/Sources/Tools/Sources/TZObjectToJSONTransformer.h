#pragma once
// Values of a JSON-convertible type T ↔ their JSON form. Forward: a T (held as shared_ptr<T>) → its
// JSON export; reverse: JSON → T imported from it. Anything else, or a failed export or import,
// gives none.

#include <memory>

#include "Tools/Sources/StorageValues.h"
#include "platform/kv/ValueTransformer.h"

namespace quorin {

template <typename T>
concept StorageJSONConvertible = requires(const T& value, const StorageJSON& json) {
    { value.exportJSON() } -> std::same_as<Result<StorageJSON>>;
    { T::fromJSON(json) } -> std::same_as<Result<std::shared_ptr<T>>>;
};

template <StorageJSONConvertible T>
class TZObjectToJSONTransformer final : public kv::ValueTransformer {
public:
    std::type_index transformedValueClass() const override { return typeid(StorageJSON); }

    kv::AnyValue transformedValue(const kv::AnyValue& value) const override {
        auto object = value.as<std::shared_ptr<T>>();
        if (!object || !*object) return {};
        auto json = (*object)->exportJSON();
        if (!json.ok()) return {};
        return *json;
    }

    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override {
        const auto* json = value.get<StorageJSON>();
        if (!json) return {};
        auto object = T::fromJSON(*json);
        if (!object.ok()) return {};
        return *object;
    }
};

}  // namespace quorin
