/*
 * Builds a small music folder from generated tags and frames, scans it once with exact-audio and
 * similar-audio matching enabled, and checks each kind of group separately.
 */
#include <gtest/gtest.h>

#include "ScanningService/tests/ScanTestSupport.h"
#include "platform/audio/tests/AudioFixtures.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;
using namespace quorin::scantest;
using namespace quorin::audio::fixtures;

namespace {

std::string track(const std::string& title, const std::string& artist, int frames, std::uint8_t seed) {
    // The album is the same for each track built here, so it cannot tell one song from another.
    return id3v2Tag({{"TIT2", title}, {"TPE1", artist}, {"TALB", "Four Seasons"}}) + mp3Frames(frames, seed);
}

}  // namespace

// Tracks that differ only in their tags share their audio; tracks with the same title and artist
// and nearly the same length are similar; a different song stays out of both.
TEST(ScanningAudio, RetaggedCopiesAndSimilarTracksAreFoundInOneScan) {
    quorin::testing::TempDir root;
    write(root.path() / "spring.mp3", track("Spring", "The Quartet", 400, 1));
    // Same frame count and seed as spring.mp3, so the audio is identical while title and artist
    // differ.
    write(root.path() / "copies" / "spring-retagged.mp3",
          id3v2Tag({{"TIT2", "Untitled 07"}, {"TPE1", "Unknown"}}, 4, 300) + mp3Frames(400, 1));
    write(root.path() / "summer.mp3", track("Summer", "The Quartet", 500, 2));
    // 520 frames against 500 is 4% longer, and the other seed gives different audio, so only the
    // similarity match can pair these.
    write(root.path() / "live" / "summer.mp3", track("Summer", "The Quartet", 520, 5));
    // As long as summer.mp3, so length alone must not make a match.
    write(root.path() / "winter.mp3", track("A Winter Song", "Other Players", 500, 3));

    auto request = requestFor(root.path());
    auto rules = rulesWithoutSizeThreshold();
    rules->setExactAudioContentMatchEnabled(true);
    rules->setSimilarsDetectionEnabled(true);
    rules->setSimilarAudioMatchAllowed(true);
    request.scanRules = rules;
    ScanningService service(nullptr);
    auto result = service.perform(request)->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());

    EXPECT_EQ(groupsOfKind(*result, EquivalenceKind::exactAudioHash, root.path()),
              (Groups{{"spring.mp3", "copies/spring-retagged.mp3"}}));
    EXPECT_EQ(groupsOfKind(*result, EquivalenceKind::similarAudio, root.path()),
              (Groups{{"summer.mp3", "live/summer.mp3"}}));
    // The tags are part of the file's bytes, so even the retagged copy is no whole-file duplicate.
    EXPECT_TRUE(exactGroups(*result, root.path()).empty());
}
