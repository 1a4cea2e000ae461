// TagLib reading as a program without it linked in meets it: through the module the build made,
// loaded with dlopen. This test program links it in too, so the module's table is told apart from
// the linked one.

#include "platform/audio/AudioCodecs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/audio/AudioError.h"
#include "platform/audio/tests/AudioFixtures.h"
#include "platform/codecs/CodecModule.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin::audio;
using namespace quorin::audio::fixtures;
using quorin::fileio::ReadOnlyFile;
using quorin::testing::TempDir;

namespace {

// Finds and loads the module once, on first use, and shares it between the tests. If either step
// fails, the exception fails the calling test with the error's description. Of the two
// dereferences, the first opens the result and the second follows the pointer to the table.
const AudioCodecs& moduleCodecs() {
    static const auto loaded = quorin::codecs::findModule(kAudioCodecsModuleName).andThen(loadAudioCodecs);
    if (!loaded) throw std::runtime_error(quorin::describe(loaded.error()));
    return **loaded;
}

}  // namespace

TEST(AudioCodecsModuleTests, theBuiltModuleReadsTagsAndProperties) {
    const AudioCodecs& codecs = moduleCodecs();
    ASSERT_TRUE(audioCodecs().ok());
    // Comparing addresses proves that the calls below go through the loaded module.
    EXPECT_NE(&codecs, *audioCodecs()) << "the module's table must not be the linked-in one";

    TempDir dir;
    const auto path = dir.write("song.mp3", id3v2Tag({{"TIT2", "Module Title"}, {"TPE1", "Module Artist"}}) + mp3Frames(100));
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok()) << quorin::describe(file.error());
    auto facts = codecs.readTags(*file, AudioContainer::mpegAudio);
    ASSERT_TRUE(facts.ok()) << quorin::describe(facts.error());
    EXPECT_EQ(facts->title, "Module Title");
    EXPECT_EQ(facts->artist, "Module Artist");
    // The tag has no TALB frame, and a missing field must be nullopt, not an empty string.
    EXPECT_EQ(facts->album, std::nullopt);
    EXPECT_EQ(facts->bitrateKbps, 128u);
    // 100 frames of 1152 samples at 44100 Hz last about 2.61 s; the tolerance leaves room for
    // TagLib's own estimate.
    EXPECT_NEAR(facts->durationSeconds, 100 * 1152 / 44100.0, 0.1);
    EXPECT_EQ(facts->contentSize, std::nullopt) << "the payload's size is the locator's to give";
}

TEST(AudioCodecsModuleTests, theBuiltModuleRefusesWhatTagLibCannotRead) {
    TempDir dir;
    auto file = ReadOnlyFile::open(dir.write("noise.flac", filler(600, 3)));
    ASSERT_TRUE(file.ok()) << quorin::describe(file.error());
    // The file opens and reads normally, so the error has to come from parsing:
    // malformedStructure, not unreadable.
    auto facts = moduleCodecs().readTags(*file, AudioContainer::flac);
    ASSERT_FALSE(facts.ok());
    EXPECT_TRUE(facts.error().is(kAudioErrorDomain, static_cast<std::int64_t>(AudioError::malformedStructure)))
        << quorin::describe(facts.error());
}

TEST(AudioCodecsModuleTests, aModuleThatIsNotThereIsAnErrorValue) {
    // The path goes straight to loadAudioCodecs, so findModule plays no part in this result.
    const std::filesystem::path missing = "/nonexistent/lib/quorin/quorin_audio_codecs.so";
    auto loaded = loadAudioCodecs(missing);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().is(quorin::codecs::kCodecModuleErrorDomain,
                                  static_cast<std::int64_t>(quorin::codecs::CodecModuleError::notLoadable)));
    // The error must also name the path that was tried.
    EXPECT_EQ(loaded.error().infoString(quorin::Error::kFilePathKey), missing.string());
}
