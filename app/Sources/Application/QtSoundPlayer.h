#pragma once
// The application's sound player: Qt Multimedia's QSoundEffect, which decodes the short WAV
// files of the interface sounds and plays them on the default audio output. Each file is loaded
// once and kept for the player's life, so a sound starts without decoding again. Without an audio
// device a sound loads but stays silent. Main thread only; the player outlives its sounds.

#include <map>
#include <memory>

#include <QSoundEffect>
#include <QString>
#include <QUrl>

#include "SpecificTools/Sources/Sounds/SoundPlayer.h"

namespace quorin::app {

class QtSoundPlayer final : public SoundPlayer {
public:
    std::unique_ptr<PlayableSound> load(const QString& path, std::function<void()> finished) override;
    // How far the file's loading got; Null for a file never asked for.
    QSoundEffect::Status status(const QString& path) const;

private:
    std::map<QString, std::unique_ptr<QSoundEffect>> effects_;
};

// "qrc:" URLs for compiled-in resources (":/…"), file URLs for everything else.
QUrl soundSourceUrl(const QString& path);

}  // namespace quorin::app
