#pragma once
// CleaningError: the codes a clean or a put back records for a failed item, in failure notes and in
// put-back failures, with their English texts (the log's) and their localized texts (the file
// services' string tables, the English text when there is none).
//
// As an Error: the domain "CleaningService.CleaningError", the code, the localized text. Stored
// codes outside the twelve read back as `undefined` wherever a code is decoded.
//
// File-system failures reach the cleaning service as POSIX errors. cleaningErrorForErrno() maps an
// errno onto a code by the operation that failed and the side of it whose path failed (the file
// being removed is the source; the place a file goes to is the destination);
// mappedCleaningError() does the same for an Error. Failures that say nothing about either side
// map to none and are kept as they are by the callers.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace quorin {

class CleaningError {
public:
    static constexpr const char* kDomain = "CleaningService.CleaningError";

    enum Code : std::int64_t {
        undefined = -18001,
        revertIsImpossible = -18002,
        developerModeAbused = -18003,
        sourceURLIsInvalid = -18031,
        sourceURLIsUnaccessible = -18032,
        sourceURLIsMissing = -18033,
        destinationURLIsInvalid = -18041,
        destinationURLIsUnaccessible = -18042,
        destinationURLIsNotWritable = -18043,
        notEnoughCapacity = -18044,
        unableToGetITunesAgent = -18061,
        unableToGetPhotosAgent = -18071,
    };

    constexpr CleaningError(Code code) : code_(code) {}  // NOLINT(google-explicit-constructor)

    // The case of one of the twelve codes; none for any other integer.
    static std::optional<CleaningError> fromRawValue(std::int64_t rawValue);
    // A stored code: an unknown one reads as `undefined`.
    static CleaningError fromStoredValue(std::int64_t rawValue) { return fromRawValue(rawValue).value_or(undefined); }

    Code rawValue() const { return code_; }
    const char* logDescription() const;
    std::string localizedDescription() const;
    Error toError() const;

    friend bool operator==(CleaningError a, CleaningError b) { return a.code_ == b.code_; }

private:
    Code code_;
};

// What was being done when a file-system call failed.
enum class FileOperation { read, move, remove, link, createFolder };
// Which path of the operation the failure concerns.
enum class FileSide { source, destination };

std::optional<CleaningError> cleaningErrorForErrno(int errnoValue, FileOperation operation, FileSide side);

// A CleaningError as itself; a POSIX error through the errno table; anything else none.
std::optional<CleaningError> mappedCleaningError(const Error& error, FileOperation operation, FileSide side);
// A CleaningError error as itself; anything else none (no operation to read it by).
std::optional<CleaningError> mappedCleaningError(const Error& error);

}  // namespace quorin
