#include "FileModel/Sources/Node/TypeIdentifierTable.h"

#include <algorithm>

namespace quorin {

TypeIdentifierTable& TypeIdentifierTable::shared() {
    // Never destroyed: a thread may still make attributes while statics are torn down at exit.
    static auto* table = new TypeIdentifierTable;
    return *table;
}

InternedTypeIdentifier TypeIdentifierTable::intern(std::string_view text) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(text);
    if (found != entries_.end()) {
        if (auto live = found->second.lock()) return live;
    } else {
        if (entries_.size() >= sweepAt_) dropExpired();
        found = entries_.emplace(std::string(text), std::weak_ptr<const std::optional<std::string>>()).first;
    }
    auto made = std::make_shared<const std::optional<std::string>>(std::string(text));
    found->second = made;
    return made;
}

std::size_t TypeIdentifierTable::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void TypeIdentifierTable::dropExpired() {
    std::erase_if(entries_, [](const auto& entry) { return entry.second.expired(); });
    sweepAt_ = std::max(kSweepFloor, 2 * entries_.size());
}

}  // namespace quorin
