/*
 * Answers two questions about a container: its name for display, and whether its audio bytes stay
 * locatable regardless of tags. Both functions are plain switches without state, and both list
 * every container, so a new one needs a case in each.
 */
#include "platform/audio/AudioContainer.h"

namespace quorin::audio {

std::string_view containerName(AudioContainer container) {
    switch (container) {
        case AudioContainer::mpegAudio: return "MPEG audio";
        case AudioContainer::adts: return "ADTS";
        case AudioContainer::mp4: return "MP4";
        case AudioContainer::flac: return "FLAC";
        case AudioContainer::wave: return "WAVE";
        case AudioContainer::aiff: return "AIFF";
        case AudioContainer::ogg: return "Ogg";
        case AudioContainer::asf: return "ASF";
        case AudioContainer::monkeysAudio: return "Monkey's Audio";
        case AudioContainer::musepack: return "Musepack";
        case AudioContainer::wavPack: return "WavPack";
    }
    // Reached only by a value that is no enumerator. With no default case above, compilers can
    // warn when a container is left out.
    return "unknown";
}

bool hasTagInvariantPayload(AudioContainer container) {
    switch (container) {
        case AudioContainer::mpegAudio:
        case AudioContainer::adts:
        case AudioContainer::mp4:
        case AudioContainer::flac:
        case AudioContainer::wave:
        case AudioContainer::aiff:
            return true;
        case AudioContainer::ogg:
        case AudioContainer::asf:
        case AudioContainer::monkeysAudio:
        case AudioContainer::musepack:
        case AudioContainer::wavPack:
            return false;
    }
    // A value outside the enumeration claims no tag-invariant location.
    return false;
}

}  // namespace quorin::audio
