/*
 * Translates between numeric status codes, the error cases of this module and the error chains of
 * the audio layer. One table serves the status lookup in both directions, so the two directions
 * cannot drift apart. An audio-layer error is sorted by its domain and code, and an unreadable
 * file is followed further down its chain of causes, to the system's errno when opening failed.
 * makeError() goes the other way and wraps a case, its log text and an optional cause into an
 * Error. Nothing here holds changing state, so the functions may be called in any order.
 */
#include "FileModel/Sources/ItemInfo/AudioFileError.h"

#include <array>
#include <cerrno>
#include <string_view>

#include "platform/audio/AudioError.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {
namespace {

constexpr std::int32_t fourCharCode(std::string_view code) {
    // Going through unsigned char keeps a character above 0x7F from being sign-extended over its
    // neighbours, and shifting as an unsigned 32-bit value keeps the top byte out of signed
    // overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

// One row of the table: a status and the case it stands for.
struct StatusMapping {
    std::int32_t status;
    AudioFileError error;
};

// Each status and each case appears once, so osstatus() undoes audioFileErrorFromOSStatus() for
// every listed status; with a duplicate, the first row would win. The size must equal the number
// of rows, since a row too few would leave a zero-filled entry that matches status 0. The ASCII
// codes come out positive, so they cannot collide with the negative numbers at the top.
constexpr std::array<StatusMapping, 16> kMapping = {{
    {-43, AudioFileError::fileNotFound},
    {-40, AudioFileError::invalidPosition},
    {-39, AudioFileError::endOfFile},
    {-38, AudioFileError::notOpen},
    {fourCharCode("op??"), AudioFileError::operationNotSupported},
    {fourCharCode("dta?"), AudioFileError::invalidFile},
    {fourCharCode("pck?"), AudioFileError::invalidPacketOffset},
    {fourCharCode("off?"), AudioFileError::doesNotAllow64BitDataSize},
    {fourCharCode("chk?"), AudioFileError::invalidChunk},
    {fourCharCode("optm"), AudioFileError::notOptimized},
    {fourCharCode("prm?"), AudioFileError::permissionsDenied},
    {fourCharCode("!siz"), AudioFileError::badPropertySize},
    {fourCharCode("pty?"), AudioFileError::unsupportedProperty},
    {fourCharCode("fmt?"), AudioFileError::unsupportedDataFormat},
    {fourCharCode("typ?"), AudioFileError::unsupportedFileType},
    {fourCharCode("wht?"), AudioFileError::unspecified},
}};

// Sorts a failed open by its errno value. Null means the failure came without a system error,
// which leaves nothing to sort by.
AudioFileError forOpenFailure(const Error* posix) {
    if (posix == nullptr) return AudioFileError::unspecified;
    switch (posix->code()) {
        case ENOENT:
        // Some part of the path that should be a folder is none, so nothing can be reached under
        // that path any more.
        case ENOTDIR:
        case ELOOP:  // a link now stands where the walk saw a file
            return AudioFileError::fileNotFound;
        case EACCES:
        case EPERM: return AudioFileError::permissionsDenied;
        default: return AudioFileError::unspecified;
    }
}

// Takes the error found beneath an `unreadable` audio error; for a failed open the errno sits one
// level deeper still, in that error's own underlying error.
AudioFileError forUnreadable(const Error* cause) {
    // Without a cause the file ended before the size it had when it was opened.
    if (cause == nullptr) return AudioFileError::endOfFile;
    // Codes have a meaning only within their domain, so the domain must be checked before the cast
    // below; an equal number from elsewhere would be misread.
    if (cause->domain() != fileio::kReadOnlyFileErrorDomain) return AudioFileError::unspecified;
    switch (static_cast<fileio::ReadOnlyFileError>(cause->code())) {
        case fileio::ReadOnlyFileError::openFailed: return forOpenFailure(cause->underlying());
        case fileio::ReadOnlyFileError::notRegularFile: return AudioFileError::unsupportedFileType;
        // The path now leads to a different file from the expected one, so the file that was asked
        // for counts as gone.
        case fileio::ReadOnlyFileError::identityMismatch: return AudioFileError::fileNotFound;
        case fileio::ReadOnlyFileError::readFailed: return AudioFileError::unspecified;
    }
    // Reached by a code that matches none of the four enumerators.
    return AudioFileError::unspecified;
}

}  // namespace

// Uses the switch as a membership test. The enum has a fixed 64-bit underlying type, so casting an
// arbitrary value is well defined: -51065 comes back as fileNotFound, while 0 matches no label and
// gives none. A new enumerator must be listed here too, or its code will not be recognised.
std::optional<AudioFileError> audioFileErrorFromRawValue(std::int64_t rawValue) {
    switch (static_cast<AudioFileError>(rawValue)) {
        case AudioFileError::fileNotFound:
        case AudioFileError::invalidPosition:
        case AudioFileError::endOfFile:
        case AudioFileError::notOpen:
        case AudioFileError::operationNotSupported:
        case AudioFileError::invalidFile:
        case AudioFileError::invalidPacketOffset:
        case AudioFileError::doesNotAllow64BitDataSize:
        case AudioFileError::invalidChunk:
        case AudioFileError::notOptimized:
        case AudioFileError::permissionsDenied:
        case AudioFileError::badPropertySize:
        case AudioFileError::unsupportedProperty:
        case AudioFileError::unsupportedDataFormat:
        case AudioFileError::unsupportedFileType:
        case AudioFileError::accessFailed:
        case AudioFileError::unspecified:
        case AudioFileError::noSuchValue:
        case AudioFileError::unknownInternal: return static_cast<AudioFileError>(rawValue);
    }
    return std::nullopt;
}

// Not every status survives the way there and back: -1 has no row and becomes `unspecified`, which
// osstatus() turns into the code of "wht?".
AudioFileError audioFileErrorFromOSStatus(std::int32_t status) {
    for (const auto& entry : kMapping) {
        if (entry.status == status) return entry.error;
    }
    return AudioFileError::unspecified;
}

// Searches the same table by case, so endOfFile gives -39.
std::optional<std::int32_t> osstatus(AudioFileError error) {
    for (const auto& entry : kMapping) {
        if (entry.error == error) return entry.status;
    }
    return std::nullopt;
}

// With no default label, a compiler that warns about unhandled enumerators points here when a case
// is added.
std::string logDescription(AudioFileError error) {
    switch (error) {
        case AudioFileError::fileNotFound: return "File not found.";
        case AudioFileError::invalidPosition: return "Invalid file position.";
        case AudioFileError::endOfFile: return "End of file.";
        case AudioFileError::notOpen: return "The file is closed.";
        case AudioFileError::operationNotSupported: return "The operation cannot be performed.";
        case AudioFileError::invalidFile:
            return "The file is malformed, or otherwise not a valid instance of an audio file of its type.";
        case AudioFileError::invalidPacketOffset:
            return "A packet offset was past the end of the file, or not at the end of the file when a VBR format "
                   "was written, or a corrupt packet size was read when the packet table was built.";
        case AudioFileError::doesNotAllow64BitDataSize:
            return "The file offset was too large for the file type. The AIFF and WAVE file format types have 32-bit "
                   "file size limits.";
        case AudioFileError::invalidChunk:
            return "Either the chunk does not exist in the file or it is not supported by the file.";
        case AudioFileError::notOptimized:
            return "The chunks following the audio data chunk are preventing the extension of the audio data chunk. "
                   "To write more data, you must optimize the file.";
        case AudioFileError::permissionsDenied: return "The operation violated the file permissions.";
        case AudioFileError::badPropertySize: return "The size of the property data was not correct.";
        case AudioFileError::unsupportedProperty: return "The property is not supported.";
        case AudioFileError::unsupportedDataFormat: return "The data format is not supported by this file type.";
        case AudioFileError::unsupportedFileType: return "The file type is not supported.";
        case AudioFileError::accessFailed: return "Access failed.";
        case AudioFileError::unspecified: return "An unspecified error has occurred.";
        case AudioFileError::noSuchValue: return "No such value";
        case AudioFileError::unknownInternal: return "An unknown internal error has occured.";
    }
    // Only a value cast from a number that names no case gets here, and it has an empty text.
    return {};
}

// The code stored is the case's own value, -51055 for permissionsDenied, so
// audioFileErrorFromRawValue() can turn it back into the case.
Error makeError(AudioFileError error, std::optional<Error> cause) {
    Error bridged(kAudioFileErrorDomain, static_cast<std::int64_t>(error), logDescription(error));
    if (cause) bridged.setUnderlying(std::move(*cause));
    return bridged;
}

// Follows the chain from the outside in: `unreadable` over `openFailed` over EACCES ends as
// permissionsDenied. A foreign domain or an unlisted code gives unknownInternal, which keeps it
// apart from `unspecified`, the result for a recognised read failure with no closer case.
AudioFileError audioFileErrorFor(const Error& audioLayerError) {
    if (audioLayerError.domain() != audio::kAudioErrorDomain) return AudioFileError::unknownInternal;
    switch (static_cast<audio::AudioError>(audioLayerError.code())) {
        case audio::AudioError::unreadable: return forUnreadable(audioLayerError.underlying());
        case audio::AudioError::unsupportedFormat: return AudioFileError::unsupportedFileType;
        case audio::AudioError::malformedStructure:
        case audio::AudioError::emptyPayload: return AudioFileError::invalidFile;
    }
    return AudioFileError::unknownInternal;
}

}  // namespace quorin
