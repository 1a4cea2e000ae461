#include "platform/archive/ClassRegistry.h"

namespace quorin::archive {

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::add(const std::string& className, ClassDecoder decoder) {
    std::lock_guard lock(mutex_);
    decoders_[className] = std::move(decoder);
}

ClassDecoder ClassRegistry::find(const std::string& className) const {
    std::lock_guard lock(mutex_);
    auto it = decoders_.find(className);
    return it == decoders_.end() ? ClassDecoder() : it->second;
}

bool ClassRegistry::contains(const std::string& className) const {
    std::lock_guard lock(mutex_);
    return decoders_.count(className) != 0;
}

}  // namespace quorin::archive
