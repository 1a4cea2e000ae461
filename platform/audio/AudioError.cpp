/*
 * Builds errors in the audio domain; a failed read keeps its cause as the underlying error beneath
 * a fixed description.
 */
#include "platform/audio/AudioError.h"

namespace quorin::audio {

Error audioError(AudioError code, std::string description) {
    return Error(kAudioErrorDomain, static_cast<std::int64_t>(code), std::move(description));
}

Error unreadableError(const Error& cause) {
    Error error = audioError(AudioError::unreadable, "The audio file cannot be read.");
    error.setUnderlying(cause);
    return error;
}

}  // namespace quorin::audio
