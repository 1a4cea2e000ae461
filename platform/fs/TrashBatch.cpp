/*
 * Moves many items into the trash with shared flushes. A caller hands a run of items to prepare(),
 * moves them with trashItem(), then calls prepare() for the next run or finish(). The info files
 * are written and synced in prepare(), so a later move is a single rename onto a name already
 * reserved. The state between calls is the trashes opened so far, the prepared records by normal
 * path, and the trashes moved into since the last sync. A record leaves the prepared map when its
 * item is about to move or when its info file is dropped.
 */
#include "platform/fs/TrashBatch.h"

#include <cerrno>

#include "platform/fs/PlainPath.h"

namespace quorin::fs {

struct TrashBatch::OpenTrash {
    Trash::Opened opened;
    // Its "files" and "info" folders, the start of every trashed item's paths.
    std::filesystem::path files;
    std::filesystem::path info;
    // The names of "files" and of "info" (without the suffix) when the trash was opened, and every
    // name this batch has tried since.
    std::set<std::string> taken;
    // A flush of the "files" folder's file system also makes the info files durable.
    bool infoBesideFiles = false;
};

TrashBatch::TrashBatch(std::shared_ptr<const Trash> trash) : trash_(std::move(trash)) {}

TrashBatch::~TrashBatch() {
    // What is left in the map did not move, since trashItem() takes a record out before it
    // renames. Moves are not flushed here, so finish() has to come first when they must last.
    for (const auto& [item, record] : prepared_) dropRecord(record);
}

Result<std::shared_ptr<TrashBatch::OpenTrash>> TrashBatch::trashFor(const MountTable& mounts, const std::filesystem::path& item) {
    auto volume = trash_->volumeOf(mounts, item);
    if (!volume.ok()) return volume.error();
    const std::filesystem::path topDirectory = (*volume)->mountPoint;
    const std::string key = MountTable::mountPointKey(topDirectory);
    // Items of one volume share one open trash and its set of taken names. A failed open is not
    // cached, so the next item of that volume tries again.
    if (const auto known = trashesByVolume_.find(key); known != trashesByVolume_.end()) return known->second;

    auto opened = trash_->homeTrashHolds(mounts, topDirectory) ? trash_->openHomeTrash(true) : trash_->openTopDirectoryTrash(topDirectory);
    if (!opened.ok()) return opened.error();
    auto trash = std::make_shared<OpenTrash>(OpenTrash{std::move(*opened), {}, {}, {}, false});
    trash->files = trash->opened.path / "files";
    trash->info = trash->opened.path / "info";
    const auto& ops = trash_->ops_;
    const auto filesStat = ops.statOpen(trash->opened.files.get());
    const auto infoStat = ops.statOpen(trash->opened.info.get());
    // A failed stat leaves this false, which costs at most one extra sync.
    trash->infoBesideFiles = filesStat.ok() && infoStat.ok() && filesStat->identity.device == infoStat->identity.device;
    const auto& calls = *ops.calls();
    auto files = listNames(calls, trash->opened.files.get());
    if (!files.ok()) return files.error();
    auto infos = listNames(calls, trash->opened.info.get());
    if (!infos.ok()) return infos.error();
    trash->taken.insert(files->begin(), files->end());
    const std::string suffix = kTrashInfoSuffix;
    // An info file without an item occupies its name too. "a.txt.trashinfo" has 15 characters and
    // the suffix 10, which leaves "a.txt"; a file named just ".trashinfo" is not longer than the
    // suffix and is passed over.
    for (const auto& info : *infos) {
        if (info.size() > suffix.size() && info.compare(info.size() - suffix.size(), suffix.size(), suffix) == 0) {
            trash->taken.insert(info.substr(0, info.size() - suffix.size()));
        }
    }
    trashesByVolume_.emplace(key, trash);
    return trash;
}

Result<TrashBatch::Prepared> TrashBatch::writeRecord(const std::shared_ptr<OpenTrash>& trash, const std::filesystem::path& item) {
    const std::string content = trash_->infoContent(trash->opened, item);
    const std::string itemName = item.filename().native();
    for (int number = 1; number <= kMaxTrashNameAttempts; ++number) {
        const std::string name = trashFileName(itemName, number);
        // With "a.txt" in the set the insert fails, and number 2 gives "a 2.txt". A tried name
        // stays in the set even when its record is dropped later, so this batch does not try it
        // again.
        if (!trash->taken.insert(name).second) continue;
        auto info = trash_->writeInfo(trash->opened, name + kTrashInfoSuffix, content);
        if (info.ok()) return Prepared{trash, name};
        // EEXIST means the name was taken after the folders were read, for instance by the
        // one-by-one way, which does not add to the set; the loop then tries the next number.
        if (!isPosix(info.error(), EEXIST)) return info.error();
    }
    return fileCallError(EEXIST, trash->files / itemName);
}

void TrashBatch::dropRecord(const Prepared& record) const {
    // A record left behind (the removal failed) names an item that is in place: the next clean's
    // reconciliation removes it.
    (void)trash_->ops_.unlinkFile(record.trash->opened.info.get(), record.name + kTrashInfoSuffix);
}

void TrashBatch::dropUnmovedRecords() {
    for (const auto& [item, record] : prepared_) dropRecord(record);
    prepared_.clear();
}

Result<void> TrashBatch::syncMovesAnd(const std::set<std::shared_ptr<OpenTrash>>& written) {
    Result<void> outcome;
    const auto sync = [&](int fd) {
        auto synced = trash_->ops_.syncFileSystem(fd);
        // Later folders are still synced after a failure; only the first error is kept.
        if (!synced.ok() && outcome.ok()) outcome = synced;
    };
    for (const auto& trash : moved_) {
        sync(trash->opened.files.get());
        // When both folders share a device, the sync through "files" has already covered the new
        // info files.
        if (written.contains(trash) && !trash->infoBesideFiles) sync(trash->opened.info.get());
    }
    for (const auto& trash : written) {
        if (!moved_.contains(trash)) sync(trash->opened.info.get());
    }
    // Cleared after a failure too: these moves are not queued for another sync, so the error
    // returned is the only word on them.
    moved_.clear();
    return outcome;
}

std::vector<std::string> TrashBatch::writeRecords(const MountTable& mounts, const std::vector<std::filesystem::path>& items,
                                                  std::set<std::shared_ptr<OpenTrash>>& written) {
    std::vector<std::string> added;
    for (const auto& path : items) {
        const std::filesystem::path item = lexicallyNormal(path);
        // A path listed twice keeps its first record; a second info file would have no map entry
        // through which it could be dropped.
        if (!item.is_absolute() || !item.has_filename() || prepared_.contains(item.native())) continue;
        if (!trash_->ops_.stat(item).ok()) continue;
        auto trash = trashFor(mounts, item);
        if (!trash.ok()) continue;
        auto record = writeRecord(*trash, item);
        if (!record.ok()) continue;
        written.insert(*trash);
        prepared_.emplace(item.native(), std::move(*record));
        added.push_back(item.native());
    }
    return added;
}

Result<void> TrashBatch::prepare(const std::vector<std::filesystem::path>& items) {
    // Has to come before the new records are written: an item still in the map from the run before
    // would be passed over as already prepared.
    dropUnmovedRecords();
    Result<void> outcome;
    std::vector<std::string> added;
    std::set<std::shared_ptr<OpenTrash>> written;
    if (!items.empty()) {
        auto mounts = trash_->mounts_();
        if (mounts.ok()) {
            added = writeRecords(*mounts, items, written);
        } else {
            outcome = mounts.error();
        }
    }
    // Runs even when the mount table could not be read, because the earlier run's moves still need
    // their flush. A sync error is returned in place of the mount error.
    auto synced = syncMovesAnd(written);
    if (synced.ok()) return outcome;
    // Not known to be durable: none of these items may move on the strength of its record.
    for (const auto& item : added) {
        dropRecord(prepared_.at(item));
        prepared_.erase(item);
    }
    return synced.error();
}

Result<TrashedItem> TrashBatch::trashItem(const std::filesystem::path& path, const std::optional<std::filesystem::path>& standingAt) {
    const std::filesystem::path item = lexicallyNormal(path);
    const auto found = prepared_.find(item.native());
    if (found == prepared_.end() || (standingAt && lexicallyNormal(*standingAt).parent_path() != item.parent_path())) {
        return trash_->trashItem(path, standingAt);
    }
    const Prepared record = found->second;
    // From here neither the destructor nor prepare() knows the record, so each failing path below
    // has to drop the info file itself.
    prepared_.erase(found);

    const auto& ops = trash_->ops_;
    auto folder = ops.openFolder(item.parent_path());
    if (!folder.ok()) {
        dropRecord(record);
        return folder.error();
    }
    const std::string name = standingAt ? standingAt->filename().native() : item.filename().native();
    // Taken before the rename, while the entry still has its old name; the result carries this
    // stat.
    auto present = ops.stat(folder->get(), name);
    if (!present.ok()) {
        dropRecord(record);
        return present.error();
    }
    const auto& opened = record.trash->opened;
    auto moved = ops.renameNoReplace(folder->get(), name, opened.files.get(), record.name);
    if (!moved.ok()) {
        // Goes before the fallback, which writes a record of its own for the same item.
        dropRecord(record);
        // The name was taken meanwhile, or a bind mount lies between the item and its trash: the
        // one-by-one way looks for another name or trash.
        if (isPosix(moved.error(), EEXIST) || isPosix(moved.error(), EXDEV)) return trash_->trashItem(path, standingAt);
        return moved.error();
    }
    moved_.insert(record.trash);
    return TrashedItem{opened.path, record.trash->files / record.name, record.trash->info / (record.name + kTrashInfoSuffix), *present};
}

// With no items the mount table is not read; only the leftover records are dropped and the moves
// synced.
Result<void> TrashBatch::finish() { return prepare({}); }

}  // namespace quorin::fs
