#include "CleaningService/Sources/Model/CleaningError.h"

#include <cerrno>
#include <optional>

#include "FileServices/Sources/FileServicesModule.h"

namespace quorin {

namespace {

constexpr CleaningError::Code kAllCodes[] = {
    CleaningError::undefined,
    CleaningError::revertIsImpossible,
    CleaningError::developerModeAbused,
    CleaningError::sourceURLIsInvalid,
    CleaningError::sourceURLIsUnaccessible,
    CleaningError::sourceURLIsMissing,
    CleaningError::destinationURLIsInvalid,
    CleaningError::destinationURLIsUnaccessible,
    CleaningError::destinationURLIsNotWritable,
    CleaningError::notEnoughCapacity,
    CleaningError::unableToGetITunesAgent,
    CleaningError::unableToGetPhotosAgent,
};

// One row of the errno table; an absent operation or side matches any. The first matching row wins,
// so narrower rows come before wider ones. Each row names what the same failure meant to the
// platform file manager (read errors: no permission, locked, invalid name, too large, no such file;
// write errors: no permission, read-only volume, invalid name, file exists, out of space).
struct ErrnoRow {
    int errnoValue;
    std::optional<FileOperation> operation;
    std::optional<FileSide> side;
    std::optional<CleaningError::Code> code;  // none: the failure is no cleaning error
};

constexpr std::nullopt_t kAny = std::nullopt;
using Op = FileOperation;
using Side = FileSide;
using E = CleaningError;

const ErrnoRow kErrnoTable[] = {
    // A folder left non-empty is not removed: the caller keeps it, nothing failed.
    {ENOTEMPTY, Op::remove, kAny, std::nullopt},
    // A folder that is there already is what creating it asked for.
    {EEXIST, Op::createFolder, kAny, std::nullopt},
    {ENOENT, kAny, Side::source, E::sourceURLIsMissing},
    {ENOENT, kAny, Side::destination, E::destinationURLIsInvalid},
    {ENOTDIR, kAny, Side::source, E::sourceURLIsMissing},
    {ENOTDIR, kAny, Side::destination, E::destinationURLIsInvalid},
    {EACCES, kAny, Side::source, E::sourceURLIsUnaccessible},
    {EACCES, kAny, Side::destination, E::destinationURLIsUnaccessible},
    {EPERM, kAny, Side::source, E::sourceURLIsUnaccessible},
    {EPERM, kAny, Side::destination, E::destinationURLIsUnaccessible},
    // Removing from or writing to a read-only volume is a write on either side.
    {EROFS, kAny, kAny, E::destinationURLIsUnaccessible},
    {ENOSPC, kAny, kAny, E::notEnoughCapacity},
    {EDQUOT, kAny, kAny, E::notEnoughCapacity},
    {EEXIST, kAny, kAny, E::destinationURLIsInvalid},
    {ENOTEMPTY, kAny, kAny, E::destinationURLIsInvalid},
    {ENAMETOOLONG, kAny, Side::source, E::sourceURLIsInvalid},
    {ENAMETOOLONG, kAny, Side::destination, E::destinationURLIsInvalid},
    {ELOOP, kAny, Side::source, E::sourceURLIsInvalid},
    {ELOOP, kAny, Side::destination, E::destinationURLIsInvalid},
    // A move or a link cannot cross volumes: the destination cannot take the file.
    {EXDEV, kAny, kAny, E::destinationURLIsUnaccessible},
    {EMLINK, kAny, kAny, E::destinationURLIsUnaccessible},
    {EFBIG, kAny, Side::source, E::sourceURLIsInvalid},
    {EFBIG, kAny, Side::destination, E::destinationURLIsUnaccessible},
    {EIO, kAny, Side::source, E::sourceURLIsUnaccessible},
    {EIO, kAny, Side::destination, E::destinationURLIsUnaccessible},
    {EBUSY, kAny, Side::source, E::sourceURLIsUnaccessible},
    {EBUSY, kAny, Side::destination, E::destinationURLIsUnaccessible},
    {ETXTBSY, kAny, Side::source, E::sourceURLIsUnaccessible},
    {ETXTBSY, kAny, Side::destination, E::destinationURLIsUnaccessible},
};

}  // namespace

std::optional<CleaningError> CleaningError::fromRawValue(std::int64_t rawValue) {
    for (auto code : kAllCodes) {
        if (code == rawValue) return CleaningError(code);
    }
    return std::nullopt;
}

const char* CleaningError::logDescription() const {
    switch (code_) {
        case undefined: return "Undefined Error";
        case revertIsImpossible: return "Revert is impossible";
        case developerModeAbused: return "Developer mode abused";
        case sourceURLIsInvalid: return "Source url is invalid";
        case sourceURLIsUnaccessible: return "Source url is unaccessible";
        case sourceURLIsMissing: return "Source url is missing";
        case destinationURLIsInvalid: return "Destination url is invalid";
        case destinationURLIsUnaccessible: return "Destination url is unaccessible";
        case destinationURLIsNotWritable: return "Destination url is not writable";
        case notEnoughCapacity: return "Destination volume does not have enough available capacity";
        case unableToGetITunesAgent: return "Unable to get iTunes agent";
        case unableToGetPhotosAgent: return "Unable to get Photos agent";
    }
    return "Undefined Error";
}

std::string CleaningError::localizedDescription() const {
    return FileServicesLocalizedString(logDescription());
}

Error CleaningError::toError() const {
    return Error(kDomain, code_, localizedDescription());
}

std::optional<CleaningError> cleaningErrorForErrno(int errnoValue, FileOperation operation, FileSide side) {
    for (const auto& row : kErrnoTable) {
        if (row.errnoValue != errnoValue) continue;
        if (row.operation && *row.operation != operation) continue;
        if (row.side && *row.side != side) continue;
        if (!row.code) return std::nullopt;
        return CleaningError(*row.code);
    }
    return std::nullopt;
}

std::optional<CleaningError> mappedCleaningError(const Error& error) {
    if (error.domain() != CleaningError::kDomain) return std::nullopt;
    return CleaningError::fromRawValue(error.code());
}

std::optional<CleaningError> mappedCleaningError(const Error& error, FileOperation operation, FileSide side) {
    if (auto own = mappedCleaningError(error)) return own;
    if (error.domain() != "NSPOSIXErrorDomain") return std::nullopt;
    return cleaningErrorForErrno(static_cast<int>(error.code()), operation, side);
}

}  // namespace quorin
