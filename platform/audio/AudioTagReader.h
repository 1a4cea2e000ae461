#pragma once
// AudioTagReader: the facts of one audio file (duration, bit rate, artist, album, title) through
// TagLib, and the size of its audio payload through AudioPayloadLocator. TagLib is called from the
// codec module quorin_audio_codecs (AudioCodecs.h), loaded the first time a file reaches it;
// where it cannot be loaded, every audio file the locator accepts is unreadable.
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

#include <filesystem>
#include <optional>

#include "platform/audio/AudioFacts.h"
#include "platform/audio/AudioPayloadLocator.h"
#include "platform/error/Result.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin::audio {

class AudioTagReader {
public:
    static Result<AudioFacts> read(const std::filesystem::path& path,
                                   const std::optional<fileio::ExpectedIdentity>& expected = std::nullopt);
    static Result<AudioFacts> read(const fileio::ReadOnlyFile& file);
};

}  // namespace quorin::audio
