/*
 * Maps sounds to raw values, file names and paths, checking on disk that a file exists before its
 * path is given out.
 */
#include "SpecificTools/Sources/Sounds/Sound.h"

#include <QFileInfo>

#include "SpecificTools/Sources/SpecificToolsModule.h"

namespace quorin {

std::optional<Sound> soundFromRawValue(int rawValue) {
    // Searching the table instead of casting keeps out numbers without an enumerator: 5 gives
    // rankIncreased, 6 gives none.
    for (Sound sound : kAllSounds) {
        if (static_cast<int>(sound) == rawValue) return sound;
    }
    return std::nullopt;
}

std::string soundFileName(Sound sound) {
    switch (sound) {
        case Sound::tutorial: return "Tutorial.wav";
        case Sound::start: return "Start.wav";
        case Sound::scanComplete: return "ScanComplete.wav";
        case Sound::cleanComplete: return "CleanComplete.wav";
        case Sound::achievementNotification: return "AchievementNotification.wav";
        case Sound::rankIncreased: return "RankIncreased.wav";
    }
    // Reached only by a value that matches no enumerator. soundPath then ends at the folder
    // itself, which isFile turns down.
    return {};
}

std::optional<QString> soundPath(Sound sound, const QString& bundleRoot) {
    const QString path = bundleRoot + QStringLiteral("/Sounds/") + QString::fromStdString(soundFileName(sound));
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return path;
}

std::optional<QString> soundPath(Sound sound) {
    return soundPath(sound, SpecificToolsModule::instance().bundle().root());
}

}  // namespace quorin
