#pragma once
// AudioCodecs: the part of the audio layer that calls TagLib. It lives in the codec module
// quorin_audio_codecs (built from module/, found and loaded as platform/codecs/CodecModule.h
// describes) and is loaded the first time a file's tags are read, so a process that reads none
// never maps TagLib.
//
// A program that links the module's objects in (platform_audio_codecs: a fuzz target, the audio
// layer's own tests) uses them directly and loads nothing.

#include <filesystem>

#include "platform/audio/AudioContainer.h"
#include "platform/audio/AudioFacts.h"
#include "platform/error/Result.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin::audio {

class AudioCodecs {
public:
    // The facts TagLib reads from `file`, a `container` file (module/TagLibReader.h): duration and
    // bit rate as TagLib reports them, and the tags; no content size.
    virtual Result<AudioFacts> readTags(const fileio::ReadOnlyFile& file, AudioContainer container) const = 0;

protected:
    ~AudioCodecs() = default;
};

// The codecs of this process: the linked-in ones, else the module's, loaded on the first call (the
// outcome of that load is kept for the process). Safe to call from any thread.
const Result<const AudioCodecs*>& audioCodecs();

// The codecs of one module file, loaded now; for the tests of the module itself.
Result<const AudioCodecs*> loadAudioCodecs(const std::filesystem::path& moduleFile);

inline constexpr const char* kAudioCodecsModuleName = "quorin_audio_codecs";

}  // namespace quorin::audio

// The module's entry: its codecs, alive for the life of the process.
extern "C" __attribute__((visibility("default"))) const quorin::audio::AudioCodecs* quorin_audio_codecs_v1();
