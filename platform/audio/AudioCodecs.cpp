#include "platform/audio/AudioCodecs.h"

#include "platform/codecs/CodecModule.h"

// Weak: defined only in a program that links the module's objects in; null everywhere else.
extern "C" __attribute__((weak)) const quorin::audio::AudioCodecs* quorin_audio_codecs_v1();

namespace quorin::audio {
namespace {

constexpr const char* kEntrySymbol = "quorin_audio_codecs_v1";

}  // namespace

const Result<const AudioCodecs*>& audioCodecs() {
    static const Result<const AudioCodecs*> loaded =
        codecs::linkedOrFoundTable(quorin_audio_codecs_v1, kAudioCodecsModuleName, kEntrySymbol);
    return loaded;
}

Result<const AudioCodecs*> loadAudioCodecs(const std::filesystem::path& moduleFile) {
    return codecs::tableOfEntry<AudioCodecs>(codecs::loadModuleEntry(moduleFile, kEntrySymbol));
}

}  // namespace quorin::audio
