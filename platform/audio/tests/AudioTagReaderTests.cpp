/*
 * Runs AudioTagReader::read() on real files in a temporary directory and checks the facts it
 * returns, such as container, title, duration and payload size, or the error when it refuses. The
 * expected numbers are worked out from the fixtures, as with 176400 sample bytes for one second.
 * Other tests fix how a file is opened and read: a FIFO must not block, a replaced file must be
 * noticed by its identity, and a folder watcher must see no sign of writing. The last test
 * compares reads from several threads with facts read one by one beforehand.
 */
#include "platform/audio/AudioTagReader.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/AudioError.h"
#include "platform/audio/tests/AudioFixtures.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin::audio;
using namespace quorin::audio::fixtures;
using quorin::fileio::ExpectedIdentity;
using quorin::fileio::kReadOnlyFileErrorDomain;
using quorin::fileio::ReadOnlyFile;
using quorin::fileio::ReadOnlyFileError;
using quorin::testing::TempDir;

namespace {

// Puts tags on both sides of the frames, so a content size that equals frames.size() proves that
// both were left out. The empty album and the empty ID3v1 title are deliberate: neither may show
// up as a value or displace the title from the ID3v2 tag.
std::string taggedMp3(const std::string& frames) {
    return id3v2Tag({{"TIT2", "The Title"}, {"TPE1", "The Artist"}, {"TALB", ""}}) + frames +
           apeTag("Comment", "x") + id3v1Tag("");
}

// Compares domain and code together, since a code alone could belong to another kind of error.
bool isAudioError(const quorin::Error& error, AudioError code) {
    return error.is(kAudioErrorDomain, static_cast<std::int64_t>(code));
}

}  // namespace

TEST(AudioTagReaderTests, ReadsMp3TagsPropertiesAndPayloadSize) {
    TempDir dir;
    const std::string frames = mp3Frames(200);
    auto facts = AudioTagReader::read(dir.write("song.mp3", taggedMp3(frames)));
    ASSERT_TRUE(facts.ok()) << quorin::describe(facts.error());
    EXPECT_EQ(facts->container, AudioContainer::mpegAudio);
    EXPECT_EQ(facts->title, "The Title");
    EXPECT_EQ(facts->artist, "The Artist");
    EXPECT_EQ(facts->album, std::nullopt);  // empty frame reads as absent
    EXPECT_EQ(facts->bitrateKbps, 128u);
    // 200 frames of 1152 samples at 44100 Hz last about 5.22 seconds. The tolerance leaves room
    // for a duration estimated from size and bitrate.
    EXPECT_NEAR(facts->durationSeconds, 200 * 1152 / 44100.0, 0.1);
    EXPECT_EQ(facts->contentSize, frames.size());
}

TEST(AudioTagReaderTests, ContainerComesFromTheContentNotTheName) {
    TempDir dir;
    const std::string frames = mp3Frames(50);
    // An MP3 under a WAVE name must read just as it does under its own. If the extension chose the
    // parser, the title and size would be lost.
    auto misnamed = AudioTagReader::read(dir.write("SONG.WAV", taggedMp3(frames)));
    ASSERT_TRUE(misnamed.ok()) << quorin::describe(misnamed.error());
    EXPECT_EQ(misnamed->container, AudioContainer::mpegAudio);
    EXPECT_EQ(misnamed->title, "The Title");
    EXPECT_EQ(misnamed->contentSize, frames.size());

    auto notAudio = AudioTagReader::read(dir.write("notes.mp3", "plain text, not audio at all"));
    ASSERT_FALSE(notAudio.ok());
    EXPECT_TRUE(isAudioError(notAudio.error(), AudioError::unsupportedFormat));
}

TEST(AudioTagReaderTests, ReadsWaveFlacAndAiff) {
    TempDir dir;
    const std::string samples = filler(176400, 2);  // one second of 16-bit stereo at 44.1 kHz
    auto wave = AudioTagReader::read(
        dir.write("a.wav", wavFile({wavFormatChunk(), listInfoChunk("Wave Title"), riffChunk("data", samples)})));
    ASSERT_TRUE(wave.ok()) << quorin::describe(wave.error());
    EXPECT_EQ(wave->container, AudioContainer::wave);
    EXPECT_EQ(wave->title, "Wave Title");
    EXPECT_NEAR(wave->durationSeconds, 1.0, 0.01);
    // 176400 bytes a second are 1,411,200 bits, which gives 1411 kbit/s with the fraction dropped.
    EXPECT_EQ(wave->bitrateKbps, 1411u);
    EXPECT_EQ(wave->contentSize, samples.size());

    const std::string frames = flacFrames(5000);
    auto flac = AudioTagReader::read(dir.write("a.flac", flacHeader("Flac Title", 64) + frames));
    ASSERT_TRUE(flac.ok()) << quorin::describe(flac.error());
    EXPECT_EQ(flac->title, "Flac Title");
    EXPECT_NEAR(flac->durationSeconds, 2.0, 0.01);
    EXPECT_EQ(flac->contentSize, frames.size());

    // 44100 sample frames of four bytes are the same 176400 bytes, so the common chunk and the
    // sound data agree on one second. No name chunk is written, hence the absent title.
    auto aiff = AudioTagReader::read(
        dir.write("a.aiff", aiffFile({aiffCommonChunk(44100), soundDataChunk(samples, 0)})));
    ASSERT_TRUE(aiff.ok()) << quorin::describe(aiff.error());
    EXPECT_NEAR(aiff->durationSeconds, 1.0, 0.01);
    EXPECT_EQ(aiff->title, std::nullopt);
    EXPECT_EQ(aiff->contentSize, samples.size());
}

TEST(AudioTagReaderTests, AudioDataRunningPastTheEndIsCutThere) {
    TempDir dir;
    const std::string samples = filler(176400, 2);  // one second of 16-bit stereo at 44.1 kHz
    // Each header promises more than the one second that is there: ten seconds, or the 0xFFFFFFFF
    // of a writer that did not know the length. In the AIFF file the common chunk claims ten
    // seconds too, so the duration cannot be taken from either header. The extra 8 in its chunk
    // size covers the offset and block size fields in front of the samples.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut.wav", wavFile({wavFormatChunk(), "data" + le32(10 * 176400) + samples})},
        {"streamed.wav", wavFile({wavFormatChunk(), "data" + le32(0xFFFFFFFFu) + samples})},
        {"cut.aiff", aiffFile({aiffCommonChunk(10 * 44100), "SSND" + be32(8 + 10 * 176400) + be32(0) + be32(0) + samples})},
    };
    for (const auto& c : cases) {
        // Adds the file name to each failure in this round of the loop, as the checks below do not
        // name it themselves.
        SCOPED_TRACE(c.name);
        auto facts = AudioTagReader::read(dir.write(c.name, c.bytes));
        ASSERT_TRUE(facts.ok()) << quorin::describe(facts.error());
        EXPECT_EQ(facts->contentSize, samples.size());
        EXPECT_NEAR(facts->durationSeconds, 1.0, 0.01);
    }
}

TEST(AudioTagReaderTests, OggGivesTagsAndDurationWithoutAContentSize) {
    TempDir dir;
    // 3 * 44100 samples at 44.1 kHz make the three seconds expected below.
    auto ogg = AudioTagReader::read(dir.write("a.ogg", oggVorbisFile("Ogg Title", 3 * 44100)));
    ASSERT_TRUE(ogg.ok()) << quorin::describe(ogg.error());
    EXPECT_EQ(ogg->container, AudioContainer::ogg);
    EXPECT_EQ(ogg->title, "Ogg Title");
    EXPECT_NEAR(ogg->durationSeconds, 3.0, 0.01);
    // The locator reports no payload ranges for Ogg, so the size has to be absent and not 0 or the
    // size of the file.
    EXPECT_EQ(ogg->contentSize, std::nullopt);
}

TEST(AudioTagReaderTests, LocatorAndTagLibFailuresAreErrors) {
    TempDir dir;
    // A WAVE file with a format and a title but no data chunk, which the locator refuses by
    // itself.
    const auto badWave = dir.write("bad.wav", wavFile({wavFormatChunk(), listInfoChunk("no data")}));
    auto malformedWave = AudioTagReader::read(badWave);
    ASSERT_FALSE(malformedWave.ok());
    EXPECT_TRUE(isAudioError(malformedWave.error(), AudioError::malformedStructure));
    // The path has to travel with the error, because the locator works on a reader and does not
    // know which file it belongs to.
    EXPECT_EQ(malformedWave.error().infoString(quorin::Error::kFilePathKey), badWave.string());

    // Recognised as Ogg, but no codec TagLib knows: no payload is expected, the properties are missing.
    auto brokenOgg = AudioTagReader::read(dir.write("bad.ogg", "OggS" + filler(300, 1)));
    ASSERT_FALSE(brokenOgg.ok());
    EXPECT_TRUE(isAudioError(brokenOgg.error(), AudioError::malformedStructure));
}

// Chapters nested 20,000 deep (674 kB) used to overflow the stack inside the tag library.
TEST(AudioTagReaderTests, DeeplyNestedChaptersOrBoxesAreRefusedWithoutReachingTheTagLibrary) {
    TempDir dir;
    const std::string frames = mp3Frames(20);
    // Each file brings the nesting to the tag library by another route: a leading tag, a tag after
    // a free-format frame, one between ADTS frames, one in a WAVE chunk, and MP4 boxes. An
    // overflowing stack would end the whole test program and not just fail this test, so these
    // files have to be refused before the library opens them.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"chapters.mp3", id3v2TagOf(nestedChapterFrames("CHAP", 20'000)) + frames},
        {"free-format.mp3", std::string("\xFF\xFB\x00\x00", 4) + filler(100, 3) +
                                id3v2TagOf(nestedChapterFrames("CHAP", 20'000)) + frames},
        {"chapters.aac", adtsFrames(3) + id3v2TagOf(nestedChapterFrames("CHAP", 20'000)) + adtsFrames(20)},
        {"chapters.wav", wavFile({wavFormatChunk(), riffChunk("data", filler(400, 5)),
                                  riffChunk("id3 ", id3v2TagOf(nestedChapterFrames("CHAP", 20'000)))})},
        {"boxes.m4a", ftypBox() + nestedMp4Boxes("moov", 100'000) + mp4Box("mdat", filler(64, 6))},
    };
    for (const auto& [name, bytes] : files) {
        auto facts = AudioTagReader::read(dir.write(name, bytes));
        ASSERT_FALSE(facts.ok()) << name;
        EXPECT_TRUE(isAudioError(facts.error(), AudioError::malformedStructure)) << name;
    }

    // The counterpart: four levels are allowed, and reading the title shows that the tag really
    // reached the library. The explicit length of 6 keeps the leading zero, the text encoding
    // byte, at which a C string would end.
    auto nestedWithinBounds = AudioTagReader::read(dir.write("within.mp3", id3v2TagOf(id3v2Frame("TIT2", std::string("\0Title", 6)) +
                                                                                       nestedChapterFrames("CHAP", 4)) +
                                                                            frames));
    ASSERT_TRUE(nestedWithinBounds.ok()) << quorin::describe(nestedWithinBounds.error());
    EXPECT_EQ(nestedWithinBounds->title, "Title");
}

TEST(AudioTagReaderTests, FifoOrReplacedFileFailsAtOnce) {
    TempDir dir;
    const auto fifo = dir.path() / "swapped.mp3";
    // Opening a FIFO for reading normally waits until someone opens it for writing. No writer
    // exists here, so a plain open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto fromFifo = AudioTagReader::read(fifo);  // must not wait for a writer
    ASSERT_FALSE(fromFifo.ok());
    EXPECT_TRUE(isAudioError(fromFifo.error(), AudioError::unreadable));
    EXPECT_EQ(fromFifo.error().infoString(quorin::Error::kFilePathKey), fifo.string());
    // The outer error says only that the file is unreadable; the reason, that it is no regular
    // file, is in the cause.
    ASSERT_NE(fromFifo.error().underlying(), nullptr);
    EXPECT_TRUE(fromFifo.error().underlying()->is(kReadOnlyFileErrorDomain,
                                                  static_cast<std::int64_t>(ReadOnlyFileError::notRegularFile)));

    const auto path = dir.write("song.mp3", taggedMp3(mp3Frames(10)));
    auto walked = ReadOnlyFile::open(path);
    ASSERT_TRUE(walked.ok());
    const auto seen = walked->identity();
    // The new file is written while the old one still exists, so the two have different inodes.
    // `walked` keeps the old file open after the rename, which stops its inode number from being
    // reused. The path is the same and the content is valid, so only the identity can give the
    // replacement away.
    std::filesystem::rename(dir.write("other.mp3", taggedMp3(mp3Frames(10, 7))), path);
    auto replaced = AudioTagReader::read(path, ExpectedIdentity{seen.device, seen.inode});
    ASSERT_FALSE(replaced.ok());
    ASSERT_NE(replaced.error().underlying(), nullptr);
    EXPECT_TRUE(replaced.error().underlying()->is(kReadOnlyFileErrorDomain,
                                                  static_cast<std::int64_t>(ReadOnlyFileError::identityMismatch)));
}

TEST(AudioTagReaderTests, ReadingLooksLikeNoChangeToAFolderWatcher) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.mp3", taggedMp3(mp3Frames(20))},
        {"b.wav", wavFile({wavFormatChunk(), listInfoChunk("t"), riffChunk("data", filler(400, 1))})},
        {"c.flac", flacHeader("t", 10) + flacFrames(500)},
        {"d.m4a", ftypBox() + mp4Box("moov", "") + mp4Box("mdat", filler(100, 1))},
    };
    // All files are written before the watch starts. Otherwise their own creation and writing
    // would show up among the events and fail the last check.
    for (const auto& [name, bytes] : files) dir.write(name, bytes);

    // Without IN_NONBLOCK the loop below would wait for ever once the queue is empty. With it,
    // read() returns -1 and the loop ends.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(::inotify_add_watch(watcher, dir.path().c_str(), IN_ALL_EVENTS), 0);
    for (const auto& [name, bytes] : files) {
        (void)AudioTagReader::read(dir.path() / name);  // facts or an error: either way no write
    }

    std::uint32_t seen = 0;
    int closedAfterReading = 0;
    // Aligned because the bytes are read as inotify_event structures. The buffer has to hold at
    // least one whole event with its name, or read() fails.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t length = ::read(watcher, buffer.data(), buffer.size());
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            seen |= event->mask;
            if (event->mask & IN_CLOSE_NOWRITE) ++closedAfterReading;
            // Events differ in length: a fixed header, then `len` bytes for the name, with its
            // padding included. Stepping by the header size alone would land inside a name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    // Without this count, a watch that saw nothing would also pass the check below. Each of the
    // four files has to be closed exactly once after reading.
    EXPECT_EQ(closedAfterReading, static_cast<int>(files.size()));  // the watch did see every read
    // Opening and reading may show up, but nothing a watcher would take for a change. IN_ATTRIB is
    // in the list so that restoring a timestamp or changing permissions would be caught as well.
    EXPECT_EQ(seen & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVE), 0u);
}

TEST(AudioTagReaderTests, ConcurrentReadsGiveTheSameFactsAsOneByOne) {
    TempDir dir;
    const std::vector<std::filesystem::path> paths = {
        dir.write("a.mp3", taggedMp3(mp3Frames(30))),
        dir.write("b.flac", flacHeader("Flac", 20) + flacFrames(700)),
        dir.write("c.wav", wavFile({wavFormatChunk(), listInfoChunk("Wave"), riffChunk("data", filler(800, 3))})),
    };
    // Read by one thread before the others start, and only read afterwards, so the threads can
    // share it without a lock.
    std::vector<AudioFacts> expected;
    for (const auto& path : paths) {
        auto facts = AudioTagReader::read(path);
        ASSERT_TRUE(facts.ok());
        expected.push_back(*facts);
    }

    constexpr int kThreads = 4;
    // One counter for each thread. Every thread writes only its own element, so no lock is needed,
    // and the total is checked after the threads have been joined.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs.
        // Everything else is captured by reference and outlives the threads, which are joined
        // before the function ends.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    auto facts = AudioTagReader::read(paths[i]);
                    // The durations are compared exactly, without a tolerance: the same bytes must
                    // go through the same arithmetic. A difference in any of the 120 reads (4
                    // threads, 10 rounds, 3 files) would point to state shared between calls.
                    const bool same = facts.ok() && facts->title == expected[i].title &&
                                      facts->contentSize == expected[i].contentSize &&
                                      facts->durationSeconds == expected[i].durationSeconds;
                    if (!same) ++mismatches[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}
