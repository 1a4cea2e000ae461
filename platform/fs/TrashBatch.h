#pragma once
// Many items moved into the Trash with one flush of their volume per run of items instead of four
// syncs per item: the flush that makes a run's moves durable also makes the next run's records
// durable.
//
// Guarantees:
// - prepare() settles the run before it (as finish() does), writes the info files of a new run,
//   then makes both the earlier run's moves and the new records durable with one syncfs(2) per
//   trash volume, before any item of the new run moves. A stop before the sync leaves info files
//   without items and moves that may not last, never an item without a record (as one by one).
// - trashItem() moves a prepared item under its prepared name, without replacing; it is not yet
//   durable. An item not prepared, or whose name was taken meanwhile or that a bind mount keeps
//   from its trash, goes through Trash::trashItem.
// - finish() makes every move since prepare() durable with one syncfs(2) per trash volume (a
//   rename changes only folders of that volume) and removes the info files of prepared items that
//   did not move. A caller records a run's moves only after the next prepare() or finish(): what is
//   recorded is on disk.
// - A trash whose "files" and "info" folders lie on two devices has each synced on its own.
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

    // Settles the run before, then writes the info files of the items and syncs them together with
    // that run's moves; an item that is gone, on no volume or without a usable trash is left out
    // (Trash::trashItem gives its error). When a sync fails, no item of this call stays prepared
    // and the error is given.
    Result<void> prepare(const std::vector<std::filesystem::path>& items);
    // `standingAt` as for Trash::trashItem: the entry there goes in under the record of `item`.
    Result<TrashedItem> trashItem(const std::filesystem::path& item, const std::optional<std::filesystem::path>& standingAt = std::nullopt);
    Result<void> finish();

    bool isPrepared(const std::filesystem::path& item) const { return prepared_.contains(item.lexically_normal().native()); }

private:
    struct OpenTrash;
    struct Prepared {
        std::shared_ptr<OpenTrash> trash;
        std::string name;  // in "files"; the info file is this name and the suffix
    };
    Result<std::shared_ptr<OpenTrash>> trashFor(const MountTable& mounts, const std::filesystem::path& item);
    // Writes the records of the items not prepared yet; gives their normal paths and adds the
    // trashes written into to `written`.
    std::vector<std::string> writeRecords(const MountTable& mounts, const std::vector<std::filesystem::path>& items,
                                          std::set<std::shared_ptr<OpenTrash>>& written);
    Result<Prepared> writeRecord(const std::shared_ptr<OpenTrash>& trash, const std::filesystem::path& item);
    void dropRecord(const Prepared& record) const;
    // Removes the records of prepared items that did not move.
    void dropUnmovedRecords();
    // Makes durable the moves into the trashes moved into and the records written into `written`,
    // one syncfs(2) per volume; gives the first failure.
    Result<void> syncMovesAnd(const std::set<std::shared_ptr<OpenTrash>>& written);

    std::shared_ptr<const Trash> trash_;
    std::map<std::string, std::shared_ptr<OpenTrash>> trashesByVolume_;
    // By the item's normal path bytes: paths compared component by component cost more than the
    // rest of a preparation.
    std::unordered_map<std::string, Prepared> prepared_;
    std::set<std::shared_ptr<OpenTrash>> moved_;
};

}  // namespace quorin::fs
