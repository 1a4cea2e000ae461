#pragma once
// The application's short interface sounds and the files that hold them in the module's bundle.

#include <optional>
#include <string>

#include <QString>

namespace quorin {

enum class Sound : int {
    tutorial = 0,
    start = 1,
    scanComplete = 2,
    cleanComplete = 3,
    achievementNotification = 4,
    rankIncreased = 5,
};

inline constexpr Sound kAllSounds[] = {Sound::tutorial,      Sound::start,
                                       Sound::scanComplete,  Sound::cleanComplete,
                                       Sound::achievementNotification, Sound::rankIncreased};

// None for a raw value outside the table.
std::optional<Sound> soundFromRawValue(int rawValue);
// "Tutorial.wav", "Start.wav", …
std::string soundFileName(Sound sound);
// The sound's resource in the bundle rooted at `bundleRoot` ("<root>/Sounds/<file name>"), or none
// when the bundle has no such file.
std::optional<QString> soundPath(Sound sound, const QString& bundleRoot);
// The same in the SpecificTools module's bundle.
std::optional<QString> soundPath(Sound sound);

}  // namespace quorin
