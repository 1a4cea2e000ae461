/*
 * Moves, copies and removes files, links and folder trees without replacing what is already there.
 * Work is done relative to open folder descriptors, and an item is stated before it is touched and
 * compared again before its source is given up. move tries a rename and, between file systems,
 * goes through moveAcrossFileSystems: copy, flush, recheck, then remove the source. Copies are
 * built unnamed or under a partial name and get their final name last. Removal checks a whole tree
 * before it deletes. The class holds only the system call table, so its methods share no other
 * state.
 */
#include "platform/fs/FileOps.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "platform/error/EscapedText.h"

namespace quorin::fs {

namespace {

// O_NOFOLLOW covers the last path component only: a symbolic link there is refused, while links in
// the folders above are still followed.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
constexpr std::size_t kCopyChunk = 1 << 20;

const char* fileOpsDescription(FileOpsErrorCode code) {
    switch (code) {
    case FileOpsErrorCode::changedWhileWorking: return "The item changed while it was being moved or removed";
    case FileOpsErrorCode::specialFile: return "A special file (pipe, socket or device) is never moved, copied or removed";
    case FileOpsErrorCode::crossesMount: return "The folder holds another mounted volume";
    case FileOpsErrorCode::cannotMoveFolderWithoutReplacing:
        return "The volume cannot move a folder without the risk of replacing another";
    }
    return "File operation refused";
}

// An unknown kind counts as special, so an entry whose type could not be told is refused rather
// than handled as a file.
bool isSpecial(EntryKind kind) {
    return kind != EntryKind::regular && kind != EntryKind::directory && kind != EntryKind::symbolicLink;
}

// The mode bits a copy takes: the permissions, never set-id bits.
mode_t copyMode(const EntryStat& stat) { return static_cast<mode_t>(stat.mode & 0777); }

}  // namespace

Error fileOpsError(FileOpsErrorCode code, const std::filesystem::path& path) {
    Error error(kFileOpsErrorDomain, static_cast<std::int64_t>(code), fileOpsDescription(code));
    error.setInfo(Error::kFilePathKey, path);
    return error;
}

// The message gets the escaped path, while the info entry keeps the path as it is for code that
// needs the real name. errno has to be passed straight after the failed call, before another call
// changes it.
Error fileCallError(int errnoValue, const std::filesystem::path& path) {
    Error error = posixError(errnoValue, escapePath(path));
    error.setInfo(Error::kFilePathKey, path);
    return error;
}

std::string randomName(const std::string& prefix) {
    // One generator per thread, so drawing a name needs no lock.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = prefix;
    auto value = generator();
    // One 64-bit value gives 16 digits of four bits each, the lowest first: a value ending in 0x2F
    // starts the suffix with "f2".
    for (int digit = 0; digit < 16; ++digit, value >>= 4) name.push_back(kHex[value & 0xF]);
    return name;
}

Result<std::vector<std::string>> listNames(const SystemCalls& calls, int dirFd) {
    // A descriptor of its own: listing moves the descriptor's position.
    const int fd = calls.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fileCallError(errno, ".");
    std::vector<std::string> names;
    alignas(8) char buffer[16384];
    for (;;) {
        const long count = calls.getdents64(fd, buffer, sizeof buffer);
        if (count < 0) {
            // close may overwrite errno, so the reason for the failed listing is kept first.
            const int saved = errno;
            calls.close(fd);
            return fileCallError(saved, ".");
        }
        if (count == 0) break;
        for (long offset = 0; offset < count;) {
            unsigned short length = 0;
            // In the kernel's 64-bit directory record the length is the two bytes at offset 16 and
            // the zero-ended name starts at 19. The length is the step to the next record, padding
            // included; memcpy reads it without casting the character buffer.
            std::memcpy(&length, buffer + offset + 16, sizeof length);
            const char* name = buffer + offset + 19;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
            offset += length;
        }
    }
    calls.close(fd);
    return names;
}

// The change time catches a write whose modification time was set back afterwards. It also moves
// when the item gets another hard link or new permissions, so these count as changes too. The
// access time is left out, since merely reading the item for a copy can move it.
bool sameUnchangedEntry(const EntryStat& a, const EntryStat& b) {
    return a.kind == b.kind && a.identity == b.identity && a.size == b.size && a.modified == b.modified &&
           a.changed == b.changed;
}

FileOps::FileOps(std::shared_ptr<const SystemCalls> calls) : calls_(std::move(calls)) {}

Result<Descriptor> FileOps::openFolder(const std::filesystem::path& folder) const {
    const int fd = calls_->openat(AT_FDCWD, folder.c_str(), kFolderFlags);
    if (fd < 0) return fileCallError(errno, folder);
    return Descriptor(fd, calls_);
}

Result<Descriptor> FileOps::openChildFolder(int dirFd, const std::string& name) const {
    const int fd = calls_->openat(dirFd, name.c_str(), kFolderFlags);
    if (fd < 0) return fileCallError(errno, name);
    return Descriptor(fd, calls_);
}

Result<Descriptor> FileOps::openChildForReading(int dirFd, const std::string& name) const {
    // O_NONBLOCK matters if a pipe has taken the name since it was stated: a plain open would wait
    // for a writer. The pipe then opens at once and the comparison in openUnchangedSource refuses
    // it.
    const int fd = calls_->openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fileCallError(errno, name);
    return Descriptor(fd, calls_);
}

Result<EntryStat> FileOps::stat(int dirFd, const std::string& name) const {
    struct statx raw {};
    if (calls_->statx(dirFd, name.c_str(), entryStatFlags(), entryStatMask(), &raw) != 0) return fileCallError(errno, name);
    return entryStatFrom(raw);
}

Result<EntryStat> FileOps::stat(const std::filesystem::path& path) const { return stat(AT_FDCWD, path.native()); }

Result<EntryStat> FileOps::statOpen(int fd) const {
    struct statx raw {};
    // With AT_EMPTY_PATH and an empty name statx describes the open descriptor itself, whatever
    // its name now points to.
    if (calls_->statx(fd, "", entryStatFlags() | AT_EMPTY_PATH, entryStatMask(), &raw) != 0) return fileCallError(errno, "");
    return entryStatFrom(raw);
}

Result<void> FileOps::renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) const {
    if (calls_->renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int failure = errno;
    // Only these three errors mean that the no-replace flag is not supported. Others go back as
    // they are, above all EEXIST for a taken name, which setFileAside looks for, and EXDEV, which
    // sends move to copying.
    if (failure != EINVAL && failure != ENOSYS && failure != EOPNOTSUPP) return fileCallError(failure, to);
    // The file system cannot promise not to replace: a second name, then the old one goes. A folder
    // cannot take a second name, so it does not move here rather than risk replacing one.
    auto source = stat(fromDir, from);
    if (!source.ok()) return source.error();
    if (source->isDirectory()) return fileOpsError(FileOpsErrorCode::cannotMoveFolderWithoutReplacing, from);
    // linkat fails with EEXIST if the target is taken, which keeps the promise not to replace. The
    // order matters: a stop between the two steps leaves the item under both names, never under
    // none.
    if (auto linked = link(fromDir, from, toDir, to); !linked.ok()) return linked;
    return unlinkFile(fromDir, from);
}

Result<void> FileOps::exchange(int dirFd, const std::string& first, const std::string& second) const {
    // The two names swap in one step, so there is no moment at which either is missing. Both must
    // exist.
    if (calls_->renameat2(dirFd, first.c_str(), dirFd, second.c_str(), RENAME_EXCHANGE) != 0) return fileCallError(errno, second);
    return {};
}

Result<void> FileOps::link(int fromDir, const std::string& from, int toDir, const std::string& to) const {
    // Without AT_SYMLINK_FOLLOW a symbolic link gets a second name itself, not the file it points
    // to.
    if (calls_->linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return fileCallError(errno, to);
    return {};
}

Result<void> FileOps::unlinkFile(int dirFd, const std::string& name) const {
    if (calls_->unlinkat(dirFd, name.c_str(), 0) != 0) return fileCallError(errno, name);
    return {};
}

Result<void> FileOps::createFolders(const std::filesystem::path& folder, mode_t mode) const {
    std::filesystem::path built;
    for (const auto& component : folder.lexically_normal()) {
        built /= component;
        if (component == "/" || component.empty()) continue;
        // For "a/b/c" this makes "a", "a/b" and "a/b/c" in turn. EEXIST passes folders that are
        // there already, but a file of that name as well.
        if (calls_->mkdirat(AT_FDCWD, built.c_str(), mode) == 0 || errno == EEXIST) continue;
        return fileCallError(errno, built);
    }
    // Opening the result settles what EEXIST left open: it fails if the last component is a file
    // or a symbolic link.
    auto opened = openFolder(folder);
    if (!opened.ok()) return opened.error();
    return {};
}

Result<void> FileOps::syncFolder(int dirFd) const {
    if (calls_->fsync(dirFd) != 0) return fileCallError(errno, ".");
    return {};
}

Result<void> FileOps::syncFileSystem(int fd) const {
    if (calls_->syncfs(fd) != 0) return fileCallError(errno, ".");
    return {};
}

Result<void> FileOps::syncFolder(const std::filesystem::path& folder) const {
    auto opened = openFolder(folder);
    if (!opened.ok()) return opened.error();
    return syncFolder(opened->get());
}

Result<std::uint64_t> FileOps::availableBytes(int dirFd) const {
    struct statvfs facts {};
    if (calls_->fstatvfs(dirFd, &facts) != 0) return fileCallError(errno, ".");
    // f_bavail counts the blocks open to unprivileged users, without the reserve for root, in
    // units of f_frsize: 1000 blocks of 4096 are 4,096,000 bytes. The cast comes first so that the
    // product is computed in 64 bits.
    return static_cast<std::uint64_t>(facts.f_bavail) * facts.f_frsize;
}

Result<void> FileOps::checkWritableFolder(int dirFd) const {
    // Adding or removing a name in a folder takes both write and search permission.
    if (calls_->faccessat(dirFd, ".", W_OK | X_OK) != 0) return fileCallError(errno, ".");
    return {};
}

Result<void> FileOps::checkUnchanged(int dirFd, const std::string& name, const EntryStat& before,
                                     const std::filesystem::path& path) const {
    auto now = stat(dirFd, name);
    if (!now.ok()) return now.error();
    if (!sameUnchangedEntry(before, *now)) return fileOpsError(FileOpsErrorCode::changedWhileWorking, path);
    return {};
}

// Both paths need a parent folder, since a bare name leaves an empty path to open. The result is
// the item's stat at its new place.
Result<EntryStat> FileOps::move(const std::filesystem::path& from, const std::filesystem::path& to,
                                const CrossingObserver& observer) const {
    auto fromFolder = openFolder(from.parent_path());
    if (!fromFolder.ok()) return fromFolder.error();
    auto toFolder = openFolder(to.parent_path());
    if (!toFolder.ok()) return toFolder.error();
    const std::string fromName = from.filename().native();
    const std::string toName = to.filename().native();
    // Taken before the rename, because a move between file systems later compares the source with
    // this state.
    auto source = stat(fromFolder->get(), fromName);
    if (!source.ok()) return source.error();
    if (isSpecial(source->kind)) return fileOpsError(FileOpsErrorCode::specialFile, from);

    auto renamed = renameNoReplace(fromFolder->get(), fromName, toFolder->get(), toName);
    if (!renamed.ok()) {
        if (renamed.error().domain() != "NSPOSIXErrorDomain" || renamed.error().code() != EXDEV) return renamed.error();
        // Both working names are drawn here, before any copying, so the observer is told them
        // before either appears on disk.
        const CrossingMove crossing{from, to, *source, randomName(kPartialNamePrefix), randomName(kPartialNamePrefix)};
        return moveAcrossFileSystems(fromFolder->get(), toFolder->get(), crossing, observer);
    }
    // A failed flush is reported although the rename has already happened: the item is then at
    // `to`, perhaps not durably.
    if (auto synced = syncFolder(toFolder->get()); !synced.ok()) return synced.error();
    if (auto synced = syncFolder(fromFolder->get()); !synced.ok()) return synced.error();
    return stat(toFolder->get(), toName);
}

Result<EntryStat> FileOps::moveAcrossFileSystems(int fromDir, int toDir, const CrossingMove& crossing,
                                                 const CrossingObserver& observer) const {
    const std::string from = crossing.from.filename().native();
    const std::string to = crossing.to.filename().native();
    // The observer hears of each stage before it starts, and its error stops the move there: here
    // nothing has been changed yet, at the later call the complete copy stays beside the source.
    if (observer.willCopy) {
        if (auto told = observer.willCopy(crossing); !told.ok()) return told.error();
    }
    // This must run before the copy starts: it removes entries by prefix alone and would take this
    // move's own partial with them.
    sweepPartials(toDir);
    if (auto copied = copyEntryInto(fromDir, from, crossing.source, toDir, to, crossing.partialName); !copied.ok()) {
        return copied.error();
    }
    // The copy's name has to be on disk before the source is removed, or a power cut could lose
    // both.
    if (auto synced = syncFolder(toDir); !synced.ok()) return synced.error();
    // The copy is complete and durable; the source goes only while it is still what was copied.
    auto arrived = stat(toDir, to);
    if (!arrived.ok()) return arrived.error();
    if (auto unchanged = checkUnchanged(fromDir, from, crossing.source, crossing.from); !unchanged.ok()) {
        // The copy stays: whatever changed in the source, the complete copy of what was there is
        // worth more than a tidy folder.
        return unchanged.error();
    }
    if (observer.willRemoveSource) {
        if (auto told = observer.willRemoveSource(crossing, *arrived); !told.ok()) return told.error();
    }
    if (auto removed = removeCopiedSource(fromDir, crossing); !removed.ok()) return removed.error();
    if (auto synced = syncFolder(fromDir); !synced.ok()) return synced.error();
    return *arrived;
}

Result<void> FileOps::removeCopiedSource(int fromDir, const CrossingMove& crossing) const {
    const std::string from = crossing.from.filename().native();
    // A file or link goes in a single unlink, so it needs no name to be set aside under.
    if (!crossing.source.isDirectory()) return removeEntry(fromDir, from);
    // A tree's removal takes many steps: under another name, a stop among them never leaves a
    // folder in part at the path that held it whole.
    if (auto renamed = renameNoReplace(fromDir, from, fromDir, crossing.setAsideName); !renamed.ok()) {
        // A file system that cannot rename a folder without the risk of replacing: removed in place.
        const bool cannotRename = renamed.error().domain() == kFileOpsErrorDomain &&
                                  renamed.error().code() == static_cast<std::int64_t>(FileOpsErrorCode::cannotMoveFolderWithoutReplacing);
        return cannotRename ? removeEntry(fromDir, from) : renamed;
    }
    auto removed = removeEntry(fromDir, crossing.setAsideName);
    // The caller gets the removal's own error; whether the rename back worked is not reported. If
    // removeEntry refused at its check, nothing had been deleted and the whole tree returns to its
    // old name.
    if (!removed.ok()) (void)renameNoReplace(fromDir, crossing.setAsideName, fromDir, from);
    return removed;
}

Result<void> FileOps::copyInto(int fromDir, const std::string& from, const EntryStat& fromStat, int toDir,
                               const std::string& to) const {
    return copyEntryInto(fromDir, from, fromStat, toDir, to, randomName(kPartialNamePrefix));
}

// Only the top item uses the given partial name, the one an observer was told. Files and links
// inside a tree come through copyInto, which draws a fresh name for each.
Result<void> FileOps::copyEntryInto(int fromDir, const std::string& from, const EntryStat& fromStat, int toDir,
                                    const std::string& to, const std::string& partial) const {
    switch (fromStat.kind) {
    case EntryKind::regular: return copyFileInto(fromDir, from, fromStat, toDir, to, partial);
    case EntryKind::symbolicLink: return copyLinkInto(fromDir, from, toDir, to, partial);
    case EntryKind::directory: return copyTreeInto(fromDir, from, toDir, to, partial);
    default: return fileOpsError(FileOpsErrorCode::specialFile, from);
    }
}

Result<void> FileOps::copyFileContent(int fromFd, int toFd, const std::string& what) const {
    // Explicit offsets move neither descriptor's position: a fall-back to reads and writes starts
    // again from the beginning of both and writes the same bytes over what was copied.
    bool useCopyRange = true;
    off_t fromOffset = 0;
    off_t toOffset = 0;
    std::vector<char> buffer;
    for (;;) {
        long copied = -1;
        if (useCopyRange) {
            // Each call copies at most 1 MiB and moves both offsets on by what it copied, so a
            // short copy simply goes on in the next round. Zero means the end of the source, in
            // this branch as in the one with read.
            copied = calls_->copyFileRange(fromFd, &fromOffset, toFd, &toOffset, kCopyChunk);
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                useCopyRange = false;  // an older kernel or a file system without it: plain reads and writes
                continue;
            }
        } else {
            buffer.resize(kCopyChunk);
            copied = calls_->read(fromFd, buffer.data(), buffer.size());
            // write may take fewer bytes than offered; the loop offers the rest before the next
            // chunk is read, so none is skipped.
            for (long written = 0; copied > 0 && written < copied;) {
                const long n = calls_->write(toFd, buffer.data() + written, static_cast<std::size_t>(copied - written));
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return fileCallError(errno, what);
                }
                written += n;
            }
        }
        if (copied < 0) {
            if (errno == EINTR) continue;
            return fileCallError(errno, what);
        }
        if (copied == 0) break;
    }
    // Flushed here, before the callers give the file its final name, so that name never stands for
    // bytes not yet written out.
    if (calls_->fsync(toFd) != 0) return fileCallError(errno, what);
    return {};
}

Result<Descriptor> FileOps::openUnchangedSource(int fromDir, const std::string& from, const EntryStat& fromStat) const {
    auto source = openChildForReading(fromDir, from);
    if (!source.ok()) return source.error();
    // The open descriptor is compared, not the name: a file swapped in between the caller's stat
    // and the open is found here, and from then on the descriptor stays with the right file.
    auto opened = statOpen(source->get());
    if (!opened.ok()) return opened.error();
    if (!sameUnchangedEntry(*opened, fromStat)) return fileOpsError(FileOpsErrorCode::changedWhileWorking, from);
    return source;
}

Result<void> FileOps::checkCompleteCopy(int copyFd, int fromDir, const std::string& from, const EntryStat& fromStat) const {
    auto copy = statOpen(copyFd);
    if (!copy.ok()) return copy.error();
    // The size shows a source that was cut or grew during the copy: 5000 bytes expected and 4096
    // copied is refused. A rewrite of the same length is left to checkUnchanged, which sees it in
    // the times.
    if (copy->size != fromStat.size) return fileOpsError(FileOpsErrorCode::changedWhileWorking, from);
    return checkUnchanged(fromDir, from, fromStat, from);
}

Result<void> FileOps::copyFileInto(int fromDir, const std::string& from, const EntryStat& fromStat, int toDir,
                                   const std::string& to, const std::string& partial) const {
    auto source = openUnchangedSource(fromDir, from, fromStat);
    if (!source.ok()) return source.error();

    // An unnamed file first: a stop before it is linked in leaves nothing behind.
    const int unnamed = calls_->createat(toDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, copyMode(fromStat));
    if (unnamed >= 0) {
        Descriptor target(unnamed, calls_);
        if (auto copied = copyFileContent(source->get(), target.get(), to); !copied.ok()) return copied;
        if (auto complete = checkCompleteCopy(target.get(), fromDir, from, fromStat); !complete.ok()) return complete;
        // An unnamed file has no name to link from, so its /proc entry serves as one. That entry
        // is a symbolic link, hence AT_SYMLINK_FOLLOW. linkat does not replace: a taken `to` fails
        // with EEXIST.
        const std::string procPath = "/proc/self/fd/" + std::to_string(target.get());
        if (calls_->linkat(AT_FDCWD, procPath.c_str(), toDir, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
        if (errno != ENOENT) return fileCallError(errno, to);
        // No /proc to name the unnamed file by: copy again, from a fresh descriptor, under a partial name.
        source = openUnchangedSource(fromDir, from, fromStat);
        if (!source.ok()) return source.error();
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        return fileCallError(errno, to);
    }

    const int named = calls_->createat(toDir, partial.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                                       copyMode(fromStat));
    if (named < 0) return fileCallError(errno, partial);
    Descriptor target(named, calls_);
    // The steps sit in a lambda so that a failure in any of them reaches the one cleanup below.
    // After success the partial name is gone, renamed to `to`.
    auto finished = [&]() -> Result<void> {
        if (auto copied = copyFileContent(source->get(), target.get(), to); !copied.ok()) return copied;
        if (auto complete = checkCompleteCopy(target.get(), fromDir, from, fromStat); !complete.ok()) return complete;
        return renameNoReplace(toDir, partial, toDir, to);
    }();
    if (!finished.ok()) calls_->unlinkat(toDir, partial.c_str(), 0);
    return finished;
}

Result<std::string> FileOps::readLink(int dirFd, const std::string& name) const {
    std::vector<char> buffer(4096);
    for (;;) {
        const long length = calls_->readlinkat(dirFd, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return fileCallError(errno, name);
        // readlinkat cuts a long target without saying so. Only a length below the buffer's size
        // proves that it is whole; a full 4096 bytes means trying again with 8192.
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

Result<void> FileOps::copyLinkInto(int fromDir, const std::string& from, int toDir, const std::string& to,
                                   const std::string& partial) const {
    auto target = readLink(fromDir, from);
    if (!target.ok()) return target.error();
    // The target text is copied as it stands, so a relative link is resolved from its new folder.
    // A symbolic link cannot be filled step by step; the partial name is there for the no-replace
    // rename.
    if (calls_->symlinkat(target->c_str(), toDir, partial.c_str()) != 0) return fileCallError(errno, partial);
    auto renamed = renameNoReplace(toDir, partial, toDir, to);
    if (!renamed.ok()) calls_->unlinkat(toDir, partial.c_str(), 0);
    return renamed;
}

Result<void> FileOps::copyTreeInto(int fromDir, const std::string& from, int toDir, const std::string& to,
                                   const std::string& partial) const {
    auto source = openChildFolder(fromDir, from);
    if (!source.ok()) return source.error();
    auto sourceStat = statOpen(source->get());
    if (!sourceStat.ok()) return sourceStat.error();
    // A special file or another mount anywhere below stops the copy here, before anything is
    // written to the target.
    if (auto checked = checkRemovable(source->get(), sourceStat->identity.device, from); !checked.ok()) return checked;

    // The copy starts as 0700 and gets the source's permissions only once it is filled: with 0555
    // from the start, an ordinary user could not create the children.
    if (calls_->mkdirat(toDir, partial.c_str(), 0700) != 0) return fileCallError(errno, partial);
    auto finished = [&]() -> Result<void> {
        auto target = openChildFolder(toDir, partial);
        if (!target.ok()) return target.error();
        if (auto copied = copyTreeContent(source->get(), target->get(), sourceStat->identity.device); !copied.ok()) {
            return copied;
        }
        if (calls_->fchmod(target->get(), copyMode(*sourceStat)) != 0) return fileCallError(errno, partial);
        if (auto synced = syncFolder(target->get()); !synced.ok()) return synced;
        // Where the file system lacks the no-replace rename, a folder is refused at this step; the
        // partial tree is then removed and the source stays.
        return renameNoReplace(toDir, partial, toDir, to);
    }();
    if (!finished.ok()) (void)removeEntry(toDir, partial);
    return finished;
}

Result<void> FileOps::copyTreeContent(int fromFd, int toFd, std::uint64_t device) const {
    auto names = listNames(*calls_, fromFd);
    if (!names.ok()) return names.error();
    for (const auto& name : *names) {
        auto entry = stat(fromFd, name);
        if (!entry.ok()) return entry.error();
        // Checked again during the copy, since a volume may have been mounted after checkRemovable
        // went through the tree.
        if (entry->identity.device != device) return fileOpsError(FileOpsErrorCode::crossesMount, name);
        if (entry->kind == EntryKind::directory) {
            auto child = openChildFolder(fromFd, name);
            if (!child.ok()) return child.error();
            if (calls_->mkdirat(toFd, name.c_str(), 0700) != 0) return fileCallError(errno, name);
            auto childTarget = openChildFolder(toFd, name);
            if (!childTarget.ok()) return childTarget.error();
            // Children are finished before their folder gets its permissions and its flush, so the
            // tree is completed from the bottom up.
            if (auto copied = copyTreeContent(child->get(), childTarget->get(), device); !copied.ok()) return copied;
            if (calls_->fchmod(childTarget->get(), copyMode(*entry)) != 0) return fileCallError(errno, name);
            if (auto synced = syncFolder(childTarget->get()); !synced.ok()) return synced;
        } else if (auto copied = copyInto(fromFd, name, *entry, toFd, name); !copied.ok()) {
            return copied;
        }
    }
    return {};
}

// Walks the tree and changes nothing, so that a caller can refuse while it is still whole. `where`
// grows with each level and lets the error name the item as "folder/sub/item".
Result<void> FileOps::checkRemovable(int dirFd, std::uint64_t device, const std::string& where) const {
    auto names = listNames(*calls_, dirFd);
    if (!names.ok()) return names.error();
    for (const auto& name : *names) {
        auto entry = stat(dirFd, name);
        if (!entry.ok()) return entry.error();
        if (isSpecial(entry->kind)) return fileOpsError(FileOpsErrorCode::specialFile, where + "/" + name);
        // The device alone misses a bind mount from the same file system, which is why the
        // mount-root flag is asked as well.
        if (entry->identity.device != device || entry->isMountRoot) {
            return fileOpsError(FileOpsErrorCode::crossesMount, where + "/" + name);
        }
        if (!entry->isDirectory()) continue;
        auto child = openChildFolder(dirFd, name);
        if (!child.ok()) return child.error();
        if (auto checked = checkRemovable(child->get(), device, where + "/" + name); !checked.ok()) return checked;
    }
    return {};
}

Result<void> FileOps::remove(const std::filesystem::path& path) const {
    auto folder = openFolder(path.parent_path());
    if (!folder.ok()) return folder.error();
    if (auto removed = removeEntry(folder->get(), path.filename().native()); !removed.ok()) return removed;
    // The removal is durable only after this flush; an error here means that the item is already
    // gone from the folder.
    return syncFolder(folder->get());
}

Result<void> FileOps::removeEntry(int dirFd, const std::string& name) const {
    auto entry = stat(dirFd, name);
    if (!entry.ok()) return entry.error();
    if (isSpecial(entry->kind)) return fileOpsError(FileOpsErrorCode::specialFile, name);
    if (!entry->isDirectory()) return unlinkFile(dirFd, name);
    // checkRemovable looks only at what lies below the folder, so the folder itself is tested
    // here.
    if (entry->isMountRoot) return fileOpsError(FileOpsErrorCode::crossesMount, name);
    auto folder = openChildFolder(dirFd, name);
    if (!folder.ok()) return folder.error();
    auto opened = statOpen(folder->get());
    if (!opened.ok()) return opened.error();
    // Between the stat and the open another folder may have taken the name. Emptying that one
    // would delete what was never checked.
    if (opened->identity != entry->identity) return fileOpsError(FileOpsErrorCode::changedWhileWorking, name);
    // Everything below is checked before anything goes: a refusal leaves the tree whole.
    if (auto checked = checkRemovable(folder->get(), entry->identity.device, name); !checked.ok()) return checked;
    if (auto emptied = removeTreeContent(folder->get()); !emptied.ok()) return emptied;
    // The kernel removes only an empty folder: an item added after the listing makes this fail and
    // is not deleted with it.
    if (calls_->unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) return fileCallError(errno, name);
    return {};
}

// Empties the folder from the bottom up but leaves the folder itself to the caller. The first
// error ends the walk, and what was removed before it stays removed.
Result<void> FileOps::removeTreeContent(int dirFd) const {
    auto names = listNames(*calls_, dirFd);
    if (!names.ok()) return names.error();
    for (const auto& name : *names) {
        auto entry = stat(dirFd, name);
        if (!entry.ok()) return entry.error();
        // Tested again because the entry may have appeared after checkRemovable passed.
        if (isSpecial(entry->kind)) return fileOpsError(FileOpsErrorCode::specialFile, name);
        if (!entry->isDirectory()) {
            if (auto removed = unlinkFile(dirFd, name); !removed.ok()) return removed;
            continue;
        }
        // If a symbolic link has taken the folder's place, this open refuses it, so the walk does
        // not follow it out of the tree.
        auto child = openChildFolder(dirFd, name);
        if (!child.ok()) return child.error();
        if (auto emptied = removeTreeContent(child->get()); !emptied.ok()) return emptied;
        if (calls_->unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) return fileCallError(errno, name);
    }
    return {};
}

// Clears what interrupted copies left in the folder. Errors are ignored on purpose: a leftover
// that cannot go does not stop the new copy, which has a random name of its own.
void FileOps::sweepPartials(int dirFd) const {
    auto names = listNames(*calls_, dirFd);
    if (!names.ok()) return;
    for (const auto& name : *names) {
        // Searching backwards from position 0 can match only at the start, so a name with the
        // prefix further in is left alone.
        if (name.rfind(kPartialNamePrefix, 0) == 0) (void)removeEntry(dirFd, name);
    }
}

}  // namespace quorin::fs
