// The entry of the audio codec module: TagLib reading behind the AudioCodecs table.

#include "platform/audio/AudioCodecs.h"
#include "platform/audio/module/TagLibReader.h"

namespace quorin::audio {
namespace {

class LinkedAudioCodecs final : public AudioCodecs {
public:
    Result<AudioFacts> readTags(const fileio::ReadOnlyFile& file, AudioContainer container) const override {
        return readTagLibFacts(file, container);
    }
};

}  // namespace
}  // namespace quorin::audio

extern "C" const quorin::audio::AudioCodecs* quorin_audio_codecs_v1() {
    static const quorin::audio::LinkedAudioCodecs codecs;
    return &codecs;
}
