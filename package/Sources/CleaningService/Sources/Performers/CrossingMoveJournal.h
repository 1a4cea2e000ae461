#pragma once
// The durable record of the moves of cleans that cross to another file system (a folder option on
// another volume), kept beside the results store, one small file per move, so that a run stopped
// between the move and the save that records it can tell on its next run where the copy went. One
// journal serves every clean of a store, whatever its clean ID: a record is found again by the
// path of its source or by the device and inode the source had (a copy a hard link displaced moves
// on from a hidden name beside its path).
//
// A move across file systems copies, then removes the source; the copy gets a new inode, so a copy
// that arrived cannot be found by the device and inode the scan saw. Before anything is copied the
// record names the source (path, device, inode, a file's size and modification time), the destination chosen and the temporary names the
// move uses, and is synced; once the copy is complete and durable, the copy's device, inode, size
// and modification time are added and synced before the source goes. So after a stop:
// - the source gone and the destination holding the recorded copy: the copy is the moved item;
// - the source whole at its path: what the move made at the destination is removed, but only its
//   own temporary name, or the destination name when it holds the recorded copy or, before that was
//   recorded, the same content as the source; the item is then moved again.
// Anything else at those names is left alone. A record goes once its item's outcome is saved.
//
// A put back that copies a copy back from another file system keeps its records the same way, with
// the moved copy as the source and the copy's own path as the destination, in a folder of its own.
//
// Used on one task's working queue.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/fs/FileOps.h"

namespace quorin {

// What tells a file from a later one that took its inode: its size and modification time (a
// folder's change with its entries and are not kept).
struct CrossingStamp {
    std::uint64_t size = 0;
    fs::Timestamp modified;
};

struct CrossingRecord {
    std::filesystem::path source;
    std::filesystem::path destination;
    std::string partialName;   // in the destination's folder
    std::string setAsideName;  // in the source's folder
    fs::FileIdentity sourceIdentity;
    CrossingStamp sourceStamp;
    bool sourceIsFolder = false;
    // Recorded once the copy was complete.
    std::optional<fs::FileIdentity> arrived;
    CrossingStamp arrivedStamp;
};

class CrossingMoveJournal {
public:
    CrossingMoveJournal(std::filesystem::path folder, fs::FileOps ops);
    CrossingMoveJournal(const CrossingMoveJournal&) = delete;
    CrossingMoveJournal& operator=(const CrossingMoveJournal&) = delete;

    // Where the records of the cleans of a store are kept beside its file.
    static std::filesystem::path folderBeside(const std::filesystem::path& storeFile);
    // Where the records of put backs are kept beside their store file.
    static std::filesystem::path putBackFolderBeside(const std::filesystem::path& storeFile);

    // Records the moves FileOps::move makes across file systems; a record that cannot be made
    // durable stops the move before its next step.
    fs::CrossingObserver observer();

    // The record of the entry at `source`, or of the entry whose device and inode are `identity`,
    // from this run or one stopped before it.
    std::optional<CrossingRecord> recordFor(const std::filesystem::path& source, const std::optional<fs::FileIdentity>& identity = std::nullopt);
    // What stands at the destination when the move finished there: the source no longer at its
    // path and the destination holding the recorded copy.
    std::optional<fs::EntryStat> finishedCopy(const CrossingRecord& record) const;
    // Removes a finished move's source folder left under its set-aside name (only the recorded
    // folder itself).
    Result<void> dropSetAside(const CrossingRecord& record) const;
    // Removes what an unfinished move made at the destination while its source is still whole at
    // its path (see above), then drops the record. Does nothing while the source is not there.
    Result<void> discardUnfinished(const CrossingRecord& record);
    // Drops the record of the entry at `source`, if any.
    void forget(const std::filesystem::path& source);
    // Drops the records of the entry at `source` and of moves of the entry `identity` (from a
    // hidden name beside it): its item's outcome is saved.
    void forgetRecordsOf(const std::filesystem::path& source, const fs::FileIdentity& identity);
    // Drops the records of every source but these (by path or by device and inode): the others'
    // items were saved as done by an earlier run (a stop between a save and the drop of its record),
    // or are no longer to clean. What an unfinished move of theirs made is removed first.
    void keepOnlyRecordsOf(const std::set<std::filesystem::path>& sources, const std::set<std::pair<std::uint64_t, std::uint64_t>>& identities);
    bool hasRecords();
    // Drops the records of finished moves to these destinations: moves whose outcome an earlier run
    // saved (a stop between the save and the drop of its record).
    void forgetFinishedMovesTo(const std::set<std::filesystem::path>& destinations);
    // Removes the journal's folder when no record is left in it.
    void removeFolderIfEmpty();

private:
    struct Kept {
        std::string fileName;
        CrossingRecord record;
    };

    Result<void> recordStart(const fs::CrossingMove& move);
    Result<void> recordArrival(const fs::CrossingMove& move, const fs::EntryStat& arrived);
    Result<fs::Descriptor> openFolder(bool create);
    void load();
    bool holdsSource(const CrossingRecord& record) const;
    Result<bool> isOurs(const CrossingRecord& record, const fs::EntryStat& atDestination) const;

    std::filesystem::path folder_;
    fs::FileOps ops_;
    std::optional<std::map<std::filesystem::path, Kept>> records_;
};

}  // namespace quorin
