#include "CleaningService/Sources/Performers/ScannedItemCheck.h"

#include <cerrno>

#include "CleaningService/Sources/Performers/CopyFolder.h"
#include "FileServices/Sources/FileServicesModule.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {

namespace {

fs::EntryKind entryKindOf(VNodeType type) {
    switch (type) {
    case VNodeType::regular: return fs::EntryKind::regular;
    case VNodeType::directory: return fs::EntryKind::directory;
    case VNodeType::symbolicLink: return fs::EntryKind::symbolicLink;
    }
    return fs::EntryKind::unknown;
}

VNodeType vnodeTypeOf(fs::EntryKind kind) {
    if (kind == fs::EntryKind::directory) return VNodeType::directory;
    if (kind == fs::EntryKind::symbolicLink) return VNodeType::symbolicLink;
    return VNodeType::regular;
}

Error notTheScannedItem() { return CleaningError(CleaningError::sourceURLIsInvalid).toError(); }

// The group keeps no copy: the item is refused as a source, and says why.
Error everyCopySelected() {
    return Error(CleaningError::kDomain, CleaningError::sourceURLIsInvalid,
                 FileServicesLocalizedString("Every copy of the group was selected for removal: none would be kept"));
}

}  // namespace

bool isGone(const Error& error) {
    return error.domain() == "NSPOSIXErrorDomain" && (error.code() == ENOENT || error.code() == ENOTDIR);
}

bool showsScannedFile(const fs::EntryStat& stat, VNodeType type, const FileIdentity& scanned, bool withStatusChange) {
    if (stat.kind != entryKindOf(type)) return false;
    if (stat.identity.device != scanned.fileID.device || stat.identity.inode != scanned.fileID.inode) return false;
    if (type == VNodeType::directory) return true;  // a folder's own size and times move with its entries
    if (static_cast<std::int64_t>(stat.size) != scanned.size) return false;
    if (scanned.modificationTime && fs::nanosecondsSinceEpoch(stat.modified) != *scanned.modificationTime) return false;
    if (withStatusChange && scanned.statusChangeTime && fs::nanosecondsSinceEpoch(stat.changed) != *scanned.statusChangeTime) return false;
    return true;
}

namespace {

// The folder's files, when their bytes total what the scan recorded of it.
Result<FolderTally> tallyOfScannedFolder(const fs::FileOps& ops, int parentFd, const std::string& name, const FileIdentity& scanned) {
    auto folder = ops.openChildFolder(parentFd, name);
    if (!folder.ok()) return notTheScannedItem();
    auto opened = ops.statOpen(folder->get());
    if (!opened.ok() || opened->identity.device != scanned.fileID.device || opened->identity.inode != scanned.fileID.inode) {
        return notTheScannedItem();
    }
    auto tally = tallyFolder(ops, folder->get());
    if (!tally.ok() || tally->bytes != scanned.size) return notTheScannedItem();
    return *tally;
}

// The file opened in its folder as a reader opens it: a file swapped in after the stat is refused
// by its fstat.
bool opensAsScannedFile(const fs::FileOps& ops, int parentFd, const std::string& name, const FileIdentity& scanned) {
    auto file = ops.openChildForReading(parentFd, name);
    if (!file.ok()) return false;
    auto opened = ops.statOpen(file->get());
    return opened.ok() && showsScannedFile(*opened, VNodeType::regular, scanned, true);
}

}  // namespace

Result<ScannedEntry> checkScannedItem(const fs::FileOps& ops, const CleaningItem& item) {
    const auto& scanned = item.identity();
    if (!scanned) return notTheScannedItem();
    const VNodeType type = item.node()->vnodeType();
    const auto path = item.sourceURL().path();
    auto folder = openCopyFolder(ops, scanLocationPath(*item.node()), path);
    if (!folder.ok()) return copyFolderFailure(folder.error()).toError();
    const std::string name = path.filename().native();
    auto now = ops.stat(folder->get(), name);
    if (!now.ok()) {
        return isGone(now.error()) ? CleaningError(CleaningError::sourceURLIsMissing).toError() : notTheScannedItem();
    }
    if (!showsScannedFile(*now, type, *scanned, true)) return notTheScannedItem();
    if (type == VNodeType::regular && !opensAsScannedFile(ops, folder->get(), name, *scanned)) return notTheScannedItem();
    ScannedEntry entry{*now, std::nullopt, {}};
    if (type == VNodeType::directory) {
        auto tally = tallyOfScannedFolder(ops, folder->get(), name, *scanned);
        if (!tally.ok()) return tally.error();
        entry.tally = *tally;
    }
    entry.folder = std::move(*folder);
    return entry;
}

Result<KeptEntry> statKeptCopy(const fs::FileOps& ops, const KeptCopy& kept) {
    auto folder = openCopyFolder(ops, kept.location, kept.url.path());
    if (!folder.ok()) return folder.error();
    auto now = ops.stat(folder->get(), kept.url.path().filename().native());
    if (!now.ok()) return now.error();
    return KeptEntry{*now, std::move(*folder)};
}

namespace {

// Whether the kept copy's name is the copy's own entry: the same name in the same folder, however
// its path was spelt. A hard link elsewhere is another entry and keeps the bytes; the copy's own
// entry goes with the copy.
bool isTheCopysOwnEntry(const fs::FileOps& ops, const ScannedEntry& copy, const std::string& copyName, const KeptEntry& kept,
                        const std::string& keptName) {
    if (keptName != copyName) return false;
    auto copyFolder = ops.statOpen(copy.folder.get());
    auto keptFolder = ops.statOpen(kept.folder.get());
    // A folder that cannot be told apart is taken for the same one: it is no kept copy then.
    if (!copyFolder.ok() || !keptFolder.ok()) return true;
    return copyFolder->identity.device == keptFolder->identity.device && copyFolder->identity.inode == keptFolder->identity.inode;
}

}  // namespace

Result<void> checkKeptCopyExists(const fs::FileOps& ops, const CleaningItem& item, const ScannedEntry& copy) {
    if (item.keptCopies().empty()) return everyCopySelected();
    const std::string copyName = item.sourceURL().path().filename().native();
    for (const auto& kept : item.keptCopies()) {
        if (!kept.identity) continue;
        auto now = statKeptCopy(ops, kept);
        if (!now.ok()) continue;
        const VNodeType type = vnodeTypeOf(now->stat.kind);
        if (!showsScannedFile(now->stat, type, *kept.identity, false)) continue;
        const std::string keptName = kept.url.path().filename().native();
        if (isTheCopysOwnEntry(ops, copy, copyName, *now, keptName)) continue;
        if (type != VNodeType::directory) return {};
        // A folder is a kept copy only while it still holds what the scan saw in it.
        auto tally = tallyOfScannedFolder(ops, now->folder.get(), keptName, *kept.identity);
        if (tally.ok() && (!copy.tally || tally->files == copy.tally->files)) return {};
    }
    return notTheScannedItem();
}

}  // namespace quorin
