/*
 * Turns one open audio file into AudioFacts with TagLib. The container picks the TagLib file
 * class, whose constructor parses the stream; for Ogg the codec inside is probed first. Only then
 * are stream failures, validity, properties and tags looked at, in that order. Running out of
 * memory on the way becomes an error value at the public entry.
 */
#include "platform/audio/module/TagLibReader.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include "platform/audio/AudioError.h"
#include "platform/audio/module/ReadOnlyTagLibStream.h"

namespace quorin::audio {
namespace {

constexpr auto kReadStyle = TagLib::AudioProperties::Average;

// Ogg only names the wrapper, so the codecs are tried in turn and the first match is opened.
// Returns null when none matches, which readWithTagLib reports as malformedStructure.
std::unique_ptr<TagLib::File> openOgg(TagLib::IOStream& stream) {
    auto supported = [&stream](bool (*isSupported)(TagLib::IOStream*)) {
        // Each probe starts at the first byte, wherever the one before left the shared cursor.
        stream.seek(0, TagLib::IOStream::Beginning);
        return isSupported(&stream);
    };
    std::unique_ptr<TagLib::File> file;
    if (supported(&TagLib::Ogg::Vorbis::File::isSupported)) {
        file = std::make_unique<TagLib::Ogg::Vorbis::File>(&stream, true, kReadStyle);
    } else if (supported(&TagLib::Ogg::Opus::File::isSupported)) {
        file = std::make_unique<TagLib::Ogg::Opus::File>(&stream, true, kReadStyle);
    } else if (supported(&TagLib::Ogg::Speex::File::isSupported)) {
        file = std::make_unique<TagLib::Ogg::Speex::File>(&stream, true, kReadStyle);
    } else if (supported(&TagLib::Ogg::FLAC::File::isSupported)) {
        file = std::make_unique<TagLib::Ogg::FLAC::File>(&stream, true, kReadStyle);
    }
    stream.seek(0, TagLib::IOStream::Beginning);
    return file;
}

std::unique_ptr<TagLib::File> openTagLibFile(AudioContainer container, TagLib::IOStream& stream) {
    // TagLib's shared default factory; it is not ours to delete.
    auto* frames = TagLib::ID3v2::FrameFactory::instance();
    switch (container) {
        case AudioContainer::mpegAudio:
        case AudioContainer::adts:
            return std::make_unique<TagLib::MPEG::File>(&stream, frames, true, kReadStyle);
        case AudioContainer::mp4: return std::make_unique<TagLib::MP4::File>(&stream, true, kReadStyle);
        case AudioContainer::flac: return std::make_unique<TagLib::FLAC::File>(&stream, frames, true, kReadStyle);
        case AudioContainer::wave: return std::make_unique<TagLib::RIFF::WAV::File>(&stream, true, kReadStyle);
        case AudioContainer::aiff: return std::make_unique<TagLib::RIFF::AIFF::File>(&stream, true, kReadStyle);
        case AudioContainer::ogg: return openOgg(stream);
        case AudioContainer::asf: return std::make_unique<TagLib::ASF::File>(&stream, true, kReadStyle);
        case AudioContainer::monkeysAudio: return std::make_unique<TagLib::APE::File>(&stream, true, kReadStyle);
        case AudioContainer::musepack: return std::make_unique<TagLib::MPC::File>(&stream, true, kReadStyle);
        case AudioContainer::wavPack: return std::make_unique<TagLib::WavPack::File>(&stream, true, kReadStyle);
    }
    // A value without a case above ends as malformedStructure in the caller.
    return nullptr;
}

// The first non-empty value of a field among the file's tags, in the order given.
std::optional<std::string> firstPresent(const std::vector<const TagLib::Tag*>& tags,
                                        TagLib::String (TagLib::Tag::*field)() const) {
    for (const auto* tag : tags) {
        // A tag the file does not have may come as a null pointer.
        if (tag == nullptr) continue;
        const TagLib::String text = (tag->*field)();
        // The argument true asks for UTF-8; without it TagLib would give Latin-1.
        if (!text.isEmpty()) return text.to8Bit(true);
    }
    return std::nullopt;
}

// A WAVE file's main tag is its ID3v2 chunk; its LIST INFO chunk is read too.
std::vector<const TagLib::Tag*> tagsOf(const TagLib::File& file) {
    // The order sets the preference for each field separately: a title in both tags comes from
    // ID3v2, while an artist found only in LIST INFO is still used.
    if (const auto* wave = dynamic_cast<const TagLib::RIFF::WAV::File*>(&file)) {
        return {wave->ID3v2Tag(), wave->InfoTag()};
    }
    return {file.tag()};
}

Result<AudioFacts> readWithTagLib(const fileio::ReadOnlyFile& file, AudioContainer container) {
    // TagLib does not take ownership of the stream. It is declared before tagFile so that it is
    // destroyed after it.
    ReadOnlyTagLibStream stream(file);
    auto tagFile = openTagLibFile(container, stream);
    // Must come before the validity check: a failed read can also leave the file invalid, and
    // would then be reported as malformed instead of unreadable.
    if (stream.readFailed()) {
        return audioError(AudioError::unreadable, "The audio file could not be read to the end.");
    }
    if (!tagFile || !tagFile->isValid() || tagFile->audioProperties() == nullptr) {
        return audioError(AudioError::malformedStructure,
                          "The " + std::string(containerName(container)) + " file has no readable audio properties.");
    }
    AudioFacts facts;
    facts.container = container;
    const auto* properties = tagFile->audioProperties();
    // Dividing by 1000.0 keeps the fraction: 2500 ms gives 2.5 s.
    facts.durationSeconds = properties->lengthInMilliseconds() / 1000.0;
    // A bit rate of zero or less leaves the field unset rather than storing 0.
    if (properties->bitrate() > 0) facts.bitrateKbps = static_cast<std::uint32_t>(properties->bitrate());
    // These pointers belong to tagFile and are valid only while it lives; the strings taken from
    // them are copies.
    const auto tags = tagsOf(*tagFile);
    facts.artist = firstPresent(tags, &TagLib::Tag::artist);
    facts.album = firstPresent(tags, &TagLib::Tag::album);
    facts.title = firstPresent(tags, &TagLib::Tag::title);
    return facts;
}

}  // namespace

Result<AudioFacts> readTagLibFacts(const fileio::ReadOnlyFile& file, AudioContainer container) {
    // Only bad_alloc is turned into an error value; other exceptions pass through to the caller.
    try {
        return readWithTagLib(file, container);
    } catch (const std::bad_alloc&) {
        // A hostile size inside a tag can still make TagLib ask for more memory than there is.
        return audioError(AudioError::malformedStructure, "The audio file's tags could not be read.");
    }
}

}  // namespace quorin::audio
