/*
 * Checks digests taken over the audio payload of a file, leaving out its tags and container
 * structure. Each test builds its fixtures in a temporary directory, has subjectOf describe them,
 * and passes the subject to ExactHashCalculator for a full or a sampled digest. The expected
 * digests come from referenceDigest over the bare payload bytes, so a tag or header byte that
 * slipped into the hash would show as a mismatch. The failure tests replace a file after its
 * subject was taken, refuse admission, or supply contents and sizes that do not fit, and then
 * compare error codes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashing.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingPlanner.h"
#include "HashingTestSupport.h"
#include "platform/audio/tests/AudioFixtures.h"

namespace quorin {
namespace {

using namespace audio::fixtures;
using hashing_testing::failsWith;
using hashing_testing::RecordingAdmission;
using hashing_testing::referenceDigest;
using hashing_testing::subjectOf;
using testing::TempDir;

using hashing_testing::MiB;

// Without contentSize the calculator has to find the payload's length in the file itself. With
// one, the length must match exactly: one byte more or less is an error, as EachFailureHasItsCode
// shows.
Result<ExactFileHash> audioDigestOf(const std::filesystem::path& path, std::optional<std::int64_t> contentSize = {},
                                    DiskAdmission& admission = defaultDiskAdmission()) {
    return ExactHashCalculator::createExactFileHash(subjectOf(path), contentSize, HashKind::exactAudioContent, admission);
}

Result<SampledDigest> audioSampleOf(const std::filesystem::path& path, std::optional<std::int64_t> contentSize = {}) {
    return ExactHashCalculator::createSampledDigest(subjectOf(path), contentSize, HashKind::exactAudioContent);
}

// The two files share the same frames but differ in what stands before and after them: an ID3v2
// and an ID3v1 tag in one, a different ID3v2 and an APE tag in the other. Both ends of the payload
// therefore have to be found correctly for the digests to agree.
TEST(ExactAudioHashingTests, TheSamePayloadUnderDifferentTagsHasOneAudioDigestAndTwoFileDigests) {
    TempDir dir;
    const std::string frames = mp3Frames(40);
    const auto plain = dir.write("plain.mp3", id3v2Tag({{"TIT2", "Song"}}) + frames + id3v1Tag("Song"));
    const auto retagged = dir.write("retagged.mp3", id3v2Tag({{"TIT2", "Other"}, {"TPE1", "Someone"}}, 4, 200) +
                                                        frames + apeTag("Title", "Other"));

    // One call is given the payload size and the other is not, so the equality below also shows
    // that both ways of learning the size lead to the same hash.
    auto plainAudio = audioDigestOf(plain, std::int64_t(frames.size()));
    auto retaggedAudio = audioDigestOf(retagged);  // content size found in the file
    ASSERT_TRUE(plainAudio.ok()) << describe(plainAudio.error());
    ASSERT_TRUE(retaggedAudio.ok()) << describe(retaggedAudio.error());
    EXPECT_EQ(plainAudio.value(), retaggedAudio.value());
    EXPECT_EQ(plainAudio->hexDigest(), referenceDigest(frames));
    EXPECT_EQ(plainAudio->size, std::int64_t(frames.size()));
    EXPECT_EQ(plainAudio->kind, HashKind::exactAudioContent);

    // HashKind::exact covers the tags too, so here the same two files must differ.
    auto plainFile = ExactHashCalculator::createExactFileHash(subjectOf(plain), std::nullopt, HashKind::exact);
    auto retaggedFile = ExactHashCalculator::createExactFileHash(subjectOf(retagged), std::nullopt, HashKind::exact);
    ASSERT_TRUE(plainFile.ok() && retaggedFile.ok());
    EXPECT_NE(plainFile->data, retaggedFile->data);

    // The counterpart: the tags of plain.mp3 around different frames. Without it, a digest that
    // ignored the frames could pass the equality above.
    const auto otherTake = dir.write("other.mp3", id3v2Tag({{"TIT2", "Song"}}) + mp3Frames(40, 9) + id3v1Tag("Song"));
    auto otherAudio = audioDigestOf(otherTake);
    ASSERT_TRUE(otherAudio.ok());
    EXPECT_NE(otherAudio.value(), plainAudio.value());
}

TEST(ExactAudioHashingTests, APayloadSplitOverSeveralRangesIsDigestedAndSampledAcrossThem) {
    TempDir dir;
    // The media bytes are cut at 5 MiB + 3 into two mdat boxes with a moov box between them. The
    // odd 3 bytes keep the seam off any chunk boundary: it falls inside chunk 1, which spans 4 to
    // 8 MiB of the payload.
    const std::string media = filler(std::size_t(20 * MiB), 4);
    const std::string moov = mp4Box("moov", mp4Box("udta", "tags"));
    const auto path = dir.write("split.m4a", ftypBox() + mp4Box("mdat", media.substr(0, 5 * MiB + 3)) + moov +
                                                 mp4Box("mdat", media.substr(5 * MiB + 3)));
    auto full = audioDigestOf(path);
    ASSERT_TRUE(full.ok()) << describe(full.error());
    // Equal to the digest of the uncut media, so neither the second mdat header nor the moov box
    // between the ranges is hashed.
    EXPECT_EQ(full->hexDigest(), referenceDigest(media));

    // Four 4 MiB chunks of a 20 MiB payload: chunks 0, 1, 2 and the last, the second crossing the
    // boxes' seam.
    auto sample = audioSampleOf(path);
    ASSERT_TRUE(sample.ok());
    EXPECT_FALSE(sample->coversWholeContent);
    EXPECT_EQ(sample->sampledByteCount, 16 * MiB);
    // The sample is wrapped in an ExactFileHash of size 0 just to get its hexadecimal form. The
    // reference leaves out 12 to 16 MiB, which is chunk 3, the one chunk of five that is not
    // sampled.
    EXPECT_EQ((ExactFileHash{sample->data, 0}.hexDigest()),
              referenceDigest(media.substr(0, 12 * MiB) + media.substr(16 * MiB)));
}

// A WAV payload larger than a sample is sampled in chunks whatever the letter case of its name, as
// the same bytes under another name are: samples of different plans would never meet.
TEST(ExactAudioHashingTests, AWavePayloadIsSampledAsItsCopyUnderAnotherName) {
    TempDir dir;
    // 17 MiB is just above the 16 MiB that four 4 MiB chunks can hold, so a fifth chunk exists and
    // the sample cannot cover the whole payload.
    const std::string samples = filler(std::size_t(17 * MiB), 8);
    const std::string wave = wavFile({wavFormatChunk(), listInfoChunk("Take"), riffChunk("data", samples)});
    auto other = audioSampleOf(dir.write("take.bin", wave));
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(other->coversWholeContent);
    for (const char* name : {"take.wav", "TAKE.WAV", "Take.wAv"}) {
        const auto path = dir.write(name, wave);
        auto sample = audioSampleOf(path);
        ASSERT_TRUE(sample.ok()) << name;
        EXPECT_FALSE(sample->coversWholeContent) << name;
        EXPECT_EQ(sample->data, other->data) << name;
        // The full digest must cover the data chunk's bytes alone, without the format and list
        // chunks that precede it.
        auto full = audioDigestOf(path);
        ASSERT_TRUE(full.ok());
        EXPECT_EQ(full->hexDigest(), referenceDigest(samples)) << name;
    }
}

// Each row pairs a file and an optional content size with the code and the text expected for it.
// The same container yields different codes depending on the size: without one, finding the size
// fails; with 300 given, that step is passed and the read fails instead.
TEST(ExactAudioHashingTests, EachFailureHasItsCode) {
    TempDir dir;
    const std::string frames = mp3Frames(10);
    const auto song = dir.write("song.mp3", id3v2Tag({{"TIT2", "Song"}}) + frames);
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::optional<std::int64_t> contentSize;
        ExactHashingError expected;
        const char* logText;
    };
    const std::vector<Case> cases = {
        {"tags and no audio", dir.write("tags-only.mp3", id3v2Tag({{"TIT2", "Nothing"}})), std::nullopt,
         ExactHashingError::exactAudioHashingFailedToAnalyze, "Exact audio hashing failed to analyze"},
        {"an empty data chunk", dir.write("empty.wav", wavFile({wavFormatChunk(), riffChunk("data", "")})), std::nullopt,
         ExactHashingError::exactAudioHashingFailedToAnalyze, "Exact audio hashing failed to analyze"},
        {"a content size of 0", song, 0, ExactHashingError::exactAudioHashingFailedToAnalyze,
         "Exact audio hashing failed to analyze"},
        {"a container without tag-invariant payload", dir.write("a.ogg", "OggS" + filler(300, 1)), std::nullopt,
         ExactHashingError::exactAudioHashingFailedToFetchContentSize, "Exact audio hashing failed to fatch content size"},
        {"such a container with a content size", dir.write("b.ogg", "OggS" + filler(300, 1)), 300,
         ExactHashingError::exactAudioHashingFailedToRead, "Exact audio hashing failed to read"},
        {"a payload shorter than expected", song, std::int64_t(frames.size()) + 1,
         ExactHashingError::exactAudioHashingFailedToRead, "Exact audio hashing failed to read"},
        {"a payload longer than expected", song, std::int64_t(frames.size()) - 1,
         ExactHashingError::exactAudioHashingFailedToRead, "Exact audio hashing failed to read"},
        {"no audio at all", dir.write("notes.mp3", "just some words, no frames"), std::nullopt,
         ExactHashingError::exactAudioHashingFailedToOpen, "Exact audio hashing failed to open"},
    };
    for (const auto& c : cases) {
        auto full = audioDigestOf(c.path, c.contentSize);
        ASSERT_TRUE(failsWith(full, c.expected)) << c.name << ": " << (full.ok() ? "succeeded" : describe(full.error()));
        EXPECT_EQ(full.error().description(), c.logText) << c.name;
        // The sampled digest has to fail with the same code as the full one, so a caller can treat
        // both alike.
        EXPECT_TRUE(failsWith(audioSampleOf(c.path, c.contentSize), c.expected)) << c.name;
    }
}

TEST(ExactAudioHashingTests, OnlyTheAudioFileTheWalkSawIsOpened) {
    TempDir dir;
    const std::string bytes = id3v2Tag({{"TIT2", "Song"}}) + mp3Frames(10);
    const auto fifoPath = dir.write("fifo.mp3", bytes);
    // The subject is taken while the path is still a regular file, so it describes that file and
    // not the FIFO that follows. The removal comes next because mkfifo fails on a name that
    // exists.
    const auto fifoSubject = subjectOf(fifoPath);
    std::filesystem::remove(fifoPath);
    ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);

    const auto replacedPath = dir.write("replaced.mp3", bytes);
    const auto replacedSubject = subjectOf(replacedPath);
    // The replacement is written while the original still exists, so the two cannot share an inode
    // number. The rename then puts identical bytes under the old path, which leaves the file's
    // identity, not its content, as the ground for refusal.
    dir.write("new.mp3", bytes);
    std::filesystem::rename(dir.path() / "new.mp3", replacedPath);

    for (const auto* subject : {&fifoSubject, &replacedSubject}) {
        auto hash = ExactHashCalculator::createExactFileHash(*subject, std::nullopt, HashKind::exactAudioContent);
        EXPECT_TRUE(failsWith(hash, ExactHashingError::exactAudioHashingFailedToOpen)) << subject->url->native();
    }
}

// The file is not evicted from the page cache first, yet both calls are expected to ask for
// admission. A session count of 0 afterwards means the session was closed again once the digest
// was done.
TEST(ExactAudioHashingTests, ReadsInsideOneSessionAndARefusalIsFailedToGainAccess) {
    TempDir dir;
    const auto song = dir.write("song.mp3", mp3Frames(10));
    RecordingAdmission admission;
    ASSERT_TRUE(audioDigestOf(song, std::nullopt, admission).ok());
    EXPECT_EQ(admission.purposes(), std::vector<std::string>{"calculateExactAudioHash(_:)"});
    EXPECT_EQ(admission.openSessions(), 0);

    RecordingAdmission refusing(false);
    auto refused = audioDigestOf(song, std::nullopt, refusing);
    ASSERT_TRUE(failsWith(refused, ExactHashingError::exactAudioHashingFailedToGainAccess));
    EXPECT_EQ(refused.error().description(), "Exact audio hashing failed to gain access");
}

}  // namespace
}  // namespace quorin
