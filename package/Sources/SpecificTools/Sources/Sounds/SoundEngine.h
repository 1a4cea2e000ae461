#pragma once
// SoundEngine plays the interface sounds, one at a time: a new sound cuts the previous one off.
// With sounds switched off nothing new starts; a sound already playing goes on.
//
// A finish report from a sound that is no longer the current one (one cut off by a newer sound)
// changes nothing, so a late report never silences the sound that replaced it.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "SpecificTools/Sources/Sounds/Sound.h"
#include "SpecificTools/Sources/Sounds/SoundPlayer.h"

namespace quorin {

class SoundEngine {
public:
    using PathLookup = std::function<std::optional<QString>(Sound)>;

    // `paths`: where each sound's file is (by default the module's bundle).
    explicit SoundEngine(std::shared_ptr<SoundPlayer> player, PathLookup paths = nullptr);
    virtual ~SoundEngine();

    bool soundsEnabled() const { return soundsEnabled_; }
    void setSoundsEnabled(bool enabled) { soundsEnabled_ = enabled; }
    // The sound now playing or last started; null when idle.
    const PlayableSound* currentSound() const { return current_.get(); }

    virtual void play(Sound sound);
    virtual void stop();

private:
    void soundDidFinish(std::uint64_t generation);

    std::shared_ptr<SoundPlayer> player_;
    PathLookup paths_;
    bool soundsEnabled_ = true;
    std::unique_ptr<PlayableSound> current_;
    std::uint64_t currentGeneration_ = 0;
    // Finish reports hold this weakly, so one arriving after the engine is gone does nothing.
    std::shared_ptr<SoundEngine*> self_;
};

}  // namespace quorin
