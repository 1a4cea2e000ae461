#pragma once
// StorageClass<Derived, Base>: what each storage class adds to BaseStorage, written once. Derived
// provides
//   static constexpr const char* kArchiveClassName;            its name in archives
//   static const kv::PropertyTable& table();                    its kv properties
//   static const std::vector<PropertyMetainfo>& metainfos();   Base's list followed by its own
// and a default constructor that gives its properties their initial values. Storages are made with
// the factories below, which fill the values and then start the change machinery, so no factory
// posts change notices of its own.

#include <memory>

#include "Tools/Sources/BaseStorage.h"
#include "Tools/Sources/JSON.h"
#include "platform/archive/ClassRegistry.h"

namespace quorin {

template <typename Derived, typename Base = BaseStorage>
class StorageClass : public Base {
public:
    std::string archiveClassName() const override { return Derived::kArchiveClassName; }
    const kv::PropertyTable& propertyTable() const override { return Derived::table(); }
    const std::vector<PropertyMetainfo>& propertyMetainfos() const override { return Derived::metainfos(); }

    // Initial values.
    static std::shared_ptr<Derived> make() { return finish(std::make_shared<Derived>(), false); }
    // The prototype's listed values (of the prototype's class list), shared by reference.
    static std::shared_ptr<Derived> makeCopy(const BaseStorage& prototype) {
        auto storage = std::make_shared<Derived>();
        storage->fillFromPrototype(prototype);
        return finish(std::move(storage), false);
    }
    // Never fails as a whole: a property that cannot be read keeps its default.
    static Result<std::shared_ptr<Derived>> decode(archive::Decoder& decoder) {
        auto storage = std::make_shared<Derived>();
        storage->fillFromDecoder(decoder);
        return finish(std::move(storage), true);
    }
    // Fails only when `json` is not a JSON object.
    static Result<std::shared_ptr<Derived>> fromJSON(const Value& json) {
        auto storage = std::make_shared<Derived>();
        auto filled = storage->fillFromJSON(json);
        if (!filled.ok()) return filled.error();
        return finish(std::move(storage), true);
    }
    // Every listed property set to its default after observation started.
    static std::shared_ptr<Derived> buildStorageOfDefaultValues() {
        auto storage = make();
        storage->fillWithDefaults();
        return storage;
    }
    static void registerArchiveClass(archive::ClassRegistry& registry = archive::ClassRegistry::shared()) {
        registry.add<Derived>(Derived::kArchiveClassName);
    }

    std::shared_ptr<BaseStorage> copy() const override { return makeCopy(static_cast<const Derived&>(*this)); }

private:
    static std::shared_ptr<Derived> finish(std::shared_ptr<Derived> storage, bool restored) {
        storage->setRestored(restored);
        storage->subscribeForChanges();
        return storage;
    }
};

// Storages are JSON-convertible as std::shared_ptr<S>: export of the storage, import by fromJSON.
template <typename S>
    requires std::is_base_of_v<BaseStorage, S>
struct JSONCoding<std::shared_ptr<S>> {
    static Result<Value> exportJSON(const std::shared_ptr<S>& storage) {
        if (!storage) return JSONError::exportFailed("No storage to export");
        return storage->exportJSON();
    }
    static Result<std::shared_ptr<S>> importJSON(const Value& json) { return S::fromJSON(json); }
};

}  // namespace quorin
