/*
 * Checks that the sound engine plays one sound at a time and drops it on a stop, a replacement or
 * a report that it ended. A recording player stands in for real audio: it logs play and stop calls
 * and keeps the callbacks given to load, so a test can fire an end report whenever it likes, even
 * too late. The engine asks a path function for the file first and the player for a playable
 * second, and either may come back empty. The last two tests cover the sound table and the bundled
 * files.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SpecificTools/Sources/Sounds/SoundEngine.h"

namespace quorin {
namespace {

// Sounds that play until stopped or told they ended; the log shows what the engine did to them.
class RecordingPlayer final : public SoundPlayer {
public:
    // Writes into its player's log through a reference, so the player must outlive it.
    class Playable final : public PlayableSound {
    public:
        Playable(RecordingPlayer& player, QString name) : player_(player), name_(std::move(name)) {}
        void play() override {
            playing_ = true;
            player_.log.push_back("play " + name_.toStdString());
        }
        void stop() override {
            playing_ = false;
            player_.log.push_back("stop " + name_.toStdString());
        }
        bool isPlaying() const override { return playing_; }

    private:
        RecordingPlayer& player_;
        QString name_;
        bool playing_ = false;
    };

    std::unique_ptr<PlayableSound> load(const QString& path, std::function<void()> finished) override {
        // The callback is stored before the path is checked, so a failed load leaves an entry too
        // and the list follows the order of loads: front() is the first sound, back() the latest.
        finishReports.push_back(std::move(finished));
        if (path.contains("Broken")) return nullptr;
        return std::make_unique<Playable>(*this, path);
    }

    std::vector<std::string> log;
    std::vector<std::function<void()>> finishReports;
};

struct EngineFixture {
    // Declared before the engine, which takes it on construction, and therefore destroyed after
    // it.
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    // Start has no file in this bundle and the achievement sound does not load.
    SoundEngine engine{player, [](Sound sound) -> std::optional<QString> {
                           if (sound == Sound::start) return std::nullopt;
                           if (sound == Sound::achievementNotification) return QString("Broken.wav");
                           return QString::fromStdString(soundFileName(sound));
                       }};
};

TEST(SoundEngineTests, ANewSoundStopsThePreviousOneBeforeItStarts) {
    EngineFixture f;
    f.engine.play(Sound::tutorial);
    f.engine.play(Sound::scanComplete);
    EXPECT_EQ(f.player->log,
              (std::vector<std::string>{"play Tutorial.wav", "stop Tutorial.wav", "play ScanComplete.wav"}));
    ASSERT_NE(f.engine.currentSound(), nullptr);
    EXPECT_TRUE(f.engine.currentSound()->isPlaying());
}

TEST(SoundEngineTests, ASoundThatCannotPlayStopsTheCurrentOneAndLeavesTheEngineIdle) {
    // The two fail at different steps, one for want of a path and one in load, and must leave the
    // same state. No Playable is made for them, so they write nothing to the log.
    for (Sound unplayable : {Sound::start, Sound::achievementNotification}) {
        SCOPED_TRACE(static_cast<int>(unplayable));
        EngineFixture f;
        f.engine.play(Sound::cleanComplete);
        f.engine.play(unplayable);
        EXPECT_EQ(f.player->log, (std::vector<std::string>{"play CleanComplete.wav", "stop CleanComplete.wav"}));
        EXPECT_EQ(f.engine.currentSound(), nullptr);
    }
}

TEST(SoundEngineTests, SwitchedOffSoundsStartNothingAndLeaveAPlayingSoundAlone) {
    EngineFixture f;
    f.engine.play(Sound::tutorial);
    // The switch only holds back later play calls. The refusal has to come before the step that
    // stops the current sound, or Tutorial.wav would be cut off here.
    f.engine.setSoundsEnabled(false);
    f.engine.play(Sound::rankIncreased);
    EXPECT_EQ(f.player->log, (std::vector<std::string>{"play Tutorial.wav"}));
    ASSERT_NE(f.engine.currentSound(), nullptr);
    EXPECT_TRUE(f.engine.currentSound()->isPlaying());
}

TEST(SoundEngineTests, AFinishReportOfTheCurrentSoundMakesTheEngineIdle) {
    EngineFixture f;
    f.engine.play(Sound::tutorial);
    // The one stop in the log below comes from this report: the engine holds no sound afterwards,
    // so its own stop() adds nothing.
    f.player->finishReports.back()();
    EXPECT_EQ(f.engine.currentSound(), nullptr);
    f.engine.stop();  // nothing left to stop
    EXPECT_EQ(f.player->log, (std::vector<std::string>{"play Tutorial.wav", "stop Tutorial.wav"}));
}

TEST(SoundEngineTests, ALateFinishReportOfACutOffSoundLeavesTheNewOnePlaying) {
    EngineFixture f;
    f.engine.play(Sound::tutorial);
    f.engine.play(Sound::scanComplete);
    // front() belongs to Tutorial.wav, which was already replaced. The engine must tell whose
    // report it gets, or ScanComplete.wav would be dropped halfway.
    f.player->finishReports.front()();
    ASSERT_NE(f.engine.currentSound(), nullptr);
    EXPECT_TRUE(f.engine.currentSound()->isPlaying());
}

TEST(SoundEngineTests, AFinishReportAfterTheEngineIsGoneDoesNothing) {
    auto player = std::make_shared<RecordingPlayer>();
    {
        // The player outlives the engine, and the stored callback with it. Leaving the block stops
        // Start.wav; after that the callback must not touch the destroyed engine.
        SoundEngine engine(player, [](Sound sound) { return QString::fromStdString(soundFileName(sound)); });
        engine.play(Sound::start);
    }
    player->finishReports.back()();
    EXPECT_EQ(player->log, (std::vector<std::string>{"play Start.wav", "stop Start.wav"}));
}

TEST(SoundEngineTests, RawValuesAndFileNamesFollowTheTable) {
    const std::map<int, std::string> expected = {{0, "Tutorial.wav"},      {1, "Start.wav"},
                                                 {2, "ScanComplete.wav"},  {3, "CleanComplete.wav"},
                                                 {4, "AchievementNotification.wav"}, {5, "RankIncreased.wav"}};
    for (const auto& [raw, name] : expected) {
        auto sound = soundFromRawValue(raw);
        ASSERT_TRUE(sound.has_value()) << raw;
        EXPECT_EQ(soundFileName(*sound), name);
    }
    // The nearest values outside 0 to 5 give nothing and are not moved into the range.
    EXPECT_FALSE(soundFromRawValue(-1).has_value());
    EXPECT_FALSE(soundFromRawValue(6).has_value());
}

TEST(SoundEngineTests, EverySoundHasItsFileInTheModuleBundle) {
    for (Sound sound : kAllSounds) {
        auto path = soundPath(sound);
        ASSERT_TRUE(path.has_value()) << soundFileName(sound);
        // Only the end is compared, as the folder that holds the bundle depends on the
        // installation.
        EXPECT_TRUE(path->endsWith(QString::fromStdString("/Sounds/" + soundFileName(sound))));
    }
}

}  // namespace
}  // namespace quorin
