#pragma once
// One least-recently-read budget in bytes for the display images the copies' view models keep, so
// that scrolling through a hundred thousand copies does not keep a picture of each. Admitting an
// image over the cap drops the images read longest ago: their owners forget them without telling
// anyone, and the next read fetches them again. An image read in the current main-loop turn is
// never dropped (a view being drawn gets what it asked for), so the budget may run over its cap
// until the turn ends, when it comes back under it.
//
// The process-wide budget ends its turns with the main loop's end-of-turn hook; a budget made on
// its own (tests) ends them when told. Main thread only, apart from forget(), which an owner may
// call from wherever it is destroyed.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/dispatch/MainLoop.h"

namespace quorin {

class DisplayImageBudget {
public:
    using EntryID = std::uint64_t;
    // Several screens of 560-pixel pictures.
    static constexpr std::int64_t kDefaultCapBytes = std::int64_t{256} << 20;

    static DisplayImageBudget& shared();
    explicit DisplayImageBudget(std::int64_t capBytes);

    // Records an image of `bytes` as read now; `drop` is called (main thread, no lock held) when it
    // is dropped. May drop others to stay under the cap.
    EntryID admit(std::int64_t bytes, std::function<void()> drop);
    // The entry was read now.
    void touch(EntryID entry);
    // The owner let go of the image itself: no drop call follows.
    void forget(EntryID entry);
    // A new main-loop turn begins: what was read so far may go.
    void endTurn();

    void setCapBytes(std::int64_t capBytes);
    std::int64_t capBytes() const;
    std::int64_t usedBytes() const;
    std::size_t entryCount() const;

private:
    struct Entry {
        EntryID identifier;
        std::int64_t bytes;
        std::uint64_t lastReadTurn;
        std::function<void()> drop;
    };
    using Order = std::list<Entry>;  // least recently read first

    // Under the lock: takes entries not read this turn, oldest first, until under the cap.
    std::vector<std::function<void()>> takeOverflowLocked();
    static void runDrops(std::vector<std::function<void()>> drops);

    mutable std::mutex lock_;
    std::int64_t capBytes_;
    std::int64_t usedBytes_ = 0;
    std::uint64_t turn_ = 0;
    EntryID nextIdentifier_ = 1;
    Order order_;
    std::unordered_map<EntryID, Order::iterator> entries_;
    std::unique_ptr<dispatch::MainLoop::HookRegistration> turnHook_;
};

}  // namespace quorin
