#pragma once
// AudioFileError: everything that can go wrong while reading an audio file's facts. Bridged to
// Error with the domain "FileModel.AudioFileError" and the case's value as code; its log texts are
// fixed English.
//
// The cases keep the audio-file status codes they stand for (`osstatus`), so a status from any
// audio service maps onto one case; the audio layer's errors (platform/audio, platform/fileio) map
// onto the same cases through audioFileErrorFor().

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace quorin {

enum class AudioFileError : std::int64_t {
    fileNotFound = -51065,
    invalidPosition = -51064,
    endOfFile = -51063,
    notOpen = -51062,
    operationNotSupported = -51061,
    invalidFile = -51060,
    invalidPacketOffset = -51059,
    doesNotAllow64BitDataSize = -51058,
    invalidChunk = -51057,
    notOptimized = -51056,
    permissionsDenied = -51055,
    badPropertySize = -51054,
    unsupportedProperty = -51053,
    unsupportedDataFormat = -51052,
    unsupportedFileType = -51051,
    accessFailed = -51041,
    unspecified = -51040,
    noSuchValue = -51010,
    unknownInternal = -51001,
};

inline constexpr const char* kAudioFileErrorDomain = "FileModel.AudioFileError";

// The case of a code; none for a code that names no case (-51045 names none).
std::optional<AudioFileError> audioFileErrorFromRawValue(std::int64_t rawValue);

// The case a status maps to; `unspecified` for success and any status outside the mapping.
AudioFileError audioFileErrorFromOSStatus(std::int32_t status);
// The status mapped to a case; none for accessFailed, noSuchValue and unknownInternal.
std::optional<std::int32_t> osstatus(AudioFileError error);

std::string logDescription(AudioFileError error);

// The bridged error; its description is the log text. The cause, when given, becomes the
// underlying error.
Error makeError(AudioFileError error, std::optional<Error> cause = std::nullopt);

// The case for a failure of the audio layer: opening (a missing or replaced file, permissions, not
// a regular file), reading, an unknown container, a broken structure or an empty payload.
AudioFileError audioFileErrorFor(const Error& audioLayerError);

}  // namespace quorin
