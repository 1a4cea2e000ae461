#include "CleaningService/Sources/Performers/CopyFolder.h"

#include <cerrno>

namespace quorin {

Result<fs::Descriptor> openCopyFolder(const fs::FileOps& ops, const std::optional<std::filesystem::path>& location,
                                      const std::filesystem::path& copy) {
    if (!location) return fs::fileCallError(EXDEV, copy);
    return ops.openFolderBeneath(*location, copy.parent_path());
}

Result<fs::FileOps::MadeFolders> makeCopyFolder(const fs::FileOps& ops, const std::optional<std::filesystem::path>& location,
                                                const std::filesystem::path& copy, mode_t mode) {
    if (!location) return fs::fileCallError(EXDEV, copy);
    return ops.createFoldersBeneath(*location, copy.parent_path(), mode);
}

CleaningError copyFolderFailure(const Error& error) {
    const bool gone = error.domain() == "NSPOSIXErrorDomain" && error.code() == ENOENT;
    return gone ? CleaningError::sourceURLIsMissing : CleaningError::sourceURLIsInvalid;
}

}  // namespace quorin
