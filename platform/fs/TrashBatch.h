#pragma once
// Many items moved into the Trash with two flushes of their volume for the whole run instead of
// four syncs per item.
//
// Guarantees:
// - prepare() writes the info files of a run of items, then makes them all durable with one
//   syncfs(2) per trash volume, before any of those items moves. A stop before the sync leaves
//   info files without items, never an item without a record (as one by one).
// - trashItem() moves a prepared item under its prepared name, without replacing; it is not yet
//   durable. An item not prepared, or whose name was taken meanwhile or that a bind mount keeps
//   from its trash, goes through Trash::trashItem.
// - finish() makes every move since prepare() durable with one syncfs(2) per trash volume (a
//   rename changes only folders of that volume) and removes the info files of prepared items that
//   did not move. A caller records the moves only after finish(): what is recorded is on disk.
// - Free names are looked up in the names of "files" and "info", read once per trash for the life
//   of the batch; the exclusive create of the info file and the rename without replacing still
//   decide.
// Used from one thread. The destructor removes the info files of items prepared and not moved.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fs/Trash.h"

namespace quorin::fs {

class TrashBatch {
public:
    explicit TrashBatch(std::shared_ptr<const Trash> trash);
    ~TrashBatch();
    TrashBatch(const TrashBatch&) = delete;
    TrashBatch& operator=(const TrashBatch&) = delete;

    // Writes and syncs the info files of the items; an item that is gone, on no volume or without a
    // usable trash is left out (Trash::trashItem gives its error). When the sync fails, no item of
    // this call stays prepared and the error is given.
    Result<void> prepare(const std::vector<std::filesystem::path>& items);
    Result<TrashedItem> trashItem(const std::filesystem::path& item);
    Result<void> finish();

    bool isPrepared(const std::filesystem::path& item) const { return prepared_.contains(item.lexically_normal().native()); }

private:
    struct OpenTrash;
    struct Prepared {
        std::shared_ptr<OpenTrash> trash;
        std::string name;  // in "files"; the info file is this name and the suffix
    };
    Result<std::shared_ptr<OpenTrash>> trashFor(const MountTable& mounts, const std::filesystem::path& item);
    Result<Prepared> writeRecord(const std::shared_ptr<OpenTrash>& trash, const std::filesystem::path& item);
    void dropRecord(const Prepared& record) const;

    std::shared_ptr<const Trash> trash_;
    std::map<std::string, std::shared_ptr<OpenTrash>> trashesByVolume_;
    // By the item's normal path bytes: paths compared component by component cost more than the
    // rest of a preparation.
    std::unordered_map<std::string, Prepared> prepared_;
    std::set<std::shared_ptr<OpenTrash>> moved_;
};

}  // namespace quorin::fs
