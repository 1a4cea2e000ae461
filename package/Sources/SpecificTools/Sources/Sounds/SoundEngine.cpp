/*
 * Plays one sound at a time and tells finish reports apart by a generation number. Both play and
 * stop raise it, so a report counts only while its own sound is current.
 */
#include "SpecificTools/Sources/Sounds/SoundEngine.h"

namespace quorin {

SoundEngine::SoundEngine(std::shared_ptr<SoundPlayer> player, PathLookup paths)
    : player_(std::move(player)),
      paths_(paths ? std::move(paths) : PathLookup([](Sound sound) { return soundPath(sound); })),
      self_(std::make_shared<SoundEngine*>(this)) {}

SoundEngine::~SoundEngine() {
    self_.reset();
    stop();
}

void SoundEngine::play(Sound sound) {
    if (!soundsEnabled_) return;
    // The old sound is cut off before the lookup, so it ends even when the new one has no file or
    // fails to load.
    stop();
    auto path = paths_(sound);
    if (!path) return;
    // From a fresh engine, the first play stops at 1 and loads with 2; the next uses 3 and 4, so a
    // late report carrying 2 is ignored.
    const std::uint64_t generation = ++currentGeneration_;
    std::weak_ptr<SoundEngine*> engine = self_;
    auto loaded = player_->load(*path, [engine, generation] {
        if (auto alive = engine.lock()) (*alive)->soundDidFinish(generation);
    });
    if (!loaded) return;
    current_ = std::move(loaded);
    current_->play();
}

void SoundEngine::stop() {
    // Cleared before stopping, so a finish report the stop makes at once finds nothing to do.
    auto sound = std::move(current_);
    ++currentGeneration_;
    if (sound && sound->isPlaying()) sound->stop();
}

void SoundEngine::soundDidFinish(std::uint64_t generation) {
    if (generation != currentGeneration_) return;
    stop();
}

}  // namespace quorin
