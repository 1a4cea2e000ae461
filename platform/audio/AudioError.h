#pragma once
// The audio layer's errors. The file model maps each code onto its own audio-file error; keep the
// four apart: a file that cannot be read, content that is no container this layer knows, a known
// container whose structure is broken, and a container whose audio data is empty.

#include <cstdint>
#include <string>

#include "platform/error/Error.h"

namespace quorin::audio {

inline constexpr const char* kAudioErrorDomain = "audio.AudioError";

enum class AudioError : std::int64_t {
    unreadable = 1,          // opening or reading failed; the cause is the underlying error
    unsupportedFormat = 2,   // the content is not an audio container this layer understands
    malformedStructure = 3,  // a size, offset or marker is impossible (past the end, below its header, ...)
    emptyPayload = 4,        // the container is sound but holds no audio bytes
};

Error audioError(AudioError code, std::string description);
Error unreadableError(const Error& cause);

}  // namespace quorin::audio
