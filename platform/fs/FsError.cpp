/*
 * Turns a lister code, path and errno into one Error: a fixed sentence for the code, with the
 * failed call's error beneath it.
 */
#include "platform/fs/FsError.h"
#include "platform/error/EscapedText.h"

namespace quorin::fs {

namespace {

const char* descriptionOf(ListerErrorCode code) {
    switch (code) {
    case ListerErrorCode::openRootFailed: return "The folder to walk could not be opened";
    case ListerErrorCode::openFolderFailed: return "A folder could not be opened for listing";
    case ListerErrorCode::readFolderFailed: return "A folder could not be read to its end";
    case ListerErrorCode::statFailed: return "An item could not be examined";
    case ListerErrorCode::folderReplaced: return "A folder was replaced while it was being walked";
    case ListerErrorCode::pseudoFilesystemRoot: return "The folder to walk lies on a system filesystem that holds no files to scan";
    }
    // Reached only for a value outside the enumerators; without a default label, compilers can
    // warn about a code that has no sentence.
    return "Directory listing failed";
}

}  // namespace

Error listerError(ListerErrorCode code, const std::filesystem::path& path, int errnoValue) {
    Error error(kDirectoryListerErrorDomain, static_cast<std::int64_t>(code), descriptionOf(code));
    error.setInfo(Error::kFilePathKey, path);
    // With an errno of 0 no underlying error is attached. Only this error gets the escaped path;
    // kFilePathKey keeps it raw.
    if (errnoValue != 0) error.setUnderlying(posixError(errnoValue, escapePath(path)));
    return error;
}

}  // namespace quorin::fs
