#pragma once
// AudioInfo: the audio facts of one file (duration, bit rate, artist, album, title and the byte
// count of its audio payload), read once and never changed. Archived as "AudioInfo" with the keys
// "duration", "artist", "album", "title", "bitrate" and "contentSize"; an absent fact is stored as
// nil and read back as absent, a missing "duration" reads as 0.
//
// Reading a file (read()):
// - access to the location must begin (security-scoped access), else `accessFailed`; access is
//   ended again whatever happens;
// - the file is opened read-only, without following a link and without blocking, and, when the
//   walk's identity is given, must be that file: reading it never looks like a change to the folder
//   monitor, and a FIFO or a replaced file is an error, never a hang;
// - the container is told by content; the duration and the payload size must be readable, or the
//   read fails with the AudioFileError they map to;
// - a location whose extension is "wav" in any letter case gives no artist, album, title or bit
//   rate; other files give the tags that are present and not empty, and the bit rate in bits per
//   second (absent when it is unknown or does not fit 32 bits);
// - a container whose audio bytes change with its tags (Ogg, Opus, WMA, ...) gives its facts with
//   no content size: such files match by whole-file content only.
// Immutable; may be read from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Sources/FileUrl.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {

class AudioInfo final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "AudioInfo";
    static constexpr const char* kDurationKey = "duration";
    static constexpr const char* kArtistKey = "artist";
    static constexpr const char* kAlbumKey = "album";
    static constexpr const char* kTitleKey = "title";
    static constexpr const char* kBitrateKey = "bitrate";
    static constexpr const char* kContentSizeKey = "contentSize";

    AudioInfo(double duration, std::optional<std::string> artist, std::optional<std::string> album,
              std::optional<std::string> title, std::optional<std::uint32_t> bitrate,
              std::optional<std::int64_t> contentSize);

    // Whether items of a type identifier are read for audio facts (it conforms to "public.audio").
    static bool acceptsUTIType(std::string_view typeIdentifier);

    // The facts of the file at `url`; `walked` is the identity the walk saw, checked when given.
    // Fails with an error of the domain "FileModel.AudioFileError"; the audio layer's error, when
    // there is one, is its underlying error.
    static Result<std::shared_ptr<const AudioInfo>> read(const FileUrl& url,
                                                         const std::optional<fileio::ExpectedIdentity>& walked = std::nullopt);

    double duration() const { return duration_; }
    const std::optional<std::string>& artist() const { return artist_; }
    const std::optional<std::string>& album() const { return album_; }
    const std::optional<std::string>& title() const { return title_; }
    // Bits per second.
    std::optional<std::uint32_t> bitrate() const { return bitrate_; }
    // The byte count of the audio data alone, without headers and tags.
    std::optional<std::int64_t> contentSize() const { return contentSize_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<AudioInfo>> decode(archive::Decoder& decoder);

private:
    double duration_;
    std::optional<std::string> artist_;
    std::optional<std::string> album_;
    std::optional<std::string> title_;
    std::optional<std::uint32_t> bitrate_;
    std::optional<std::int64_t> contentSize_;
};

using AudioInfoPtr = std::shared_ptr<const AudioInfo>;

}  // namespace quorin
