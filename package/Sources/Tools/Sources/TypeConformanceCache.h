#pragma once
// Conformance answers between type identifiers, asked of the type registry once per ordered pair
// and then read from a process-wide cache. Node-type decisions ask for every enumerated file, so
// lookups take a shared (read) lock; only a new pair takes the exclusive lock.

#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorin {

class TypeConformanceCache {
public:
    using Answerer = std::function<bool(std::string_view type, std::string_view family)>;

    explicit TypeConformanceCache(Answerer answerer);

    // Whether `type` conforms to `family`; (a, b) and (b, a) are different questions.
    bool isType(std::string_view type, std::string_view family);

private:
    struct PairHash {
        std::size_t operator()(const std::pair<std::string, std::string>& key) const;
    };

    Answerer answerer_;
    std::shared_mutex lock_;
    std::unordered_map<std::pair<std::string, std::string>, bool, PairHash> answers_;
};

// The process-wide cache over the shared type registry.
struct TZUTType {
    static bool isType(std::string_view type, std::string_view family);
};

}  // namespace quorin
