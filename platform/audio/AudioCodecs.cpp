#include "platform/audio/AudioCodecs.h"

#include "platform/codecs/CodecModule.h"

// Weak: defined only in a program that links the module's objects in; null everywhere else.
extern "C" __attribute__((weak)) const quorin::audio::AudioCodecs* quorin_audio_codecs_v1();

namespace quorin::audio {
namespace {

using Entry = const AudioCodecs* (*)();
constexpr const char* kEntrySymbol = "quorin_audio_codecs_v1";

Result<const AudioCodecs*> audioCodecsOf(Result<void*> entry) {
    if (!entry) return entry.error();
    return reinterpret_cast<Entry>(*entry)();
}

}  // namespace

const Result<const AudioCodecs*>& audioCodecs() {
    static const Result<const AudioCodecs*> loaded =
        quorin_audio_codecs_v1 != nullptr
            ? Result<const AudioCodecs*>(quorin_audio_codecs_v1())
            : audioCodecsOf(codecs::findModuleEntry(kAudioCodecsModuleName, kEntrySymbol));
    return loaded;
}

Result<const AudioCodecs*> loadAudioCodecs(const std::filesystem::path& moduleFile) {
    return audioCodecsOf(codecs::loadModuleEntry(moduleFile, kEntrySymbol));
}

}  // namespace quorin::audio
