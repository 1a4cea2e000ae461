/*
 * Plays sound files through one cached QSoundEffect per path. load() finds or creates the effect
 * and wraps it in a sound that forwards play and stop to it and reports back through the finished
 * callback. Sounds loaded from the same path share that effect, so starting or stopping one shows
 * in the others' isPlaying().
 */
#include "app/Sources/Application/QtSoundPlayer.h"

#include <QFileInfo>
#include <QObject>

namespace quorin::app {

namespace {

class QtPlayableSound final : public PlayableSound {
public:
    QtPlayableSound(QSoundEffect& effect, std::function<void()> finished)
        : effect_(effect), finished_(std::move(finished)) {
        // Queued, so a report never runs inside play() or stop(); the connections go with this
        // sound's context, so a later sound of the same file gets none of its reports.
        QObject::connect(
            &effect_, &QSoundEffect::playingChanged, &context_,
            [this] {
                if (!effect_.isPlaying()) finished_();
            },
            Qt::QueuedConnection);
        QObject::connect(
            &effect_, &QSoundEffect::statusChanged, &context_,
            [this] {
                if (effect_.status() == QSoundEffect::Error) finished_();
            },
            Qt::QueuedConnection);
    }

    void play() override { effect_.play(); }
    void stop() override { effect_.stop(); }
    bool isPlaying() const override { return effect_.isPlaying(); }

private:
    QSoundEffect& effect_;
    std::function<void()> finished_;
    // Declared last, so it is destroyed first: the connections and their pending calls are gone
    // before finished_ is.
    QObject context_;
};

}  // namespace

QUrl soundSourceUrl(const QString& path) {
    // ":/a.wav" becomes "qrc:/a.wav".
    if (path.startsWith(QStringLiteral(":/"))) return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

std::unique_ptr<PlayableSound> QtSoundPlayer::load(const QString& path, std::function<void()> finished) {
    // Refused before the map is touched, so a missing file or a folder gains no entry.
    if (!QFileInfo(path).isFile()) return nullptr;
    auto& effect = effects_[path];
    if (!effect) {
        effect = std::make_unique<QSoundEffect>();
        effect->setSource(soundSourceUrl(path));
    }
    return std::make_unique<QtPlayableSound>(*effect, std::move(finished));
}

QSoundEffect::Status QtSoundPlayer::status(const QString& path) const {
    auto found = effects_.find(path);
    return found == effects_.end() ? QSoundEffect::Null : found->second->status();
}

}  // namespace quorin::app
