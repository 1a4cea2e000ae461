/*
 * Keeps one small text file for each move between file systems, so that a later run can tell a
 * finished move from one stopped halfway. The observer hands the mover two callbacks: recordStart
 * writes and syncs a record before anything is copied, and recordArrival appends the identity of
 * the new copy. Files are read once, by load, into records_, keyed by normalized source path, and
 * lookups use that map. Then finishedCopy, dropSetAside and discardUnfinished compare a record
 * with the disk to settle the move, and the forget methods drop records no longer needed.
 */
#include "CleaningService/Sources/Performers/CrossingMoveJournal.h"

#include <fcntl.h>

#include <cerrno>
#include <sstream>
#include <vector>

#include "CleaningService/Sources/Performers/EntryContentComparison.h"
#include "platform/fs/Trash.h"

namespace quorin {

namespace {

constexpr const char* kRecordPrefix = "move-";
// A record is a few lines; anything longer in the folder is not one.
constexpr std::size_t kLongestRecord = 64 * 1024;

// Device first, then inode, parted by a space: parsedIdentity reads them back in that order.
std::string identityText(const fs::FileIdentity& identity) {
    return std::to_string(identity.device) + " " + std::to_string(identity.inode);
}

std::string stampText(const fs::EntryStat& stat) {
    return std::to_string(stat.size) + " " + std::to_string(stat.modified.seconds) + " " + std::to_string(stat.modified.nanoseconds);
}

// Reads size, seconds and nanoseconds, the order stampText writes them in, and leaves the stream
// behind them so that the caller can read what follows on the line.
std::optional<CrossingStamp> parsedStamp(std::istringstream& in) {
    CrossingStamp stamp;
    if (!(in >> stamp.size >> stamp.modified.seconds >> stamp.modified.nanoseconds)) return std::nullopt;
    return stamp;
}

// What stands now is the recorded entry: its device and inode, and for a file its stamp.
bool isRecordedEntry(const fs::EntryStat& now, const fs::FileIdentity& identity, const CrossingStamp& stamp, bool folder) {
    // A folder is matched by identity alone, as its size and time change whenever an entry is
    // added or removed. For a file the stamp also rules out one edited since, or a new file that
    // got the same inode.
    if (now.identity != identity || now.isDirectory() != folder) return false;
    return folder || (now.size == stamp.size && now.modified == stamp.modified);
}

std::string startText(const fs::CrossingMove& move) {
    std::string text;
    // Paths and names are encoded because the reader takes one line per key and one word per
    // value: a plain "a b" would come back as "a", and a line break would split the entry.
    text += "source " + fs::Trash::encodePath(move.from.native()) + "\n";
    text += "destination " + fs::Trash::encodePath(move.to.native()) + "\n";
    text += "partial " + fs::Trash::encodePath(move.partialName) + "\n";
    text += "aside " + fs::Trash::encodePath(move.setAsideName) + "\n";
    text += "identity " + identityText(move.source.identity) + " " + stampText(move.source) + "\n";
    text += std::string("folder ") + (move.source.isDirectory() ? "1" : "0") + "\n";
    // The last line of a record written whole.
    text += "end\n";
    return text;
}

std::optional<fs::FileIdentity> parsedIdentity(std::istringstream& in) {
    fs::FileIdentity identity;
    if (!(in >> identity.device >> identity.inode)) return std::nullopt;
    return identity;
}

// None for a record not written whole (a stop while it was written: nothing was copied then).
std::optional<CrossingRecord> parsedRecord(const std::string& text) {
    // Reads line by line and skips keys it does not know. A damaged path or identity rejects the
    // whole record, while a damaged arrival line is merely ignored, leaving a move that has
    // started but not arrived.
    CrossingRecord record;
    bool whole = false, hasIdentity = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key, value;
        in >> key;
        auto decoded = [&]() -> std::optional<std::string> { return (in >> value) ? fs::Trash::decodePath(value) : std::nullopt; };
        if (key == "end") {
            // Reading goes on past this line, because recordArrival appends its own line after it.
            whole = true;
        } else if (key == "source" || key == "destination" || key == "partial" || key == "aside") {
            auto text = decoded();
            if (!text) return std::nullopt;
            if (key == "source") record.source = *text;
            if (key == "destination") record.destination = *text;
            if (key == "partial") record.partialName = *text;
            if (key == "aside") record.setAsideName = *text;
        } else if (key == "identity") {
            auto identity = parsedIdentity(in);
            auto stamp = parsedStamp(in);
            if (!identity || !stamp) return std::nullopt;
            record.sourceIdentity = *identity;
            record.sourceStamp = *stamp;
            hasIdentity = true;
        } else if (key == "folder") {
            record.sourceIsFolder = (in >> value) && value == "1";
        } else if (key == "arrived") {
            // Taken only when its line was written whole.
            auto identity = parsedIdentity(in);
            auto stamp = parsedStamp(in);
            // The closing word proves that the numbers are complete. A line cut after "12" when
            // "123" was meant would still parse, and would give the copy a wrong time; without
            // "end" it is not taken.
            if (identity && stamp && (in >> value) && value == "end") {
                record.arrived = identity;
                record.arrivedStamp = *stamp;
            }
        }
    }
    const bool named = !record.source.empty() && !record.destination.empty() && !record.partialName.empty() &&
                       !record.setAsideName.empty();
    // Relative paths are refused too, since they would lead elsewhere depending on the working
    // folder of the process that reads them.
    if (!whole || !hasIdentity || !named || !record.source.is_absolute() || !record.destination.is_absolute()) return std::nullopt;
    return record;
}

// A write may take just part of the text, so the loop goes on from the bytes already written. An
// interrupted call is repeated, and one that writes nothing is reported as EIO, as the loop might
// otherwise never end.
Result<void> writeAll(const fs::SystemCalls& calls, int fd, const std::string& text, const std::string& name) {
    for (std::size_t written = 0; written < text.size();) {
        const long n = calls.write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fs::fileCallError(n < 0 ? errno : EIO, name);
        written += static_cast<std::size_t>(n);
    }
    return {};
}

Result<std::string> readRecordFile(const fs::FileOps& ops, int folder, const std::string& name) {
    auto file = ops.openChildForReading(folder, name);
    if (!file.ok()) return file.error();
    auto facts = ops.statOpen(file->get());
    if (!facts.ok()) return facts.error();
    // Empty text is not an error: parsedRecord refuses it, and load treats the entry as a record
    // not written whole. A file that cannot be opened or read returns an error instead, and load
    // leaves it where it is.
    if (facts->kind != fs::EntryKind::regular || facts->size > kLongestRecord) return std::string();
    std::string text(facts->size, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const long n = ops.calls()->read(file->get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fs::fileCallError(errno, name);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // The file may have become shorter after its size was taken; the unread rest is cut off so
    // that no zero bytes reach the parser.
    text.resize(got);
    return text;
}

bool isJournalPathGone(const Error& error) { return error.domain() == "NSPOSIXErrorDomain" && (error.code() == ENOENT || error.code() == ENOTDIR); }

}  // namespace

CrossingMoveJournal::CrossingMoveJournal(std::filesystem::path folder, fs::FileOps ops) : folder_(std::move(folder)), ops_(std::move(ops)) {}

// For a store "/data/items.db" this gives "/data/items.db.moves/clean". Put backs use "back" in
// the same parent, so the records of the two directions never mix.
std::filesystem::path CrossingMoveJournal::folderBeside(const std::filesystem::path& storeFile) {
    return std::filesystem::path(storeFile.native() + ".moves") / "clean";
}

std::filesystem::path CrossingMoveJournal::putBackFolderBeside(const std::filesystem::path& storeFile) {
    return std::filesystem::path(storeFile.native() + ".moves") / "back";
}

// Both callbacks keep a pointer to this journal, which must outlive the observer.
fs::CrossingObserver CrossingMoveJournal::observer() {
    return fs::CrossingObserver{
        [this](const fs::CrossingMove& move) { return recordStart(move); },
        [this](const fs::CrossingMove& move, const fs::EntryStat& arrived) { return recordArrival(move, arrived); },
    };
}

// With create false a missing folder is returned as the error it is. With create true just a
// missing folder is made; any other failure, such as a denied permission, is passed on.
Result<fs::Descriptor> CrossingMoveJournal::openFolder(bool create) {
    auto opened = ops_.openFolder(folder_);
    if (opened.ok() || !create || !isJournalPathGone(opened.error())) return opened;
    if (auto made = ops_.createFolders(folder_); !made.ok()) return made.error();
    // The new folders are made durable in their parents before a record counts on them.
    if (auto synced = ops_.syncFolder(folder_.parent_path()); !synced.ok()) return synced.error();
    // Two levels can be new. With "/data/items.db.moves/clean", the sync before this one keeps the
    // name "clean", and this one keeps "items.db.moves" in "/data".
    if (auto synced = ops_.syncFolder(folder_.parent_path().parent_path()); !synced.ok()) return synced.error();
    return ops_.openFolder(folder_);
}

void CrossingMoveJournal::load() {
    if (records_) return;
    // Set before anything is read, so a folder that is missing or cannot be listed counts as
    // holding no records and is not tried again by this object.
    records_.emplace();
    auto folder = openFolder(false);
    if (!folder.ok()) return;
    auto names = fs::listNames(*ops_.calls(), folder->get());
    if (!names.ok()) return;
    for (const auto& name : *names) {
        if (name.rfind(kRecordPrefix, 0) != 0) continue;
        auto text = readRecordFile(ops_, folder->get(), name);
        if (!text.ok()) continue;
        auto record = parsedRecord(*text);
        if (!record) {
            // Written in part before the move's first step: nothing was copied.
            (void)ops_.unlinkFile(folder->get(), name);
            continue;
        }
        // Taken before the next line moves the record away. The normalized form lets differently
        // written forms of one path, such as "/a/./b" and "/a/b", find the same record.
        const auto source = record->source.lexically_normal();
        auto [kept, added] = records_->try_emplace(source, Kept{name, std::move(*record)});
        if (!added) (void)ops_.unlinkFile(folder->get(), name);  // two records of one source never come from one run
    }
}

// Writes the record under a new random name and leaves an older record of the same source alone
// until the new one is on disk, so a failure here loses nothing already known.
Result<void> CrossingMoveJournal::recordStart(const fs::CrossingMove& move) {
    load();
    auto folder = openFolder(true);
    if (!folder.ok()) return folder.error();
    const std::string name = fs::randomName(kRecordPrefix);
    const auto& calls = *ops_.calls();
    // O_EXCL and O_NOFOLLOW make sure that a new file is written, not an existing one or the
    // target of a link. The mode keeps the recorded paths readable by the owner alone.
    const int fd = calls.createat(folder->get(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fs::fileCallError(errno, folder_ / name);
    fs::Descriptor file(fd, ops_.calls());
    auto written = writeAll(calls, fd, startText(move), name);
    if (written.ok() && calls.fsync(fd) != 0) written = fs::fileCallError(errno, folder_ / name);
    // The file's own sync keeps its bytes and the folder's sync keeps its name; after a power
    // loss, either one without the other could leave no usable record.
    if (written.ok()) written = ops_.syncFolder(folder->get());
    if (!written.ok()) {
        (void)ops_.unlinkFile(folder->get(), name);
        return written;
    }
    // A move tried again under another name replaces the record of the try before.
    forget(move.from);
    // The map repeats what the file says, with no arrival yet, so this run can look the move up
    // without reading the folder again.
    records_->insert_or_assign(move.from.lexically_normal(), Kept{name, CrossingRecord{move.from, move.to, move.partialName, move.setAsideName, move.source.identity,
                                                                    CrossingStamp{move.source.size, move.source.modified},
                                                                    move.source.isDirectory(), std::nullopt, {}}});
    return {};
}

// Needs the record made by recordStart for the same source and fails with ENOENT without it, since
// an arrival line alone could not be parsed.
Result<void> CrossingMoveJournal::recordArrival(const fs::CrossingMove& move, const fs::EntryStat& arrived) {
    load();
    const auto found = records_->find(move.from.lexically_normal());
    if (found == records_->end()) return fs::fileCallError(ENOENT, move.from);
    auto folder = openFolder(false);
    if (!folder.ok()) return folder.error();
    const auto& calls = *ops_.calls();
    const auto& name = found->second.fileName;
    // Opened without O_CREAT, so a record removed meanwhile fails instead of coming back with
    // nothing but an arrival line. Appending leaves the start lines untouched if the write is cut
    // short.
    const int fd = calls.createat(folder->get(), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return fs::fileCallError(errno, folder_ / name);
    fs::Descriptor file(fd, ops_.calls());
    if (auto written = writeAll(calls, fd, "arrived " + identityText(arrived.identity) + " " + stampText(arrived) + " end\n", name); !written.ok()) return written;
    if (calls.fsync(fd) != 0) return fs::fileCallError(errno, folder_ / name);
    // The map learns of the arrival after the sync, so it does not claim one that the file may
    // lack. The folder needs no sync here, because no name changed.
    found->second.record.arrived = arrived.identity;
    found->second.record.arrivedStamp = CrossingStamp{arrived.size, arrived.modified};
    return {};
}

// The path is tried first. The search by identity costs a stat or more for each match, and serves
// callers whose copy is recorded under another path. The record is returned as a copy, so it stays
// usable after forget.
std::optional<CrossingRecord> CrossingMoveJournal::recordFor(const std::filesystem::path& source,
                                                            const std::optional<fs::FileIdentity>& identity) {
    load();
    // Asked for every copy a clean handles, and most cleans keep no record at all.
    if (records_->empty()) return std::nullopt;
    if (const auto found = records_->find(source.lexically_normal()); found != records_->end()) return found->second.record;
    if (!identity) return std::nullopt;
    // Inodes are reused: of the records of that device and inode, the one whose move is still
    // under way (its source whole) or finished.
    for (const auto& [path, kept] : *records_) {
        if (kept.record.sourceIdentity == *identity && (holdsSource(kept.record) || finishedCopy(kept.record))) return kept.record;
    }
    return std::nullopt;
}

// A source that cannot be read counts as not held. Callers rely on the cautious side of this:
// discardUnfinished then removes nothing.
bool CrossingMoveJournal::holdsSource(const CrossingRecord& record) const {
    auto now = ops_.stat(record.source);
    return now.ok() && isRecordedEntry(*now, record.sourceIdentity, record.sourceStamp, record.sourceIsFolder);
}

// A move is finished when its arrival is recorded, the source is no longer whole at its path, and
// the destination still holds the arrived entry. While the source stands, the move counts as
// unfinished even with a complete copy at the destination.
std::optional<fs::EntryStat> CrossingMoveJournal::finishedCopy(const CrossingRecord& record) const {
    if (!record.arrived || holdsSource(record)) return std::nullopt;
    auto there = ops_.stat(record.destination);
    if (!there.ok() || !isRecordedEntry(*there, *record.arrived, record.arrivedStamp, record.sourceIsFolder)) return std::nullopt;
    return *there;
}

// Removes the source folder that a finished move left under its set-aside name. A file has nothing
// to drop, and a missing parent folder means there is nothing left to remove.
Result<void> CrossingMoveJournal::dropSetAside(const CrossingRecord& record) const {
    if (!record.sourceIsFolder) return {};
    auto folder = ops_.openFolder(record.source.parent_path());
    if (!folder.ok()) return isJournalPathGone(folder.error()) ? Result<void>() : Result<void>(folder.error());
    auto aside = ops_.stat(folder->get(), record.setAsideName);
    // Renaming keeps device and inode, so the folder set aside must still have the source's
    // identity. Anything else under that name belongs to someone else and stays.
    if (!aside.ok() || !aside->isDirectory() || aside->identity != record.sourceIdentity) return {};
    if (auto removed = ops_.removeEntry(folder->get(), record.setAsideName); !removed.ok()) return removed;
    return ops_.syncFolder(folder->get());
}

// With a recorded arrival the identity settles it, and the contents need not be read. This decides
// whether discardUnfinished may remove the entry at the destination.
Result<bool> CrossingMoveJournal::isOurs(const CrossingRecord& record, const fs::EntryStat& atDestination) const {
    if (record.arrived) return isRecordedEntry(atDestination, *record.arrived, record.arrivedStamp, record.sourceIsFolder);
    // Linked in before its identity was recorded: ours when it is the source's content, so that
    // removing it loses nothing the source does not hold.
    return sameEntryContent(ops_, record.source, record.destination);
}

Result<void> CrossingMoveJournal::discardUnfinished(const CrossingRecord& record) {
    // Without a whole source the destination may hold the last good copy, so nothing is touched
    // and the record stays as well. This returns success, so callers cannot tell from the result
    // that anything was removed.
    if (!holdsSource(record)) return {};
    auto folder = ops_.openFolder(record.destination.parent_path());
    if (folder.ok()) {
        if (auto partial = ops_.stat(folder->get(), record.partialName); partial.ok()) {
            if (auto removed = ops_.removeEntry(folder->get(), record.partialName); !removed.ok()) return removed;
        }
        // Another entry may have taken the destination's name since the stop; it is removed only
        // when isOurs confirms it, and otherwise the move is cleared around it.
        const std::string name = record.destination.filename().native();
        if (auto there = ops_.stat(folder->get(), name); there.ok()) {
            auto ours = isOurs(record, *there);
            if (!ours.ok()) return ours.error();
            if (*ours) {
                if (auto removed = ops_.removeEntry(folder->get(), name); !removed.ok()) return removed;
            }
        }
        // The removals are made durable before the record goes. In the other order, a crash could
        // bring the leftovers back with no record to find them by.
        if (auto synced = ops_.syncFolder(folder->get()); !synced.ok()) return synced;
    } else if (!isJournalPathGone(folder.error())) {
        // When the destination folder is gone there is nothing to clear and the record can go. Any
        // other failure keeps the record, so that a later run can try again.
        return folder.error();
    }
    forget(record.source);
    return {};
}

// Does nothing until the records were loaded. The entry leaves the map even if its file cannot be
// removed, so this run no longer sees it, though a later one may.
void CrossingMoveJournal::forget(const std::filesystem::path& source) {
    if (!records_ || records_->empty()) return;
    const auto found = records_->find(source.lexically_normal());
    if (found == records_->end()) return;
    // Not synced: a record that comes back after a crash is found settled and dropped again.
    if (auto folder = ops_.openFolder(folder_); folder.ok()) (void)ops_.unlinkFile(folder->get(), found->second.fileName);
    records_->erase(found);
}

void CrossingMoveJournal::forgetRecordsOf(const std::filesystem::path& source, const fs::FileIdentity& identity) {
    load();
    // Gathered first and dropped afterwards, because forget erases from the map being walked.
    std::vector<std::filesystem::path> settled;
    for (const auto& [path, kept] : *records_) {
        if (path == source.lexically_normal() || kept.record.sourceIdentity == identity) settled.push_back(path);
    }
    for (const auto& path : settled) forget(path);
}

// A record stays when either its source path or its source identity is named. The paths passed in
// must be normalized, as the map's keys are.
void CrossingMoveJournal::keepOnlyRecordsOf(const std::set<std::filesystem::path>& sources,
                                           const std::set<std::pair<std::uint64_t, std::uint64_t>>& identities) {
    load();
    std::vector<CrossingRecord> stale;
    for (const auto& [source, kept] : *records_) {
        const auto& identity = kept.record.sourceIdentity;
        if (!sources.contains(source) && !identities.contains({identity.device, identity.inode})) stale.push_back(kept.record);
    }
    for (const auto& record : stale) {
        // A move that never finished leaves nothing of it behind; a finished one's copy stays.
        (void)discardUnfinished(record);
        // Needed for finished moves, which discardUnfinished leaves with their record. For one it
        // has already forgotten this does nothing, and a failed clearing is forgotten as well.
        forget(record.source);
    }
}

bool CrossingMoveJournal::hasRecords() {
    load();
    return !records_->empty();
}

// Drops the records whose copy is confirmed at one of these normalized destinations. Unfinished
// moves to the same places keep theirs, which are still needed to clear what they left.
void CrossingMoveJournal::forgetFinishedMovesTo(const std::set<std::filesystem::path>& destinations) {
    load();
    std::vector<std::filesystem::path> settled;
    for (const auto& [source, kept] : *records_) {
        if (destinations.contains(kept.record.destination.lexically_normal()) && finishedCopy(kept.record)) settled.push_back(source);
    }
    for (const auto& source : settled) forget(source);
}

// Tries the journal's own folder first, then the parent it shares with the other direction; the
// parent stays while the other folder is in it.
void CrossingMoveJournal::removeFolderIfEmpty() {
    if (records_ && !records_->empty()) return;
    // Fails, leaving the folder, while any file is in it.
    (void)ops_.calls()->unlinkat(AT_FDCWD, folder_.c_str(), AT_REMOVEDIR);
    (void)ops_.calls()->unlinkat(AT_FDCWD, folder_.parent_path().c_str(), AT_REMOVEDIR);
}

}  // namespace quorin
