#pragma once
// What the sound engine needs of the platform's sound playing: a sound loaded from a file that can
// start, stop and tell whether it plays, and that reports once when it stops playing. The
// application's player plays through Qt Multimedia; tests give their own.

#include <functional>
#include <memory>

#include <QString>

namespace quorin {

class PlayableSound {
public:
    virtual ~PlayableSound() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // The sound in the file at `path`, or null when it cannot be loaded. `finished` runs on the
    // main thread when the sound stops playing, at its end or when stopped, while it lives; always
    // in a later turn, never inside play() or stop().
    virtual std::unique_ptr<PlayableSound> load(const QString& path, std::function<void()> finished) = 0;
};

}  // namespace quorin
