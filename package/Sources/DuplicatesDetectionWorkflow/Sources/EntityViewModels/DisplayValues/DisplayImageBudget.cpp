/*
 * Tracks the bytes of kept images in a list ordered by last read, with a map from identifier to
 * list position so that an entry is found, moved or removed without a search. Admitting an image,
 * ending a turn and setting the cap share one overflow step, which collects drop callbacks under
 * the lock. They are called after the lock is released, so a callback may use the budget again
 * without blocking on itself.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayImageBudget.h"

#include <utility>

namespace quorin {

DisplayImageBudget& DisplayImageBudget::shared() {
    static DisplayImageBudget* const budget = [] {
        auto* made = new DisplayImageBudget(kDefaultCapBytes);  // lives until the process ends
        made->turnHook_ = dispatch::MainLoop::shared().addTurnEndHook([made] { made->endTurn(); });
        return made;
    }();
    return *budget;
}

DisplayImageBudget::DisplayImageBudget(std::int64_t capBytes) : capBytes_(capBytes) {}

// The new entry carries the current turn, so the overflow step cannot take it, even when it is
// larger than the cap. With a cap of 100 and 80 used in an earlier turn, admitting 50 makes 130:
// the 80 goes and the 50 stays.
DisplayImageBudget::EntryID DisplayImageBudget::admit(std::int64_t bytes, std::function<void()> drop) {
    std::vector<std::function<void()>> drops;
    EntryID identifier = 0;
    {
        std::lock_guard lock(lock_);
        identifier = nextIdentifier_++;
        order_.push_back(Entry{identifier, bytes, turn_, std::move(drop)});
        entries_.emplace(identifier, std::prev(order_.end()));
        usedBytes_ += bytes;
        drops = takeOverflowLocked();
    }
    runDrops(std::move(drops));
    return identifier;
}

void DisplayImageBudget::touch(EntryID entry) {
    std::lock_guard lock(lock_);
    const auto found = entries_.find(entry);
    if (found == entries_.end()) return;
    found->second->lastReadTurn = turn_;
    // Splicing moves the node itself, so the iterator kept in the map stays valid.
    order_.splice(order_.end(), order_, found->second);
}

void DisplayImageBudget::forget(EntryID entry) {
    std::lock_guard lock(lock_);
    const auto found = entries_.find(entry);
    if (found == entries_.end()) return;
    usedBytes_ -= found->second->bytes;
    // The list node goes first, because the map entry holds the iterator that leads to it.
    order_.erase(found->second);
    entries_.erase(found);
}

void DisplayImageBudget::endTurn() {
    std::vector<std::function<void()>> drops;
    {
        std::lock_guard lock(lock_);
        // Advancing the turn first makes what was read in the turn just ended eligible for
        // dropping.
        ++turn_;
        drops = takeOverflowLocked();
    }
    runDrops(std::move(drops));
}

void DisplayImageBudget::setCapBytes(std::int64_t capBytes) {
    std::vector<std::function<void()>> drops;
    {
        std::lock_guard lock(lock_);
        capBytes_ = capBytes;
        drops = takeOverflowLocked();
    }
    runDrops(std::move(drops));
}

std::int64_t DisplayImageBudget::capBytes() const {
    std::lock_guard lock(lock_);
    return capBytes_;
}

std::int64_t DisplayImageBudget::usedBytes() const {
    std::lock_guard lock(lock_);
    return usedBytes_;
}

std::size_t DisplayImageBudget::entryCount() const {
    std::lock_guard lock(lock_);
    return entries_.size();
}

std::vector<std::function<void()>> DisplayImageBudget::takeOverflowLocked() {
    std::vector<std::function<void()>> drops;
    // Entries read this turn are at the end of the order: stop at the first of them.
    while (usedBytes_ > capBytes_ && !order_.empty() && order_.front().lastReadTurn != turn_) {
        auto& oldest = order_.front();
        usedBytes_ -= oldest.bytes;
        drops.push_back(std::move(oldest.drop));
        // The identifier is read from the list entry, so the map is cleaned before the entry is
        // popped.
        entries_.erase(oldest.identifier);
        order_.pop_front();
    }
    return drops;
}

void DisplayImageBudget::runDrops(std::vector<std::function<void()>> drops) {
    for (auto& drop : drops) {
        if (drop) drop();
    }
}

}  // namespace quorin
