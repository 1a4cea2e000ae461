/*
 * Reads the audio facts of a file into an immutable object and moves that object to and from an
 * archive. read() brackets the tag reader with the location's access calls, turns a failure into a
 * module error that carries the path, then adjusts the facts: sizes to signed, bit rates to bits
 * per second, tags dropped for WAVE names. encode() and decode() store the adjusted values under
 * the same keys, so a decoded object needs no further conversion.
 */
#include "FileModel/Sources/ItemInfo/AudioInfo.h"

#include <limits>

#include "FileModel/Sources/Archiving/OptionalNumberCoding.h"
#include "FileModel/Sources/ItemInfo/AudioFileError.h"
#include "Tools/Sources/Coding.h"
#include "Tools/Sources/TypeConformanceCache.h"
#include "platform/audio/AudioTagReader.h"

namespace quorin {
namespace {

// Passed to both the begin and the end call, so that the two name the same purpose.
constexpr const char* kAccessPurpose = "AudioInfo.read(_:)";
constexpr const char* kAudioTypeIdentifier = "public.audio";

// WAVE files are read without tags, whatever their content holds.
bool hasWaveExtension(const FileUrl& url) {
    const std::string extension = url.pathExtension();
    // The length test keeps the index below in range and rules out longer extensions such as
    // "wave".
    if (extension.size() != 3) return false;
    constexpr std::string_view wav = "wav";
    for (std::size_t i = 0; i < wav.size(); ++i) {
        char c = extension[i];
        // Folds ASCII capitals by hand, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wav[i]) return false;
    }
    return true;
}

// Kilobits to bits per second; none when the rate is unknown or too large for 32 bits.
std::optional<std::uint32_t> bitsPerSecond(std::optional<std::uint32_t> kilobits) {
    // 4294967295 / 1000 is 4294967 in whole numbers. That many kilobits still fit as 4294967000,
    // while 4294968 would wrap around and so gives none.
    constexpr std::uint32_t kLargestKilobits = std::numeric_limits<std::uint32_t>::max() / 1000;
    if (!kilobits || *kilobits > kLargestKilobits) return std::nullopt;
    return *kilobits * 1000;
}

// Every failure of read() is built here, which is how each of them gets the file's path.
Error failure(AudioFileError code, const FileUrl& url, std::optional<Error> cause = std::nullopt) {
    Error error = makeError(code, std::move(cause));
    error.setInfo(Error::kFilePathKey, url.path());
    return error;
}

}  // namespace

// Stores the values as given; units and ranges are settled in read() before this is called.
AudioInfo::AudioInfo(double duration, std::optional<std::string> artist, std::optional<std::string> album,
                     std::optional<std::string> title, std::optional<std::uint32_t> bitrate,
                     std::optional<std::int64_t> contentSize)
    : duration_(duration),
      artist_(std::move(artist)),
      album_(std::move(album)),
      title_(std::move(title)),
      bitrate_(bitrate),
      contentSize_(contentSize) {}

bool AudioInfo::acceptsUTIType(std::string_view typeIdentifier) {
    return TZUTType::isType(typeIdentifier, kAudioTypeIdentifier);
}

Result<std::shared_ptr<const AudioInfo>> AudioInfo::read(const FileUrl& url,
                                                         const std::optional<fileio::ExpectedIdentity>& walked) {
    // No access has begun when this fails, so this return makes no end call.
    if (!url.beginAccessingSecurityScopedResource(kAccessPurpose)) return failure(AudioFileError::accessFailed, url);
    auto facts = audio::AudioTagReader::read(url.path(), walked);
    // Ended before the result is looked at, so that none of the returns below can leave access
    // open.
    url.endAccessingSecurityScopedResource(kAccessPurpose);
    if (!facts.ok()) return failure(audioFileErrorFor(facts.error()), url, facts.error());

    std::optional<std::int64_t> contentSize;
    if (facts->contentSize) {
        // Compared as unsigned, because a size above 2^63 - 1 would turn negative in the cast
        // below. Such a size fails the whole read, whereas an absent one is passed on as absent.
        if (*facts->contentSize > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return failure(AudioFileError::badPropertySize, url);
        }
        contentSize = static_cast<std::int64_t>(*facts->contentSize);
    }
    if (hasWaveExtension(url)) {
        return std::make_shared<const AudioInfo>(facts->durationSeconds, std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, contentSize);
    }
    return std::make_shared<const AudioInfo>(facts->durationSeconds, std::move(facts->artist), std::move(facts->album),
                                             std::move(facts->title), bitsPerSecond(facts->bitrateKbps), contentSize);
}

Result<void> AudioInfo::encode(archive::Encoder& encoder) const {
    tzEncodeDouble(encoder, duration_, kDurationKey);
    tzEncodeObject(encoder, artist_, kArtistKey);
    tzEncodeObject(encoder, album_, kAlbumKey);
    tzEncodeObject(encoder, title_, kTitleKey);
    encodeOptionalNumber(encoder, bitrate_, kBitrateKey);
    encodeOptionalNumber(encoder, contentSize_, kContentSizeKey);
    return {};
}

// Stops at the first value that cannot be decoded, before an object exists, so no half-filled
// AudioInfo is ever returned.
Result<std::shared_ptr<AudioInfo>> AudioInfo::decode(archive::Decoder& decoder) {
    auto duration = tzDecodeDouble(decoder, kDurationKey);
    if (!duration.ok()) return duration.error();
    auto artist = tzDecodeOptionalString(decoder, kArtistKey);
    if (!artist.ok()) return artist.error();
    auto album = tzDecodeOptionalString(decoder, kAlbumKey);
    if (!album.ok()) return album.error();
    auto title = tzDecodeOptionalString(decoder, kTitleKey);
    if (!title.ok()) return title.error();
    auto bitrate = decodeOptionalUInt32(decoder, kBitrateKey);
    if (!bitrate.ok()) return bitrate.error();
    auto contentSize = decodeOptionalInt64(decoder, kContentSizeKey);
    if (!contentSize.ok()) return contentSize.error();
    return std::make_shared<AudioInfo>(*duration, std::move(*artist), std::move(*album), std::move(*title), *bitrate,
                                       *contentSize);
}

}  // namespace quorin
