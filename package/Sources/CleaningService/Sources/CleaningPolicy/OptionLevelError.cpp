/*
 * Sorts an error by its domain first and then by its code, as codes have meaning only within their
 * domain; any domain or code not listed counts as a failure of the single item.
 */
#include "CleaningService/Sources/CleaningPolicy/OptionLevelError.h"

#include <cerrno>

#include "CleaningService/Sources/Model/CleaningError.h"
#include "platform/fs/Trash.h"

namespace quorin {

bool isOptionLevelError(const Error& error) {
    if (error.domain() == fs::kTrashErrorDomain) return error.code() == static_cast<std::int64_t>(fs::TrashErrorCode::noUsableTrash);
    // EXDEV means a move across file systems and EROFS a read-only one; ENOENT, a vanished file,
    // gives false.
    if (error.domain() == "NSPOSIXErrorDomain") return error.code() == EXDEV || error.code() == EROFS;
    if (error.domain() == CleaningError::kDomain) {
        return error.code() == CleaningError::destinationURLIsUnaccessible || error.code() == CleaningError::notEnoughCapacity;
    }
    return false;
}

}  // namespace quorin
