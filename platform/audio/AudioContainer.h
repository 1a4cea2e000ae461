#pragma once
// The audio containers the audio layer recognises, by content (AudioPayloadLocator.h).

#include <string_view>

namespace quorin::audio {

enum class AudioContainer {
    mpegAudio,  // MP1, MP2, MP3
    adts,       // AAC in ADTS frames
    mp4,
    flac,
    wave,  // RIFF WAVE, RF64, BW64
    aiff,  // AIFF, AIFC
    ogg,   // Vorbis, Opus, Speex, FLAC in Ogg
    asf,   // WMA
    monkeysAudio,
    musepack,
    wavPack,
};

std::string_view containerName(AudioContainer container);

// True for containers whose audio bytes have a tag-invariant location.
bool hasTagInvariantPayload(AudioContainer container);

}  // namespace quorin::audio
