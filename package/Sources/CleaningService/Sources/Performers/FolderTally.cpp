/*
 * Walks an open folder depth first, adding into one FolderTally that the recursion shares by
 * reference, and drops the partial sum on the first error.
 */
#include "CleaningService/Sources/Performers/FolderTally.h"

namespace quorin {

namespace {

Result<void> addFolder(const fs::FileOps& ops, int folderFd, std::uint64_t device, FolderTally& tally) {
    auto names = fs::listNames(*ops.calls(), folderFd);
    if (!names.ok()) return names.error();
    for (const auto& name : *names) {
        auto entry = ops.stat(folderFd, name);
        if (!entry.ok()) return entry.error();
        // `device` is that of the starting folder at every depth; the second test also refuses a
        // mount root that reports this same device.
        if (entry->identity.device != device || entry->isMountRoot) {
            return fs::fileOpsError(fs::FileOpsErrorCode::crossesMount, name);
        }
        if (!entry->isDirectory()) {
            tally.files += 1;
            tally.bytes += static_cast<std::int64_t>(entry->size);
            continue;
        }
        auto child = ops.openChildFolder(folderFd, name);
        if (!child.ok()) return child.error();
        // `child` stays open during the call, so the walk holds one descriptor per level of
        // nesting.
        if (auto added = addFolder(ops, child->get(), device, tally); !added.ok()) return added;
    }
    return {};
}

}  // namespace

Result<FolderTally> tallyFolder(const fs::FileOps& ops, int folderFd) {
    auto folder = ops.statOpen(folderFd);
    if (!folder.ok()) return folder.error();
    FolderTally tally;
    if (auto added = addFolder(ops, folderFd, folder->identity.device, tally); !added.ok()) return added.error();
    return tally;
}

}  // namespace quorin
