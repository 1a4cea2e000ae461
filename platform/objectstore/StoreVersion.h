#pragma once
// Which state of a store a read saw, as PersistentStoreCoordinator::storeVersion() tells it: two
// equal versions read one state of the store.

#include <cstdint>

namespace quorin::objectstore {

struct StoreVersion {
    // Changes on the coordinator's writer connection, and the store added or removed.
    std::uint64_t changes = 0;
    // SQLite's data version of the coordinator's read connection: it moves whenever another
    // connection commits to the file, the coordinator's writer, another coordinator's or another
    // process's.
    std::int64_t commitsSeen = 0;

    friend bool operator==(const StoreVersion&, const StoreVersion&) = default;
};

}  // namespace quorin::objectstore
