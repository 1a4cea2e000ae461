#pragma once
// AudioTagReader: the facts of one audio file (duration, bit rate, artist, album, title) through
// TagLib, and the size of its audio payload through AudioPayloadLocator.
//
// Guarantees:
// - The file is opened only through ReadOnlyFile (read-only, no link followed, never blocking,
//   optionally checked to be the file a walk saw) and TagLib reads it through a read-only stream:
//   reading a file never opens it for writing.
// - The container is chosen from the content, the same way the locator recognises it; the file's
//   name plays no part.
// - The locator reads every file before TagLib does, and refuses one nested too deep for TagLib to
//   read without overflowing its stack (see AudioPayloadLocator.h).
// - A file the locator finds malformed or empty is an error, as is one TagLib cannot read
//   (malformedStructure). A container without a tag-invariant payload (Ogg, WMA, ...) gives its
//   facts with no content size.
// It reports facts as stored; which of them a caller keeps (for example no tags for some types)
// is the caller's rule.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/audio/AudioPayloadLocator.h"
#include "platform/error/Result.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin::audio {

struct AudioFacts {
    AudioContainer container = AudioContainer::mpegAudio;
    double durationSeconds = 0;
    std::optional<std::uint32_t> bitrateKbps;  // absent when TagLib reports none
    std::optional<std::string> artist;         // UTF-8; an empty tag is absent
    std::optional<std::string> album;
    std::optional<std::string> title;
    std::optional<std::uint64_t> contentSize;  // the payload's byte count; absent without a payload
};

class AudioTagReader {
public:
    static Result<AudioFacts> read(const std::filesystem::path& path,
                                   const std::optional<fileio::ExpectedIdentity>& expected = std::nullopt);
    static Result<AudioFacts> read(const fileio::ReadOnlyFile& file);
};

}  // namespace quorin::audio
