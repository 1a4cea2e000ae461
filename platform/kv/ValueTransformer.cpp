/*
 * Looks transformers up by name in two tables guarded by one mutex: ready instances come first,
 * and a registered factory is run on a miss and its result stored, so later lookups return that
 * object.
 */
#include "platform/kv/ValueTransformer.h"

#include <map>
#include <mutex>

namespace quorin::kv {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const ValueTransformer>, std::less<>> instances;
    std::map<std::string, ValueTransformer::Factory, std::less<>> classes;
};

Registry& registry() {
    // Made on first use, so a registration during another file's static initialisation finds it
    // ready.
    static Registry r;
    return r;
}

}  // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const std::string& name) {
    std::lock_guard lock(registry().mutex);
    if (transformer) {
        registry().instances[name] = std::move(transformer);
    } else {
        registry().instances.erase(name);
    }
}

void ValueTransformer::registerClass(const std::string& name, Factory factory) {
    std::lock_guard lock(registry().mutex);
    // An instance already stored under the name is still returned; the new factory takes effect
    // once that instance is erased.
    registry().classes[name] = std::move(factory);
}

std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformerForName(const std::string& name) {
    Factory factory;
    {
        std::lock_guard lock(registry().mutex);
        if (auto it = registry().instances.find(name); it != registry().instances.end()) return it->second;
        auto cls = registry().classes.find(name);
        if (cls == registry().classes.end()) return nullptr;
        // Copied so that it can run after the lock is released.
        factory = cls->second;
    }
    // Made outside the lock (a factory may look up other transformers); the first instance stored wins.
    auto made = factory();
    std::lock_guard lock(registry().mutex);
    auto [it, inserted] = registry().instances.emplace(name, std::move(made));
    return it->second;
}

}  // namespace quorin::kv
