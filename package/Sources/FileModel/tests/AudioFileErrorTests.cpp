/*
 * Pins how AudioFileError cases translate to and from raw codes, OSStatus values, texts and
 * bridged Error objects. One table holds the expected values and is walked in both directions, so
 * a case must survive the trip to its code or status and back. A second test feeds in values
 * beside the table's entries, where the two lookups behave differently. The last test builds
 * errors the way the file and audio layers nest them and checks which case audioFileErrorFor picks
 * from the chain.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "FileModel/Sources/ItemInfo/AudioFileError.h"
#include "platform/audio/AudioError.h"
#include "platform/fileio/ReadOnlyFile.h"

using namespace quorin;

namespace {

// Packs four characters into one integer, first character in the highest byte: "optm" becomes
// 0x6F70746D. The parameter is a reference to an array of five, so a literal of another length
// does not compile; the fifth element is the terminating null and is left out.
constexpr std::int32_t fourChars(const char (&code)[5]) {
    // Going through unsigned char first keeps a character above 0x7F from being sign-extended over
    // its neighbours. The shifts run on unsigned 32-bit values, and the sign appears only in the
    // last conversion.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

}  // namespace

TEST(AudioFileErrorTests, EveryCaseWithItsCodeStatusAndText) {
    struct Case {
        std::int64_t code;
        AudioFileError error;
        // Empty for a case that has no OSStatus of its own.
        std::optional<std::int32_t> status;
        const char* text;
    };
    // Raw codes are fixed numbers, so renumbering a case fails here. The statuses must also differ
    // from one another, since each is looked up in reverse below. Texts are compared to the last
    // character: "No such value" has no full stop while "Access failed." has one.
    const Case cases[] = {
        {-51065, AudioFileError::fileNotFound, -43, "File not found."},
        {-51064, AudioFileError::invalidPosition, -40, "Invalid file position."},
        {-51063, AudioFileError::endOfFile, -39, "End of file."},
        {-51062, AudioFileError::notOpen, -38, "The file is closed."},
        {-51061, AudioFileError::operationNotSupported, fourChars("op??"), "The operation cannot be performed."},
        {-51060, AudioFileError::invalidFile, fourChars("dta?"),
         "The file is malformed, or otherwise not a valid instance of an audio file of its type."},
        {-51059, AudioFileError::invalidPacketOffset, fourChars("pck?"),
         "A packet offset was past the end of the file, or not at the end of the file when a VBR format was "
         "written, or a corrupt packet size was read when the packet table was built."},
        {-51058, AudioFileError::doesNotAllow64BitDataSize, fourChars("off?"),
         "The file offset was too large for the file type. The AIFF and WAVE file format types have 32-bit file "
         "size limits."},
        {-51057, AudioFileError::invalidChunk, fourChars("chk?"),
         "Either the chunk does not exist in the file or it is not supported by the file."},
        {-51056, AudioFileError::notOptimized, fourChars("optm"),
         "The chunks following the audio data chunk are preventing the extension of the audio data chunk. To "
         "write more data, you must optimize the file."},
        {-51055, AudioFileError::permissionsDenied, fourChars("prm?"), "The operation violated the file permissions."},
        {-51054, AudioFileError::badPropertySize, fourChars("!siz"), "The size of the property data was not correct."},
        {-51053, AudioFileError::unsupportedProperty, fourChars("pty?"), "The property is not supported."},
        {-51052, AudioFileError::unsupportedDataFormat, fourChars("fmt?"),
         "The data format is not supported by this file type."},
        {-51051, AudioFileError::unsupportedFileType, fourChars("typ?"), "The file type is not supported."},
        {-51041, AudioFileError::accessFailed, std::nullopt, "Access failed."},
        {-51040, AudioFileError::unspecified, fourChars("wht?"), "An unspecified error has occurred."},
        {-51010, AudioFileError::noSuchValue, std::nullopt, "No such value"},
        {-51001, AudioFileError::unknownInternal, std::nullopt, "An unknown internal error has occured."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The lookup returns an optional, so a code it does not know fails here as an empty value.
        EXPECT_EQ(audioFileErrorFromRawValue(c.code), c.error);
        EXPECT_EQ(osstatus(c.error), c.status);
        // accessFailed, noSuchValue and unknownInternal have no status, so there is nothing to
        // look up in reverse, and reading the empty optional would be undefined.
        if (c.status) {
            EXPECT_EQ(audioFileErrorFromOSStatus(*c.status), c.error);
        }
        EXPECT_EQ(logDescription(c.error), c.text);
        // Bridging must keep the raw code and the text unchanged under the module's own domain.
        const Error bridged = makeError(c.error);
        EXPECT_EQ(bridged.domain(), "FileModel.AudioFileError");
        EXPECT_EQ(bridged.code(), c.code);
        EXPECT_EQ(bridged.description(), c.text);
    }
}

TEST(AudioFileErrorTests, UnknownCodesAndStatuses) {
    // The values sit right beside known codes: -51066 is one below the lowest, -51050 and -51042
    // border the gap between -51051 and -51041, and -51011 and -51009 surround -51010. A lookup
    // that accepted a whole range would fail.
    for (std::int64_t code : {-51066, -51050, -51045, -51042, -51039, -51011, -51009, -51000, 0}) {
        EXPECT_EQ(audioFileErrorFromRawValue(code), std::nullopt) << code;
    }
    // Unlike the raw code lookup, the status lookup has an answer for unknown input: unspecified,
    // even for 0. "typ!" differs from the known "typ?" in its last byte alone, so the whole
    // integer has to match.
    for (std::int32_t status : {0, -1, -44, -37, fourChars("what"), fourChars("typ!")}) {
        EXPECT_EQ(audioFileErrorFromOSStatus(status), AudioFileError::unspecified) << status;
    }
    // The optional second argument is kept as the cause and can be read back with its own code.
    const Error withCause = makeError(AudioFileError::invalidFile, posixError(EIO, "pread"));
    ASSERT_NE(withCause.underlying(), nullptr);
    EXPECT_EQ(withCause.underlying()->code(), EIO);
}

TEST(AudioFileErrorTests, AudioLayerFailuresMapOntoCases) {
    // Builds a chain of three errors: the errno inside a file error inside an audio error. The
    // mapping has to go down to the errno to tell a missing file from a forbidden one.
    auto openFailure = [](int errnoValue) {
        Error file = fileio::readOnlyFileError(fileio::ReadOnlyFileError::openFailed, "/x", "cannot open");
        file.setUnderlying(posixError(errnoValue, "open"));
        return audio::unreadableError(file);
    };
    // Here the file error has no POSIX cause, so its own code must decide.
    auto fileFailure = [](fileio::ReadOnlyFileError code) {
        return audio::unreadableError(fileio::readOnlyFileError(code, "/x", "failed"));
    };
    struct Case {
        const char* name;
        Error error;
        AudioFileError expected;
    };
    // ENOENT, ENOTDIR and ELOOP all count as the file being gone, while EMFILE says nothing about
    // the file and stays unspecified. An unreadable audio error without a file error beneath it
    // means the data ended early, hence endOfFile. Errors from outside the audio domain become
    // unknownInternal.
    const Case cases[] = {
        {"missing", openFailure(ENOENT), AudioFileError::fileNotFound},
        {"folder gone from the path", openFailure(ENOTDIR), AudioFileError::fileNotFound},
        {"a link in its place", openFailure(ELOOP), AudioFileError::fileNotFound},
        {"no permission", openFailure(EACCES), AudioFileError::permissionsDenied},
        {"not permitted", openFailure(EPERM), AudioFileError::permissionsDenied},
        {"other open failure", openFailure(EMFILE), AudioFileError::unspecified},
        {"not a regular file", fileFailure(fileio::ReadOnlyFileError::notRegularFile), AudioFileError::unsupportedFileType},
        {"replaced", fileFailure(fileio::ReadOnlyFileError::identityMismatch), AudioFileError::fileNotFound},
        {"read failed", fileFailure(fileio::ReadOnlyFileError::readFailed), AudioFileError::unspecified},
        {"shrank while read", audio::audioError(audio::AudioError::unreadable, "shorter"), AudioFileError::endOfFile},
        {"not audio", audio::audioError(audio::AudioError::unsupportedFormat, "x"), AudioFileError::unsupportedFileType},
        {"broken", audio::audioError(audio::AudioError::malformedStructure, "x"), AudioFileError::invalidFile},
        {"no audio bytes", audio::audioError(audio::AudioError::emptyPayload, "x"), AudioFileError::invalidFile},
        {"another domain", posixError(EIO, "x"), AudioFileError::unknownInternal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(audioFileErrorFor(c.error), c.expected) << c.name;
    }
}
