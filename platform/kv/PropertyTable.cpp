/*
 * Holds a class's properties and works out which keys change along with which. Dependencies are
 * collected first, plain keys and dotted paths apart, and closeDependencies then turns the plain
 * ones into the transitive lists that keysAffectedBy and keyPathsAffecting read, so it has to run
 * after the last addDependency. applyConversion is the last step of a write by key.
 */
#include "platform/kv/PropertyTable.h"

#include <algorithm>
#include <set>

#include "platform/kv/Object.h"

namespace quorin::kv {

const PropertyInfo* PropertyTable::find(std::string_view key) const {
    auto it = properties_.find(key);
    return it == properties_.end() ? nullptr : &it->second;
}

const std::vector<std::string>& PropertyTable::keysAffectedBy(std::string_view key) const {
    // Static, so that the returned reference stays valid for keys that affect nothing.
    static const std::vector<std::string> none;
    auto it = affected_.find(key);
    return it == affected_.end() ? none : it->second;
}

void PropertyTable::add(PropertyInfo info) {
    // Copied before info is moved from, since the name is needed again for order_.
    auto name = info.name;
    auto [it, inserted] = properties_.insert_or_assign(name, std::move(info));
    (void)it;
    if (inserted) order_.push_back(name);  // a subclass overriding a property keeps its place
}

std::vector<std::string> PropertyTable::keyPathsAffecting(std::string_view key) const {
    std::vector<std::string> paths;
    for (const auto& [dependent, path] : pathDependencies_) {
        const auto& affected = keysAffectedBy(dependent);
        // If "summary" depends on "teamName" and that on "team.name", "summary" is among the keys
        // affected by "teamName", so the path counts for "summary" too.
        const bool reaches = dependent == key || std::find(affected.begin(), affected.end(), key) != affected.end();
        if (reaches && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    return paths;
}

void PropertyTable::addDependency(const std::string& key, const std::vector<std::string>& onKeysAndPaths) {
    std::vector<std::string> onKeys;
    for (const auto& source : onKeysAndPaths) {
        if (source.find('.') == std::string::npos) {
            onKeys.push_back(source);
        } else if (std::find(pathDependencies_.begin(), pathDependencies_.end(), std::pair(key, source)) ==
                   pathDependencies_.end()) {
            pathDependencies_.emplace_back(key, source);
        }
    }
    if (onKeys.empty()) return;
    for (auto& [dependent, sources] : dependencies_) {
        if (dependent == key) {
            // Merges into the existing entry, which keeps its place: {"name"} followed by {"name",
            // "salary"} gives name, salary.
            for (const auto& source : onKeys) {
                if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
            }
            return;
        }
    }
    dependencies_.emplace_back(key, onKeys);
}

void PropertyTable::closeDependencies() {
    // For each source key, every dependent key reachable from it, in declaration order; a cycle
    // ends where it meets a key already collected.
    affected_.clear();
    std::set<std::string> sources;
    for (const auto& [dependent, on] : dependencies_) sources.insert(on.begin(), on.end());
    for (const auto& source : sources) {
        std::vector<std::string> reached;
        std::vector<std::string> frontier{source};
        while (!frontier.empty()) {
            auto changed = frontier.back();
            frontier.pop_back();
            for (const auto& [dependent, on] : dependencies_) {
                // In a cycle a key is not listed as its own dependent: with a on b and b on a, a
                // affects only b.
                if (dependent == source) continue;
                if (std::find(on.begin(), on.end(), changed) == on.end()) continue;
                // Each dependent enters the frontier at most once, which is what ends the loop.
                if (std::find(reached.begin(), reached.end(), dependent) != reached.end()) continue;
                reached.push_back(dependent);
                frontier.push_back(dependent);
            }
        }
        // The search finds keys in stack order, so a second pass over dependencies_ restores
        // declaration order.
        std::vector<std::string> ordered;
        for (const auto& [dependent, on] : dependencies_) {
            if (std::find(reached.begin(), reached.end(), dependent) != reached.end()) ordered.push_back(dependent);
        }
        affected_.emplace(source, std::move(ordered));
    }
}

namespace detail {

Result<void> applyConversion(Object& object, const std::string& key, const AnyValue& value, Conversion conversion,
                             const std::function<void()>& store, bool notify) {
    switch (conversion) {
        case Conversion::ok:
            // The will notice goes out while the old value is still in place, the did notice once
            // the new one is stored.
            if (notify) object.willChangeValueForKey(key);
            store();
            if (notify) object.didChangeValueForKey(key);
            return {};
        case Conversion::nil:
            // Nothing is stored here and no notice sent; the object's own result is passed on.
            return object.setNilValueForKey(key);
        case Conversion::mismatch:
            break;
    }
    Error error(kObjectErrorDomain, kTypeMismatch,
                "Value " + value.description() + " does not fit property \"" + key + "\"");
    error.setInfo("key", key);
    return error;
}

}  // namespace detail

}  // namespace quorin::kv
