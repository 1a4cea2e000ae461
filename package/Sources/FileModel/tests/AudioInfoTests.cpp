/*
 * Exercises AudioInfo end to end: files are built from synthetic fixtures in a temporary folder,
 * read through URLs that carry the folder's secure access, and compared with known tags,
 * durations, bit rates and content sizes. Failures must arrive as AudioFileError values with the
 * audio layer's error beneath them, and folder access must be closed again after success and
 * failure alike. The remaining tests take AudioInfo through an archive, with hand-written archives
 * standing for absent, mistyped and out-of-range values.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "FileModel/Sources/ItemInfo/AudioFileError.h"
#include "FileModel/Sources/ItemInfo/AudioInfo.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "base/Sources/TZURLsAccessController.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioTagReader.h"
#include "platform/audio/tests/AudioFixtures.h"

using namespace quorin;
using namespace quorin::audio::fixtures;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;
using filemodeltest::TempDir;

namespace {

// A file of the folder, reachable the way scanned items are: through the folder's secure access.
FileUrl scannedURL(const TempDir& dir, const std::string& name) {
    FileUrl url(dir.path() / name, false);
    // Without this parent access a read ends in accessFailed before the file is looked at, as the
    // failure test shows.
    url.setSecureAccessURL(FileUrl(dir.path(), true));
    return url;
}

bool noAccessLeftOpen(const TempDir& dir) {
    // An absent count means the controller holds nothing for the folder, which is as good as zero.
    // The value is read only after that check.
    const auto count = TZURLsAccessController::defaultURLsAccessController().proposesCount(FileUrl(dir.path(), true));
    return !count || *count == 0;
}

// Puts tags on both sides of the frames: ID3v2 in front, APE and ID3v1 behind. A content size
// equal to the frames' size therefore shows that both ends were left out. The album tag is present
// but empty.
std::string taggedMp3(const std::string& frames) {
    return id3v2Tag({{"TIT2", "The Title"}, {"TPE1", "The Artist"}, {"TALB", ""}}) + frames +
           apeTag("Comment", "x") + id3v1Tag("");
}

// The title chunk comes before the samples, so a reader has to step over it to reach the data and
// must not count it as content.
std::string waveWithTitle(const std::string& samples) {
    return wavFile({wavFormatChunk(), listInfoChunk("Wave Title"), riffChunk("data", samples)});
}

// A failed ASSERT leaves this helper but not the test that called it, so a caller that goes on to
// use the error must check the result again.
void expectAudioFileError(const Result<AudioInfoPtr>& result, AudioFileError expected, const char* name) {
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().domain(), kAudioFileErrorDomain) << name;
    EXPECT_EQ(result.error().code(), static_cast<std::int64_t>(expected)) << name << ": " << describe(result.error());
}

}  // namespace

TEST(AudioInfoTests, ReadsTagsDurationBitRateAndTheSameContentSizeUnderAnyTags) {
    TempDir dir;
    const std::string frames = mp3Frames(200);
    dir.write("tagged.mp3", taggedMp3(frames));
    dir.write("plain.mp3", frames);

    auto tagged = AudioInfo::read(scannedURL(dir, "tagged.mp3"));
    ASSERT_TRUE(tagged.ok()) << describe(tagged.error());
    EXPECT_EQ((*tagged)->title(), "The Title");
    EXPECT_EQ((*tagged)->artist(), "The Artist");
    EXPECT_EQ((*tagged)->album(), std::nullopt);  // an empty tag is no tag
    // AudioInfo gives bits per second, whereas the tag reader states kilobits: 128 becomes 128000.
    EXPECT_EQ((*tagged)->bitrate(), 128000u);
    // Each frame holds 1152 samples, so 200 frames at 44100 Hz last 230400 / 44100, about 5.22
    // seconds.
    EXPECT_NEAR((*tagged)->duration(), 200 * 1152 / 44100.0, 0.1);
    EXPECT_EQ((*tagged)->contentSize(), static_cast<std::int64_t>(frames.size()));

    auto plain = AudioInfo::read(scannedURL(dir, "plain.mp3"));
    ASSERT_TRUE(plain.ok()) << describe(plain.error());
    EXPECT_EQ((*plain)->title(), std::nullopt);
    // Files with the same sound but different tags must agree on this size.
    EXPECT_EQ((*plain)->contentSize(), (*tagged)->contentSize());
    // Checked after both reads, so an access left open by either one would show.
    EXPECT_TRUE(noAccessLeftOpen(dir));
}

// The name's extension switches tags and bit rate off, whatever its case, while duration and
// content size are still read from the bytes.
TEST(AudioInfoTests, AWavNameInAnyCaseReadsNoTagsAndNoBitRate) {
    TempDir dir;
    const std::string samples = filler(176400, 2);  // one second of 16-bit stereo at 44.1 kHz
    const std::string frames = mp3Frames(40);
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t contentSize;
    };
    // The last entry puts tagged MP3 bytes under a WAV name. Its expected size is that of the
    // frames alone, so the tags are still recognised and skipped although none of them is
    // reported.
    const std::vector<Case> cases = {
        {"a.wav", waveWithTitle(samples), static_cast<std::int64_t>(samples.size())},
        {"b.WAV", waveWithTitle(samples), static_cast<std::int64_t>(samples.size())},
        {"c.Wav", waveWithTitle(samples), static_cast<std::int64_t>(samples.size())},
        {"mp3 content.wAv", taggedMp3(frames), static_cast<std::int64_t>(frames.size())},
    };
    for (const auto& c : cases) {
        dir.write(c.name, c.bytes);
        auto info = AudioInfo::read(scannedURL(dir, c.name));
        ASSERT_TRUE(info.ok()) << c.name << ": " << describe(info.error());
        EXPECT_GT((*info)->duration(), 0.0) << c.name;
        EXPECT_EQ((*info)->contentSize(), c.contentSize) << c.name;
        EXPECT_EQ((*info)->title(), std::nullopt) << c.name;
        EXPECT_EQ((*info)->artist(), std::nullopt) << c.name;
        EXPECT_EQ((*info)->album(), std::nullopt) << c.name;
        EXPECT_EQ((*info)->bitrate(), std::nullopt) << c.name;
    }

    // The same WAVE content under another name: the container still comes from the content.
    dir.write("recording.audio", waveWithTitle(samples));
    auto renamed = AudioInfo::read(scannedURL(dir, "recording.audio"));
    ASSERT_TRUE(renamed.ok()) << describe(renamed.error());
    EXPECT_EQ((*renamed)->title(), "Wave Title");
    // 44100 samples of 16 bits in two channels make 1411200 bits per second. The reader keeps
    // whole kilobits, 1411, so the value here is 1411000.
    EXPECT_EQ((*renamed)->bitrate(), 1411000u);
    EXPECT_NEAR((*renamed)->duration(), 1.0, 0.01);
    EXPECT_EQ((*renamed)->contentSize(), static_cast<std::int64_t>(samples.size()));
}

TEST(AudioInfoTests, OggKeepsTagsAndDurationWithoutAContentSize) {
    TempDir dir;
    // Twice 44100 samples gives the two seconds expected below.
    dir.write("a.ogg", oggVorbisFile("Ogg Title", 2 * 44100));
    auto info = AudioInfo::read(scannedURL(dir, "a.ogg"));
    ASSERT_TRUE(info.ok()) << describe(info.error());
    EXPECT_EQ((*info)->title(), "Ogg Title");
    EXPECT_NEAR((*info)->duration(), 2.0, 0.01);
    // The size is absent rather than zero, so callers can tell unknown from empty.
    EXPECT_EQ((*info)->contentSize(), std::nullopt);
}

TEST(AudioInfoTests, FailuresAreAudioFileErrorsAndEndTheAccess) {
    TempDir dir;
    const auto song = dir.write("song.mp3", taggedMp3(mp3Frames(10)));
    dir.write("notes.mp3", "plain text, not audio at all");
    // This file has no data chunk at all, while the next one has a data chunk of length zero. Both
    // must come out as invalidFile.
    dir.write("broken.wav", wavFile({wavFormatChunk(), listInfoChunk("no audio data")}));
    dir.write("empty.wav", wavFile({wavFormatChunk(), riffChunk("data", "")}));
    // Opening a FIFO for reading normally waits for a writer, and none exists here. The read has
    // to turn it down without waiting, or the test would hang.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.mp3").c_str(), 0600), 0);

    struct Case {
        const char* name;
        AudioFileError expected;
    };
    for (const Case& c : {Case{"missing.mp3", AudioFileError::fileNotFound},
                          Case{"notes.mp3", AudioFileError::unsupportedFileType},
                          Case{"broken.wav", AudioFileError::invalidFile}, Case{"empty.wav", AudioFileError::invalidFile},
                          Case{"fifo.mp3", AudioFileError::unsupportedFileType}}) {
        auto result = AudioInfo::read(scannedURL(dir, c.name));
        expectAudioFileError(result, c.expected, c.name);
        // The helper's ASSERT did not end this loop, and a successful result has no error to
        // inspect below.
        if (result.ok()) continue;
        EXPECT_EQ(result.error().infoString(Error::kFilePathKey), (dir.path() / c.name).string()) << c.name;
        // The audio layer's error must survive as the cause beneath the mapped one, so the detail
        // is not lost in translation.
        ASSERT_NE(result.error().underlying(), nullptr) << c.name;
        EXPECT_EQ(result.error().underlying()->domain(), audio::kAudioErrorDomain) << c.name;
    }
    EXPECT_TRUE(noAccessLeftOpen(dir));

    // Without access to its location the file is not even looked for.
    auto noAccess = AudioInfo::read(FileUrl(dir.path() / "missing.mp3", false));
    // The named file does not exist either, so a lookup would have given fileNotFound. Getting
    // accessFailed shows that access is checked first.
    expectAudioFileError(noAccess, AudioFileError::accessFailed, "no access");

    // A file replaced since the walk is not the walked file.
    auto walked = fileio::ReadOnlyFile::open(song);
    ASSERT_TRUE(walked.ok());
    const auto identity = walked->identity();
    // The rename puts the new file at the old path in one step: same name, other inode. The
    // content is valid MP3, so the identity is the only ground for refusal.
    std::filesystem::rename(dir.write("other.mp3", taggedMp3(mp3Frames(12))), song);
    expectAudioFileError(AudioInfo::read(scannedURL(dir, "song.mp3"), fileio::ExpectedIdentity{identity.device, identity.inode}),
                         AudioFileError::fileNotFound, "replaced");
    auto current = fileio::ReadOnlyFile::open(song);
    ASSERT_TRUE(current.ok());
    // With the current identity the same path reads well, which confirms that the refusal above
    // came from the stale one.
    EXPECT_TRUE(AudioInfo::read(scannedURL(dir, "song.mp3"), fileio::ExpectedIdentity::of(current->identity())).ok());
}

TEST(AudioInfoTests, ABitRateTooLargeFor32BitsIsAbsent) {
    TempDir dir;
    // 8-bit mono PCM at the largest sample rate the field holds: 1000 samples last a fraction of a
    // millisecond, which makes the stated bit rate far larger than 32 bits of bits per second hold.
    const std::string format = riffChunk("fmt ", le16(1) + le16(1) + le32(0xFFFFFFFFu) + le32(0xFFFFFFFFu) + le16(1) + le16(8));
    const auto path = dir.write("huge.audio", wavFile({format, riffChunk("data", filler(1000, 1))}));
    auto facts = audio::AudioTagReader::read(path);
    ASSERT_TRUE(facts.ok()) << describe(facts.error());
    // 4294967 is the largest number of kilobits whose thousandfold still fits in 32 bits:
    // 4294967000 fits, 4294968000 does not. Were the file's rate not above it, the check for an
    // absent value below would prove nothing.
    ASSERT_GT(facts->bitrateKbps.value_or(0), 4294967u);  // the file states more than 32 bits hold
    auto info = AudioInfo::read(scannedURL(dir, "huge.audio"));
    ASSERT_TRUE(info.ok()) << describe(info.error());
    // The value is dropped instead of being wrapped to a wrong number, and the read still succeeds
    // with its other facts.
    EXPECT_EQ((*info)->bitrate(), std::nullopt);
    EXPECT_EQ((*info)->contentSize(), 1000);
}

// Specific audio types are accepted along with the general one. A movie is refused although it may
// carry sound, and an empty identifier is no type.
TEST(AudioInfoTests, AcceptsAudioTypesOnly) {
    EXPECT_TRUE(AudioInfo::acceptsUTIType("public.audio"));
    EXPECT_TRUE(AudioInfo::acceptsUTIType("public.mp3"));
    EXPECT_TRUE(AudioInfo::acceptsUTIType("public.mpeg-4-audio"));
    EXPECT_FALSE(AudioInfo::acceptsUTIType("public.jpeg"));
    EXPECT_FALSE(AudioInfo::acceptsUTIType("public.movie"));
    EXPECT_FALSE(AudioInfo::acceptsUTIType(""));
}

TEST(AudioInfoTests, ArchiveKeepsValuesAndAbsentValues) {
    // The bit rate is the largest 32-bit value and the content size needs more than 32 bits, so a
    // narrower field in the archive would change one of them.
    const AudioInfo full(215.5, "Artist", "Album", "Title", 4294967295u, 9'000'000'000);
    auto decoded = roundTrip<AudioInfo>(std::make_shared<const AudioInfo>(full));
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    EXPECT_EQ((*decoded)->duration(), 215.5);
    EXPECT_EQ((*decoded)->artist(), "Artist");
    EXPECT_EQ((*decoded)->album(), "Album");
    EXPECT_EQ((*decoded)->title(), "Title");
    EXPECT_EQ((*decoded)->bitrate(), 4294967295u);
    EXPECT_EQ((*decoded)->contentSize(), 9'000'000'000);

    auto empty = roundTrip<AudioInfo>(
        std::make_shared<const AudioInfo>(3.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(empty.ok()) << describe(empty.error());
    EXPECT_EQ((*empty)->artist(), std::nullopt);
    EXPECT_EQ((*empty)->album(), std::nullopt);
    EXPECT_EQ((*empty)->title(), std::nullopt);
    EXPECT_EQ((*empty)->bitrate(), std::nullopt);
    EXPECT_EQ((*empty)->contentSize(), std::nullopt);

    // An archive without a single key still decodes: the duration becomes 0 and the optional
    // values stay absent.
    auto noKeys = roundTrip<AudioInfo>(std::make_shared<HandWritten>("AudioInfo", [](archive::Encoder&) {}));
    ASSERT_TRUE(noKeys.ok()) << describe(noKeys.error());
    EXPECT_EQ((*noKeys)->duration(), 0.0);
    EXPECT_EQ((*noKeys)->bitrate(), std::nullopt);
    EXPECT_EQ((*noKeys)->contentSize(), std::nullopt);
}

TEST(AudioInfoTests, ArchivedValuesOfTheWrongKindOrRangeAreErrors) {
    using Writer = HandWritten::Writer;
    // 4294967296 is one past the largest bit rate in the round trip above. The second content size
    // has all 64 bits set and would turn into -1 if it were merely cast to a signed number.
    const std::vector<std::pair<const char*, Writer>> cases = {
        {"bit rate past 32 bits", [](archive::Encoder& e) { e.encodeUInt64("bitrate", 4294967296u); }},
        {"negative bit rate", [](archive::Encoder& e) { e.encodeInt64("bitrate", -1); }},
        {"content size as text", [](archive::Encoder& e) { e.encodeString("contentSize", "12"); }},
        {"content size past 63 bits", [](archive::Encoder& e) { e.encodeUInt64("contentSize", ~std::uint64_t{0}); }},
        {"artist as a number", [](archive::Encoder& e) { e.encodeInt64("artist", 5); }},
        {"duration as text", [](archive::Encoder& e) { e.encodeString("duration", "long"); }},
    };
    for (const auto& [name, write] : cases) {
        // The hand-written object is stored under AudioInfo's name, so AudioInfo's own decoding
        // meets the bad value. One such value fails the whole decode; it is not treated as absent.
        auto decoded = roundTrip<AudioInfo>(std::make_shared<HandWritten>("AudioInfo", write));
        ASSERT_FALSE(decoded.ok()) << name;
        EXPECT_EQ(decoded.error().domain(), archive::kArchiveErrorDomain) << name;
    }
}
