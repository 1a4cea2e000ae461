#pragma once
// The facts of one audio file as AudioTagReader reports them.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/audio/AudioContainer.h"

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

}  // namespace quorin::audio
