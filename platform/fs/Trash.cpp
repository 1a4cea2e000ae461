/*
 * Moves items into a trash folder and finds, reads and removes the info files that record where
 * they came from. The mount table picks the volume, and from it the home trash or one at the
 * volume's top directory. For each item the info file is written and synced first, which claims
 * the name, and only then is the item renamed into "files" under that same name. Lookups run the
 * other way, from the names in "info" to the entries in "files". Folders are held open as
 * descriptors, so most steps work relative to them and not by full path.
 */
#include "platform/fs/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/fs/FileContents.h"

namespace quorin::fs {

namespace {

const char* trashDescription(TrashErrorCode code) {
    switch (code) {
    case TrashErrorCode::noUsableTrash: return "The volume of the item has no trash that can be used";
    case TrashErrorCode::notOnAVolume: return "No mounted volume holds the item";
    case TrashErrorCode::infoDoesNotMatch: return "The trash information file names another item";
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new code lacks a text.
    return "Trash error";
}

// The result is local time without a zone offset: 19 characters, which with the terminator fit the
// 32-byte buffer.
std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The value of a "Key=" line of the [Trash Info] group.
std::optional<std::string> infoValue(const std::string& text, const std::string& key) {
    bool inGroup = false;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // A group header turns matching on or off for the lines after it, so a "Path=" line under
        // another group is passed over. The first match in the group wins.
        if (!line.empty() && line.front() == '[') inGroup = line == "[Trash Info]";
        else if (inGroup && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// Gives the name to try at each attempt, with the number placed before the last extension. For
// number 2, "photo.jpg" becomes "photo 2.jpg" and "a.tar.gz" becomes "a.tar 2.gz". A dot in first
// place starts a hidden name, not an extension, so ".profile" becomes ".profile 2".
std::string trashFileName(const std::string& name, int number) {
    if (number == 1) return name;
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string base = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    return base + " " + std::to_string(number) + extension;
}

// The domain is compared as well as the code, because a trash error's code could have the same
// number as an errno value.
bool isPosix(const Error& error, int errnoValue) {
    return error.domain() == "NSPOSIXErrorDomain" && error.code() == errnoValue;
}

Error trashError(TrashErrorCode code, const std::filesystem::path& path) {
    Error error(kTrashErrorDomain, static_cast<std::int64_t>(code), trashDescription(code));
    error.setInfo(Error::kFilePathKey, path);
    return error;
}

Trash::Trash(std::filesystem::path homeTrash, FileOps ops, uid_t uid, MountsReader mounts)
    : homeTrash_(std::move(homeTrash)), ops_(std::move(ops)), uid_(uid), mounts_(std::move(mounts)) {
    // An empty reader is replaced by one that reads the live table. It runs anew for each
    // operation that needs mounts, so volumes mounted since construction are seen.
    if (!mounts_) mounts_ = [] { return MountTable::read(SystemRoots::live()); };
}

// Percent-encodes byte by byte, leaving slashes as they are so the path keeps its shape. "a b"
// becomes "a%20b", and a two-byte UTF-8 letter becomes two escapes.
std::string Trash::encodePath(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // The bytes must be unsigned: a negative char shifted right by four would index before the
    // start of kHex.
    for (const unsigned char byte : bytes) {
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            encoded.push_back(static_cast<char>(byte));
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0xF]);
        }
    }
    return encoded;
}

// Reverses encodePath and also takes lower-case hex digits. A malformed escape fails the whole
// path, because a partly decoded one would name a different item.
std::optional<std::string> Trash::decodePath(const std::string& text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text. "%41" has size 3, so at i = 0 the test 2 >= 3 lets
        // it through and it decodes to 4 * 16 + 1 = 65, "A"; "%4" is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = digit(text[i + 1]);
        const int low = digit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decoded;
}

// Opens a folder that must belong to uid_, creating it first if asked. A folder that already
// exists is no error, but its owner is checked through the open descriptor, so the folder checked
// is the one returned.
Result<Descriptor> Trash::openOrMakeOwnFolder(int dirFd, const std::string& name, bool makeIfMissing) const {
    bool made = false;
    if (makeIfMissing) {
        if (ops_.calls()->mkdirat(dirFd, name.c_str(), 0700) == 0) made = true;
        else if (errno != EEXIST) return fileCallError(errno, name);
    }
    auto folder = ops_.openChildFolder(dirFd, name);
    if (!folder.ok()) return folder.error();
    auto facts = ops_.statOpen(folder->get());
    if (!facts.ok()) return facts.error();
    if (facts->uid != uid_) return trashError(TrashErrorCode::noUsableTrash, name);
    // The umask may have taken bits from the mode given to mkdirat, so it is set again, but only
    // on a folder made here; the mode of an existing one is left alone.
    if (made && ops_.calls()->fchmod(folder->get(), 0700) != 0) return fileCallError(errno, name);
    return folder;
}

// Opens "files" and "info", each with the same owner check. Only these two descriptors go into the
// result; the one of the trash folder itself is needed just to reach them.
Result<Trash::Opened> Trash::withSubfolders(Descriptor trash, std::filesystem::path trashPath,
                                            std::optional<std::filesystem::path> topDirectory, bool make) const {
    auto files = openOrMakeOwnFolder(trash.get(), "files", make);
    if (!files.ok()) return files.error();
    auto info = openOrMakeOwnFolder(trash.get(), "info", make);
    if (!info.ok()) return info.error();
    return Opened{std::move(*files), std::move(*info), std::move(trashPath), std::move(topDirectory)};
}

// Passes no top directory, which makes infoContent record absolute paths for the home trash.
// Missing parents are created only when `make` is set, so a lookup leaves the disk as it was.
Result<Trash::Opened> Trash::openHomeTrash(bool make) const {
    if (make) {
        if (auto parent = ops_.createFolders(homeTrash_.parent_path()); !parent.ok()) return parent.error();
    }
    auto parent = ops_.openFolder(homeTrash_.parent_path());
    if (!parent.ok()) return parent.error();
    auto trash = openOrMakeOwnFolder(parent->get(), homeTrash_.filename().native(), make);
    if (!trash.ok()) return trash.error();
    return withSubfolders(std::move(*trash), homeTrash_, std::nullopt, make);
}

std::optional<Trash::Opened> Trash::openSharedTrash(const Descriptor& top, const std::filesystem::path& topDirectory,
                                                  bool make) const {
    // An administrator's ".Trash": only a real folder with the sticky bit, so no other user can
    // swap the per-user folder inside it.
    auto shared = ops_.openChildFolder(top.get(), ".Trash");
    if (!shared.ok()) return std::nullopt;
    auto facts = ops_.statOpen(shared->get());
    if (!facts.ok() || (facts->mode & S_ISVTX) == 0) return std::nullopt;
    const std::string uid = std::to_string(uid_);
    auto own = openOrMakeOwnFolder(shared->get(), uid, make);
    if (!own.ok()) return std::nullopt;
    auto opened = withSubfolders(std::move(*own), topDirectory / ".Trash" / uid, topDirectory, make);
    if (!opened.ok()) return std::nullopt;
    return std::move(*opened);
}

std::optional<Trash::Opened> Trash::openUserTrash(const Descriptor& top, const std::filesystem::path& topDirectory,
                                                  bool make) const {
    const std::string name = ".Trash-" + std::to_string(uid_);
    auto own = openOrMakeOwnFolder(top.get(), name, make);
    if (!own.ok()) return std::nullopt;
    auto opened = withSubfolders(std::move(*own), topDirectory / name, topDirectory, make);
    if (!opened.ok()) return std::nullopt;
    return std::move(*opened);
}

// The shared trash is tried before ".Trash-" plus the user id. Why either was refused is not
// passed on: when both fail, the caller gets noUsableTrash for the volume.
Result<Trash::Opened> Trash::openTopDirectoryTrash(const std::filesystem::path& topDirectory) const {
    auto top = ops_.openFolder(topDirectory);
    if (!top.ok()) return trashError(TrashErrorCode::noUsableTrash, topDirectory);
    if (auto shared = openSharedTrash(*top, topDirectory, true)) return std::move(*shared);
    if (auto user = openUserTrash(*top, topDirectory, true)) return std::move(*user);
    return trashError(TrashErrorCode::noUsableTrash, topDirectory);
}

Result<const MountEntry*> Trash::volumeOf(const MountTable& mounts, const std::filesystem::path& item) const {
    const MountEntry* mount = mounts.mountContaining(item);
    if (!mount) return trashError(TrashErrorCode::notOnAVolume, item);
    return mount;
}

std::string Trash::infoContent(const Opened& trash, const std::filesystem::path& item) const {
    std::string pathValue = item.native();
    // At a top directory the path is stored relative to it, so the record still holds when the
    // volume is mounted elsewhere. With top directory "/media/usb", the item "/media/usb/docs/a b"
    // is written as "docs/a%20b".
    if (trash.topDirectory) pathValue = item.lexically_relative(*trash.topDirectory).native();
    return "[Trash Info]\nPath=" + encodePath(pathValue) + "\nDeletionDate=" + localDeletionDate() + "\n";
}

Result<Descriptor> Trash::writeInfo(const Opened& trash, const std::string& infoName, const std::string& content) const {
    const auto& calls = *ops_.calls();
    // O_EXCL makes creating the file the claim on the name: of two processes trying the same one,
    // a single one succeeds and the other gets EEXIST, which moveInto answers with the next
    // number.
    const int fd = calls.createat(trash.info.get(), infoName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fileCallError(errno, trash.path / "info" / infoName);
    Descriptor infoFile(fd, ops_.calls());
    // A failed write takes its file away again, so the name is free and no half-written record
    // stays behind.
    if (auto written = writeAll(calls, fd, content, trash.path / "info" / infoName); !written.ok()) {
        calls.unlinkat(trash.info.get(), infoName.c_str(), 0);
        return written.error();
    }
    return infoFile;
}

// Tries numbered names until both the info file and the item fit under one. `entryName` is where
// the item stands now, while the trashed name and recorded path come from `item`; the two can
// differ.
Result<TrashedItem> Trash::moveInto(const Opened& trash, int itemDir, const std::string& entryName,
                                    const EntryStat& itemStat, const std::filesystem::path& item) const {
    const std::string content = infoContent(trash, item);
    const std::string itemName = item.filename().native();
    const auto& calls = *ops_.calls();

    for (int number = 1; number <= kMaxTrashNameAttempts; ++number) {
        const std::string name = trashFileName(itemName, number);
        const std::string infoName = name + kTrashInfoSuffix;
        auto infoFile = writeInfo(trash, infoName, content);
        if (!infoFile.ok()) {
            if (isPosix(infoFile.error(), EEXIST)) continue;
            return infoFile.error();
        }
        auto dropInfo = [&] { calls.unlinkat(trash.info.get(), infoName.c_str(), 0); };
        // The file and its directory entry both reach the disk before the move. A stop in between
        // then leaves an info file without an item, which entriesWithoutFile can find, and not an
        // item whose origin is lost.
        if (calls.fsync(infoFile->get()) != 0 || calls.fsync(trash.info.get()) != 0) {
            // Saved first, because the unlink in dropInfo may overwrite errno.
            const int failure = errno;
            dropInfo();
            return fileCallError(failure, trash.path / "info" / infoName);
        }
        infoFile->reset();

        auto moved = ops_.renameNoReplace(itemDir, entryName, trash.files.get(), name);
        if (!moved.ok()) {
            dropInfo();
            // "files" can hold a name that has no info file. The fresh info file is dropped and
            // the next number tried, so the pair always shares one name.
            if (isPosix(moved.error(), EEXIST)) continue;
            return moved.error();
        }
        // The move is done: what follows may fail without undoing it. A rename keeps the device and
        // inode, so the entry's stat from before names it.
        (void)ops_.syncFolder(trash.files.get());
        (void)ops_.syncFolder(itemDir);
        return TrashedItem{trash.path, trash.path / "files" / name, trash.path / "info" / infoName, itemStat};
    }
    // Reached when every number up to kMaxTrashNameAttempts was taken.
    return fileCallError(EEXIST, trash.path / "files" / itemName);
}

bool Trash::homeTrashHolds(const MountTable& mounts, const std::filesystem::path& topDirectory) const {
    const MountEntry* homeVolume = mounts.mountContaining(homeTrash_);
    return homeVolume && MountTable::mountPointKey(homeVolume->mountPoint) == MountTable::mountPointKey(topDirectory);
}

// Picks the trash and moves the item there. `path` is the location to record, and `standingAt`,
// when given, is the name the item has at the moment in the same folder. The original path in the
// info file is therefore `path` even when the rename starts from another name.
Result<TrashedItem> Trash::trashItem(const std::filesystem::path& path, const std::optional<std::filesystem::path>& standingAt) const {
    const std::filesystem::path item = path.lexically_normal();
    // The root and a path ending in a slash have no file name to trash; normalising "/a/b/" keeps
    // its last slash, so it is refused.
    if (!item.is_absolute() || !item.has_filename()) return trashError(TrashErrorCode::notOnAVolume, path);
    const std::filesystem::path entry = standingAt ? standingAt->lexically_normal() : item;
    // Without `standingAt`, entry equals item, which has passed the same tests, so the optional is
    // read here only when it holds a value.
    if (entry.parent_path() != item.parent_path() || !entry.has_filename()) return trashError(TrashErrorCode::notOnAVolume, *standingAt);
    auto mounts = mounts_();
    if (!mounts.ok()) return mounts.error();
    auto volume = volumeOf(*mounts, item);
    if (!volume.ok()) return volume.error();
    const std::filesystem::path topDirectory = (*volume)->mountPoint;

    auto folder = ops_.openFolder(item.parent_path());
    if (!folder.ok()) return folder.error();
    const std::string name = entry.filename().native();
    // Taken before the move, because it goes into the returned TrashedItem, and a missing item
    // fails here before any trash folder is created.
    auto present = ops_.stat(folder->get(), name);
    if (!present.ok()) return present.error();

    if (homeTrashHolds(*mounts, topDirectory)) {
        // The home trash is the item's trash; only a bind mount between them (EXDEV) sends it on.
        auto home = openHomeTrash(true);
        if (!home.ok()) return home.error();
        auto moved = moveInto(*home, folder->get(), name, *present, item);
        // Success and every failure but EXDEV end here; only a rename across mounts goes on to the
        // top directory.
        if (moved.ok() || !isPosix(moved.error(), EXDEV)) return moved;
    }
    auto topTrash = openTopDirectoryTrash(topDirectory);
    if (!topTrash.ok()) return topTrash.error();
    auto moved = moveInto(*topTrash, folder->get(), name, *present, item);
    if (!moved.ok() && isPosix(moved.error(), EXDEV)) return trashError(TrashErrorCode::noUsableTrash, item);
    return moved;
}

// Collects the trashes that may hold items from the volume of `path`, creating none. The home
// trash counts only if it lies on the same volume. An unreadable mount table or an unknown volume
// gives an empty list, not an error.
std::vector<Trash::Opened> Trash::trashesFor(const std::filesystem::path& path) const {
    std::vector<Opened> trashes;
    auto mounts = mounts_();
    if (!mounts.ok()) return trashes;
    const MountEntry* volume = mounts->mountContaining(path);
    const MountEntry* homeVolume = mounts->mountContaining(homeTrash_);
    if (homeVolume && volume && MountTable::mountPointKey(homeVolume->mountPoint) == MountTable::mountPointKey(volume->mountPoint)) {
        if (auto home = openHomeTrash(false); home.ok()) trashes.push_back(std::move(*home));
    }
    if (!volume) return trashes;
    const std::filesystem::path top = volume->mountPoint;
    auto topFd = ops_.openFolder(top);
    if (!topFd.ok()) return trashes;
    if (auto shared = openSharedTrash(*topFd, top, false)) trashes.push_back(std::move(*shared));
    if (auto user = openUserTrash(*topFd, top, false)) trashes.push_back(std::move(*user));
    return trashes;
}

Result<std::string> Trash::readInfo(int infoDir, const std::string& name) const {
    auto file = ops_.openChildForReading(infoDir, name);
    if (!file.ok()) return file.error();
    auto facts = ops_.statOpen(file->get());
    if (!facts.ok()) return facts.error();
    // An info file is a few lines; anything else in "info" is not one.
    if (facts->kind != EntryKind::regular || facts->size > 64 * 1024) return trashError(TrashErrorCode::infoDoesNotMatch, name);
    std::string text(facts->size, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const long n = ops_.calls()->read(file->get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // A file that shrank after the stat ends the loop early; the cut removes the zero bytes the
    // buffer was filled with.
    text.resize(got);
    return text;
}

std::optional<TrashEntry> Trash::entryOf(const Opened& trash, const std::string& infoName) const {
    const std::string suffix = kTrashInfoSuffix;
    // The name must be longer than the suffix, since what remains is the item's name in "files"
    // and cannot be empty.
    if (infoName.size() <= suffix.size() || infoName.compare(infoName.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    auto text = readInfo(trash.info.get(), infoName);
    if (!text.ok()) return std::nullopt;
    auto value = infoValue(*text, "Path");
    auto decoded = value ? decodePath(*value) : std::nullopt;
    if (!decoded) return std::nullopt;
    std::filesystem::path originalPath(*decoded);
    // Undoes the relative form written by infoContent, using the place where the volume is mounted
    // now.
    if (originalPath.is_relative() && trash.topDirectory) originalPath = *trash.topDirectory / originalPath;
    const std::string name = infoName.substr(0, infoName.size() - suffix.size());
    TrashEntry entry{trash.path / "files" / name, trash.path / "info" / infoName, originalPath.lexically_normal(),
                     infoValue(*text, "DeletionDate").value_or(""), std::nullopt};
    // The identity stays empty when the item cannot be examined, so an entry is still returned for
    // an info file whose item is gone.
    if (auto facts = ops_.stat(trash.files.get(), name); facts.ok()) entry.identity = facts->identity;
    return entry;
}

// Info files that cannot be read or decoded are skipped, but a folder that cannot be listed fails
// the whole call.
Result<std::vector<TrashEntry>> Trash::entriesOnVolumeOf(const std::filesystem::path& path) const {
    std::vector<TrashEntry> entries;
    for (const auto& trash : trashesFor(path.lexically_normal())) {
        auto names = listNames(*ops_.calls(), trash.info.get());
        if (!names.ok()) return names.error();
        for (const auto& infoName : *names) {
            if (auto entry = entryOf(trash, infoName)) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

// Several entries can match, because a path trashed twice is kept under two numbered names. Both
// sides are normalised, so the comparison does not depend on spelling such as "/a/./b".
Result<std::vector<TrashEntry>> Trash::entriesWithOriginalPath(const std::filesystem::path& original) const {
    const std::filesystem::path wanted = original.lexically_normal();
    auto all = entriesOnVolumeOf(wanted);
    if (!all.ok()) return all.error();
    std::vector<TrashEntry> entries;
    for (auto& entry : *all) {
        if (entry.originalPath == wanted) entries.push_back(std::move(entry));
    }
    return entries;
}

Result<std::vector<TrashEntry>> Trash::entriesWithoutFile(const std::filesystem::path& onVolumeOf) const {
    const std::string suffix = kTrashInfoSuffix;
    std::vector<TrashEntry> entries;
    for (const auto& trash : trashesFor(onVolumeOf.lexically_normal())) {
        auto names = listNames(*ops_.calls(), trash.info.get());
        if (!names.ok()) return names.error();
        for (const auto& infoName : *names) {
            // Without this test the subtraction below would wrap around for a name shorter than
            // the suffix.
            if (infoName.size() <= suffix.size()) continue;
            // Only the info files whose item is missing are read.
            auto facts = ops_.stat(trash.files.get(), infoName.substr(0, infoName.size() - suffix.size()));
            // Only ENOENT proves the item missing. After another failure it may still be there, so
            // its info file is not reported.
            if (facts.ok() || !isPosix(facts.error(), ENOENT)) continue;
            auto entry = entryOf(trash, infoName);
            if (!entry) {
                // Written only in part (a stop while it was written): no original path to give.
                const std::string name = infoName.substr(0, infoName.size() - suffix.size());
                entry = TrashEntry{trash.path / "files" / name, trash.path / "info" / infoName, {}, {}, std::nullopt};
            }
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

// Removes an info file that gives no original path. `trashedFile` is the item's place in "files",
// so two levels up is the trash folder.
Result<void> Trash::removeUnreadableInfo(const std::filesystem::path& trashedFile) const {
    const std::filesystem::path trashPath = trashedFile.parent_path().parent_path();
    const std::string infoName = trashedFile.filename().native() + kTrashInfoSuffix;
    auto infoDir = ops_.openFolder(trashPath / "info");
    if (!infoDir.ok()) return infoDir.error();
    // The item must be shown to be absent: its presence, or an error that leaves this open,
    // refuses the removal.
    if (auto facts = ops_.stat(trashPath / "files" / trashedFile.filename()); facts.ok() || !isPosix(facts.error(), ENOENT)) {
        return trashError(TrashErrorCode::infoDoesNotMatch, trashPath / "info" / infoName);
    }
    auto text = readInfo(infoDir->get(), infoName);
    if (!text.ok() && isPosix(text.error(), ENOENT)) return {};
    if (text.ok()) {
        auto value = infoValue(*text, "Path");
        // A path that decodes makes this a usable record, which is refused here; removeInfo
        // deletes those after comparing the original path.
        if (value && decodePath(*value)) return trashError(TrashErrorCode::infoDoesNotMatch, trashPath / "info" / infoName);
    }
    return ops_.unlinkFile(infoDir->get(), infoName);
}

// Deletes the record of one item, but only if it names `original`. An info file already gone
// counts as success, so the call can be repeated.
Result<void> Trash::removeInfo(const std::filesystem::path& trashedFile, const std::filesystem::path& original) const {
    const std::filesystem::path trashPath = trashedFile.parent_path().parent_path();
    const std::string infoName = trashedFile.filename().native() + kTrashInfoSuffix;
    auto infoDir = ops_.openFolder(trashPath / "info");
    if (!infoDir.ok()) return infoDir.error();
    auto text = readInfo(infoDir->get(), infoName);
    if (!text.ok()) {
        if (isPosix(text.error(), ENOENT)) return {};
        return text.error();
    }
    auto value = infoValue(*text, "Path");
    auto decoded = value ? decodePath(*value) : std::nullopt;
    if (!decoded) return trashError(TrashErrorCode::infoDoesNotMatch, trashPath / "info" / infoName);
    std::filesystem::path recorded(*decoded);
    if (recorded.is_relative()) {
        // A top-directory trash: ".Trash-$uid" or ".Trash/$uid" below the top directory.
        const bool perUser = trashPath.filename().native().rfind(".Trash-", 0) == 0;
        // Leads back to the top directory: one level up from "/media/usb/.Trash-1000", two from
        // "/media/usb/.Trash/1000", both giving "/media/usb".
        recorded = (perUser ? trashPath.parent_path() : trashPath.parent_path().parent_path()) / recorded;
    }
    if (recorded.lexically_normal() != original.lexically_normal()) {
        return trashError(TrashErrorCode::infoDoesNotMatch, trashPath / "info" / infoName);
    }
    return ops_.unlinkFile(infoDir->get(), infoName);
}

}  // namespace quorin::fs
