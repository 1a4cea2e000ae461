/*
 * Remembers yes/no conformance answers per ordered pair of strings, with a shared-lock lookup
 * first and an exclusive-lock fill on a miss.
 */
#include "Tools/Sources/TypeConformanceCache.h"

#include <mutex>

#include "platform/types/TypeRegistry.h"

namespace quorin {

TypeConformanceCache::TypeConformanceCache(Answerer answerer) : answerer_(std::move(answerer)) {}

std::size_t TypeConformanceCache::PairHash::operator()(const std::pair<std::string, std::string>& key) const {
    const std::hash<std::string> hash;
    // The factor 31 makes the hash depend on order, so (a, b) and (b, a) usually land apart and
    // (a, a) does not cancel to zero.
    return hash(key.first) * 31u ^ hash(key.second);
}

bool TypeConformanceCache::isType(std::string_view type, std::string_view family) {
    std::pair<std::string, std::string> key{std::string(type), std::string(family)};
    {
        std::shared_lock read(lock_);
        if (auto it = answers_.find(key); it != answers_.end()) {
            return it->second;
        }
    }
    // The answer is computed under the exclusive lock so a pair is asked exactly once.
    std::unique_lock write(lock_);
    // Looked up again because another thread may have stored the pair after the shared lock was
    // released.
    if (auto it = answers_.find(key); it != answers_.end()) {
        return it->second;
    }
    // Runs with the exclusive lock held, so the answerer must not call back into this cache: it
    // would deadlock.
    const bool answer = answerer_(type, family);
    answers_.emplace(std::move(key), answer);
    return answer;
}

bool TZUTType::isType(std::string_view type, std::string_view family) {
    static TypeConformanceCache cache([](std::string_view t, std::string_view f) {
        return types::TypeRegistry::shared().conformsTo(t, f);
    });
    return cache.isType(type, family);
}

}  // namespace quorin
