/*
 * Opens or makes the folder a copy belongs in, beneath its scan location, and hands back an open
 * descriptor for it. A copy without a location is refused with EXDEV.
 */
#include "CleaningService/Sources/Performers/CopyFolder.h"

#include <cerrno>

namespace quorin {

Result<fs::Descriptor> openCopyFolder(const fs::FileOps& ops, const std::optional<std::filesystem::path>& location,
                                      const std::filesystem::path& copy) {
    if (!location) return fs::fileCallError(EXDEV, copy);
    return ops.openFolderBeneath(*location, copy.parent_path());
}

Result<fs::FileOps::MadeFolders> makeCopyFolder(const fs::FileOps& ops, const std::optional<std::filesystem::path>& location,
                                                const std::filesystem::path& copy, mode_t mode, std::optional<mode_t> ownFolderMode) {
    if (!location) return fs::fileCallError(EXDEV, copy);
    const auto own = copy.parent_path();
    const auto below = fs::relativePathBelow(*location, own);
    // The copy's own folder gets a mode of its own only when it lies below the location: for
    // location /a and copy /a/b/c/f, b is made with mode and c with ownFolderMode.
    if (!ownFolderMode || !below || below->empty()) return ops.createFoldersBeneath(*location, own, mode);
    auto made = ops.createFoldersBeneath(*location, own.parent_path(), mode);
    if (!made.ok()) return made.error();
    const std::string name = own.filename().native();
    const bool madeOwn = ops.calls()->mkdirat(made->folder.get(), name.c_str(), *ownFolderMode) == 0;
    // A folder that already stood there is used but not listed in made, so folderToReturnTo leaves
    // its owner and mode alone.
    if (!madeOwn && errno != EEXIST) return fs::fileCallError(errno, own);
    auto opened = ops.openChildFolder(made->folder.get(), name);
    // A link made or found in the folder's place is never followed.
    if (!opened.ok()) return opened.error();
    if (madeOwn) {
        auto facts = ops.statOpen(opened->get());
        if (!facts.ok()) return facts.error();
        made->made.push_back(facts->identity);
    }
    // Until here the descriptor was the parent's.
    made->folder = std::move(*opened);
    return made;
}

CleaningError copyFolderFailure(const Error& error) {
    const bool gone = error.domain() == "NSPOSIXErrorDomain" && error.code() == ENOENT;
    return gone ? CleaningError::sourceURLIsMissing : CleaningError::sourceURLIsInvalid;
}

}  // namespace quorin
