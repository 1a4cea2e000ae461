/*
 * Checks that Qt can decode the compiled-in sounds through the app's player, that the engine over
 * that player lets go of its sound when stopped, and how a path turns into a source URL. Sounds
 * load asynchronously, so the tests wait in finishedLoading before they judge a status.
 */
#include "app/Sources/Application/QtSoundPlayer.h"

#include <QTest>

#include <gtest/gtest.h>

#include "SpecificTools/Sources/Sounds/SoundEngine.h"

using namespace quorin;

namespace {
// The compiled-in bundle itself, so the tests start no module (and no log file).
const QString kBundleRoot = QStringLiteral(":/quorin-package_SpecificTools.bundle");

// Processes events while it waits, for at most 10 seconds, and returns false if time runs out. An
// error counts as finished too, so a caller that needs a playable sound must check for Ready
// itself.
bool finishedLoading(const app::QtSoundPlayer& player, const QString& path) {
    return QTest::qWaitFor(
        [&] {
            const auto status = player.status(path);
            return status == QSoundEffect::Ready || status == QSoundEffect::Error;
        },
        10000);
}
}  // namespace

// Every bundled sound decodes: a file Qt cannot read would end in the Error status instead.
TEST(QtSoundPlayerTests, EveryBundledSoundLoadsWithoutAnAudioDevice) {
    app::QtSoundPlayer player;
    for (Sound sound : kAllSounds) {
        SCOPED_TRACE(soundFileName(sound));
        auto path = soundPath(sound, kBundleRoot);
        ASSERT_TRUE(path.has_value());
        EXPECT_NE(player.load(*path, [] {}), nullptr);
        ASSERT_TRUE(finishedLoading(player, *path));
        EXPECT_EQ(player.status(*path), QSoundEffect::Ready);
    }
}

TEST(QtSoundPlayerTests, TheEngineOverTheAppsPlayerLeavesNothingPlayingWhenStopped) {
    auto player = std::make_shared<app::QtSoundPlayer>();
    SoundEngine engine(player, [](Sound sound) { return soundPath(sound, kBundleRoot); });
    engine.play(Sound::start);
    engine.play(Sound::scanComplete);
    ASSERT_NE(engine.currentSound(), nullptr);
    engine.stop();
    EXPECT_EQ(engine.currentSound(), nullptr);
    // A path with no file behind it gives null at once, not an effect that fails later.
    EXPECT_EQ(player->load(QStringLiteral(":/quorin-package_SpecificTools.bundle/Sounds/Nothing.wav"), [] {}),
              nullptr);
    // Waits for both sounds, though they were stopped, so that no loading is under way when the
    // player is destroyed.
    for (Sound sound : {Sound::start, Sound::scanComplete}) EXPECT_TRUE(finishedLoading(*player, *soundPath(sound, kBundleRoot)));
}

TEST(QtSoundPlayerTests, TheSourceOfACompiledInSoundIsAResourceUrl) {
    // The leading ":/" of a resource path becomes "qrc:/", while an ordinary path becomes a file
    // URL, whose space toString shows unescaped.
    EXPECT_EQ(app::soundSourceUrl(QStringLiteral(":/b.bundle/Sounds/Start.wav")).toString(),
              QStringLiteral("qrc:/b.bundle/Sounds/Start.wav"));
    EXPECT_EQ(app::soundSourceUrl(QStringLiteral("/tmp/a b.wav")).toString(), QStringLiteral("file:///tmp/a b.wav"));
}
