/*
 * Turns a set of file-system event flags into readable text by testing it against a fixed table of
 * named flags.
 */
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemChange.h"

#include <array>
#include <utility>

namespace quorin {

std::string FileSystemChange::description() const {
    // No system version leaves "cloned" out: every one this runs on names it.
    static constexpr std::array<std::pair<FileSystemChange, const char*>, 18> kNames{{
        {isDirectory, "isDir"},
        {isFile, "isFile"},
        {isHardlink, "isHardlink"},
        {isLastHardlink, "isLastHardlink"},
        {isSymlink, "isSymlink"},
        {created, "created"},
        {modified, "modified"},
        {removed, "removed"},
        {renamed, "renamed"},
        {changeOwner, "changeOwner"},
        {finderInfoModified, "finderInfoModified"},
        {inodeMetaModified, "inodeMetaModified"},
        {xattrsModified, "xattrsModified"},
        {mounted, "mounted"},
        {unmounted, "unmounted"},
        {rootChanged, "rootChanged"},
        {scanSubDirs, "scanSubDirs"},
        {cloned, "cloned"},
    }};
    std::string text;
    // The table's order, not the size of the bits, decides the order of the names: raw value
    // 0x10100 gives "isFile, created".
    for (const auto& [member, name] : kNames) {
        // Each entry is a single bit, so this holds exactly when that flag is set.
        if (!contains(member)) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

}  // namespace quorin
