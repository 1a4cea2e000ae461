/*
 * Checks which byte ranges AudioPayloadLocator::locate() reports as the audio payload of a file,
 * and which files it refuses. Most tests join fixture pieces (tags, chunks, boxes, frames) into
 * one string and pass it to locate() through a MemoryReader. For accepted files, payloadOf() glues
 * the reported ranges together again, so the result can be compared with the audio bytes that went
 * in. The payload tests share one rule: tags, padding and the place of the metadata must not
 * change the payload. The refusal tests pair each broken or too deeply nested file with the
 * expected AudioError. The last two tests change the reader instead, to one whose reads fail and
 * one over a real file that is truncated between two calls.
 */
#include "platform/audio/AudioPayloadLocator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/audio/AudioError.h"
#include "platform/audio/tests/AudioFixtures.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin::audio;
using namespace quorin::audio::fixtures;

namespace {

// The span only points into `bytes`, so the string has to live until locate() returns. A temporary
// passed by the caller does, since it lasts to the end of the full expression.
quorin::Result<PayloadLocation> locate(const std::string& bytes) {
    MemoryReader reader(std::as_bytes(std::span(bytes.data(), bytes.size())));
    return AudioPayloadLocator::locate(reader);
}

// The payload's bytes, after checking that its ranges are ordered, non-empty and inside the file.
std::string payloadOf(const std::string& bytes, AudioContainer expectedContainer) {
    auto location = locate(bytes);
    // ADD_FAILURE with an empty return stands in for ASSERT here, because the ASSERT macros only
    // work in functions returning void. The empty string also makes the caller's comparison with
    // real audio bytes fail.
    if (!location.ok()) {
        ADD_FAILURE() << quorin::describe(location.error());
        return {};
    }
    EXPECT_EQ(location->container, expectedContainer);
    // An accepted file may still have no ranges, as the Ogg and ASF cases further down show. The
    // optional therefore has to be tested before the loop dereferences it.
    if (!location->ranges) {
        ADD_FAILURE() << "no payload ranges";
        return {};
    }
    std::string payload;
    std::uint64_t previousEnd = 0;
    for (const auto& range : *location->ranges) {
        EXPECT_GT(range.length, 0u);
        // Equality is allowed: two ranges may touch, as when one ends at 100 and the next starts
        // at 100. A start below the previous end would mean overlap or wrong order, and bytes
        // would be counted twice.
        EXPECT_GE(range.offset, previousEnd);
        EXPECT_LE(range.end(), bytes.size());
        previousEnd = range.end();
        // substr() silently shortens a length that runs past the string, so an overlong range
        // would not show in the joined payload; the check of range.end() above is what reports it.
        payload += bytes.substr(range.offset, range.length);
    }
    // size() gives an optional, which compares unequal to any number when it is empty. This one
    // check therefore covers both a missing total and one that differs from the sum of the range
    // lengths.
    EXPECT_EQ(location->size(), payload.size());
    return payload;
}

// A file built around known audio bytes. The name appears only in failure messages, to tell which
// entry of a table went wrong.
struct Wrapped {
    const char* name;
    std::string bytes;
};

}  // namespace

TEST(AudioPayloadLocatorTests, MpegPayloadIsTheSameUnderAnyTags) {
    const std::string frames = mp3Frames(6);
    const std::string id3 = id3v2Tag({{"TIT2", "Song"}, {"TPE1", "Artist"}});
    // Every entry holds the same `frames`, with tags before, after or on both sides, so one
    // expected value serves the whole table. The combined entries matter because tags at the end
    // are stacked: the locator has to peel off ID3v1 before it can see the enhanced ID3v1, Lyrics3
    // or APE tag in front of it.
    const std::vector<Wrapped> files = {
        {"untagged", frames},
        {"ID3v2 before", id3 + frames},
        {"ID3v2, APE and ID3v1", id3 + frames + apeTag("Title", "Song") + id3v1Tag("Song")},
        {"two ID3v2 tags, the second 2.4 with footer",
         id3 + id3v2Tag({{"TALB", "Album"}}, 4, 0, true) + frames},
        {"ID3v2 with padding after it", id3 + std::string(300, '\0') + frames},
        {"APE without header", frames + apeTag("Artist", "Someone", false)},
        {"Lyrics3v2 and ID3v1", frames + lyrics3v2Tag("la la la") + id3v1Tag("Song")},
        {"enhanced ID3v1", frames + enhancedId3v1Tag() + id3v1Tag("Song")},
        {"appended ID3v2 2.4", frames + id3v2Tag({{"TIT2", "Appended"}}, 4, 10, true)},
        {"everything", id3 + frames + apeTag("Title", "x") + lyrics3v2Tag("words") + enhancedId3v1Tag() + id3v1Tag("x")},
    };
    for (const auto& file : files) {
        EXPECT_EQ(payloadOf(file.bytes, AudioContainer::mpegAudio), frames) << file.name;
    }
    // Guards against a comparison that could not fail: frames built with another second argument
    // must give another payload, even under the same ID3v2 tag.
    EXPECT_NE(payloadOf(id3 + mp3Frames(6, 9), AudioContainer::mpegAudio), frames);
}

TEST(AudioPayloadLocatorTests, AdtsPayloadSkipsItsTags) {
    const std::string frames = adtsFrames(5);
    // Tags on both sides have to go: the ID3v2 tag moves the first frame away from offset 0, and
    // the ID3v1 tag would otherwise be counted as the tail of the last frame.
    EXPECT_EQ(payloadOf(id3v2Tag({{"TIT2", "AAC"}}) + frames + id3v1Tag("AAC"), AudioContainer::adts), frames);
    EXPECT_EQ(payloadOf(frames, AudioContainer::adts), frames);
}

TEST(AudioPayloadLocatorTests, FlacPayloadIgnoresCommentsPaddingAndOuterTags) {
    // The same frames follow three headers built with different titles and with 100, 4096 and 0 as
    // second argument. Retagging a FLAC file rewrites exactly this part, so the payload has to
    // start after the last metadata block and not at a fixed offset.
    const std::string frames = flacFrames(3000);
    const std::string plain = flacHeader("Old title", 100) + frames;
    const std::string retagged = flacHeader("A much longer new title", 4096) + frames;
    const std::string wrapped = id3v2Tag({{"TIT2", "x"}}) + flacHeader("t", 0) + frames + id3v1Tag("x");
    EXPECT_EQ(payloadOf(plain, AudioContainer::flac), frames);
    EXPECT_EQ(payloadOf(retagged, AudioContainer::flac), frames);
    EXPECT_EQ(payloadOf(wrapped, AudioContainer::flac), frames);
}

TEST(AudioPayloadLocatorTests, Mp4PayloadIsTheMediaDataWhereverTheMovieBoxIs) {
    const std::string media = filler(5000, 3);
    const std::string moov = mp4Box("moov", mp4Box("udta", "some tags"));
    const std::string longerMoov = mp4Box("moov", mp4Box("udta", "other and longer tags")) + mp4Box("free", "    ");
    // The same 5000 media bytes appear with the movie box before and after them and with three
    // ways of giving the box size. In the 64-bit form the 32-bit field holds 1 and the real size
    // follows the type. A size of 0 means that the box runs to the end of the file, which only
    // works because `mdat` comes last there.
    const std::vector<Wrapped> files = {
        {"moov first", ftypBox() + moov + mp4Box("mdat", media)},
        {"moov last", ftypBox() + mp4Box("mdat", media) + longerMoov},
        {"64-bit size", ftypBox() + moov + mp4LargeBox("mdat", media)},
        {"size 0 runs to the end", ftypBox() + moov + be32(0) + "mdat" + media},
    };
    for (const auto& file : files) {
        EXPECT_EQ(payloadOf(file.bytes, AudioContainer::mp4), media) << file.name;
    }

    // Media data split over several boxes: 100 bytes, then an empty `mdat`, then the other 4900.
    // The empty box must add no range, so two ranges are expected and not three, and joining them
    // in file order gives the 5000 bytes back.
    const std::string split = ftypBox() + mp4Box("mdat", media.substr(0, 100)) + moov + mp4Box("mdat", "") +
                              mp4Box("mdat", media.substr(100));
    auto location = locate(split);
    // ASSERT and not EXPECT, since the next line dereferences the result.
    ASSERT_TRUE(location.ok());
    EXPECT_EQ(location->ranges->size(), 2u);
    EXPECT_EQ(payloadOf(split, AudioContainer::mp4), media);
}

TEST(AudioPayloadLocatorTests, WavePayloadIsTheDataChunkWhateverSurroundsIt) {
    const std::string samples = filler(4001, 4);  // odd: the chunk is padded
    // The 4001 sample bytes are followed by one pad byte that the chunk size does not count. The
    // payload has to stop before it, while the search for a following chunk has to step over it.
    const std::string data = riffChunk("data", samples);
    // In RF64 and BW64 files a 32-bit data size of 0xFFFFFFFF refers to the 64-bit size in the
    // `ds64` chunk. In a plain RIFF file the same value has no such backing and is cut at the end
    // of the file, just like 100000 declared over 4001 real bytes. The last entry puts 2^64 - 1
    // into `ds64`: adding that to the data offset would wrap round, so the size has to be compared
    // with what remains of the file.
    const std::vector<Wrapped> files = {
        {"plain", wavFile({wavFormatChunk(), data})},
        {"LIST before", wavFile({wavFormatChunk(), listInfoChunk("Title"), data})},
        {"LIST after", wavFile({wavFormatChunk(), data, listInfoChunk("Another title")})},
        {"RF64", wavFile({ds64Chunk(0, samples.size()), wavFormatChunk(), "data" + le32(0xFFFFFFFFu) + samples}, "RF64")},
        {"BW64 with LIST", wavFile({ds64Chunk(0, samples.size()), wavFormatChunk(), listInfoChunk("t"),
                                    "data" + le32(0xFFFFFFFFu) + samples + '\0', listInfoChunk("after")},
                                   "BW64")},
        // A streaming writer's size, or a recording cut short: the samples up to the end of the file.
        {"data larger than the file", wavFile({wavFormatChunk(), "data" + le32(100000) + samples})},
        {"data size 0xFFFFFFFF", wavFile({wavFormatChunk(), "data" + le32(0xFFFFFFFFu) + samples})},
        {"RF64 ds64 data size past the end",
         wavFile({ds64Chunk(0, ~std::uint64_t{0}), wavFormatChunk(), "data" + le32(0xFFFFFFFFu) + samples}, "RF64")},
    };
    for (const auto& file : files) {
        EXPECT_EQ(payloadOf(file.bytes, AudioContainer::wave), samples) << file.name;
    }
}

TEST(AudioPayloadLocatorTests, AiffPayloadStartsAfterTheSoundDataOffset) {
    // 2000 bytes match the 500 sample frames given to aiffCommonChunk(), at four bytes for a
    // 16-bit stereo frame.
    const std::string samples = filler(2000, 5);
    EXPECT_EQ(payloadOf(aiffFile({aiffCommonChunk(500), soundDataChunk(samples, 0)}), AudioContainer::aiff), samples);
    // The offset of 12 puts filler between the SSND header and the first sample, and the payload
    // must leave it out. The name chunk before and the ID3 chunk after the sound data must not
    // matter either, nor must the AIFC form type.
    EXPECT_EQ(payloadOf(aiffFile({aiffChunk("NAME", "Title"), aiffCommonChunk(500), soundDataChunk(samples, 12),
                                  aiffChunk("ID3 ", id3v2Tag({{"TIT2", "x"}}))},
                                 "AIFC"),
                        AudioContainer::aiff),
              samples);
    // Sound data running past the end of the file is cut there.
    EXPECT_EQ(payloadOf(aiffFile({aiffCommonChunk(500), "SSND" + be32(100000) + be32(0) + be32(0) + samples}),
                        AudioContainer::aiff),
              samples);
}

TEST(AudioPayloadLocatorTests, ContainersWithoutTagInvariantPayloadAnswerNoPayload) {
    // The ASF signature is built with an explicit length of 16 because it contains zero bytes, at
    // which a plain C string would end. The WavPack entry starts with an ID3v2 tag, so the
    // container has to be recognised from the bytes behind the tag.
    const std::vector<std::pair<std::string, AudioContainer>> files = {
        {"OggS" + filler(200, 1), AudioContainer::ogg},
        {std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16) + filler(100, 1),
         AudioContainer::asf},
        {"MAC " + filler(100, 1), AudioContainer::monkeysAudio},
        {id3v2Tag({{"TIT2", "x"}}) + "wvpk" + filler(100, 1), AudioContainer::wavPack},
        {"MPCK" + filler(100, 1), AudioContainer::musepack},
    };
    for (const auto& [bytes, container] : files) {
        auto location = locate(bytes);
        // No payload is a successful answer here, not an error. A caller can still use the
        // container, and has to test `ranges` before using it.
        ASSERT_TRUE(location.ok()) << containerName(container);
        EXPECT_EQ(location->container, container);
        EXPECT_FALSE(location->ranges.has_value()) << containerName(container);
        EXPECT_FALSE(location->size().has_value());
        // hasTagInvariantPayload() answers from the container alone and has to agree with what
        // locate() does. A container that gains payload support needs both changed together.
        EXPECT_FALSE(hasTagInvariantPayload(container));
    }
}

TEST(AudioPayloadLocatorTests, HostileOrBrokenStructuresAreErrors) {
    const std::string frames = mp3Frames(3);
    const std::string moov = mp4Box("moov", "x");
    // An SSND offset of 1000 in a chunk that holds only these 64 bytes contradicts the chunk
    // itself and is malformed. An offset of 5000 in a chunk declared as 100000 bytes is
    // consistent, but lies beyond the end of the file, so that case is an empty payload.
    const std::string samples = filler(64, 6);
    // Expected where the opening bytes match no supported container. "xx" in front of valid MPEG
    // frames is such a case: without a tag, the file is not scanned for a later frame sync.
    const auto unsupported = AudioError::unsupportedFormat;
    // Expected where a size or offset does not fit, a required part is absent, or more leading
    // tags follow one another than the locator accepts.
    const auto malformed = AudioError::malformedStructure;
    // Expected where the structure can be followed to the place of the audio, but no audio byte is
    // there.
    const auto empty = AudioError::emptyPayload;
    struct Case {
        const char* name;
        std::string bytes;
        AudioError expected;
    };
    // Many numbers sit just past a limit. An ID3v2 size uses seven bits per byte: four times 0x7F
    // gives 268,435,455, far beyond the file, and a byte of 0x80 is not allowed at all. An APE
    // size of 1 is below the 32 bytes of its own footer. An MP4 box needs 8 bytes for its header,
    // so 4 is too small; with a 64-bit size the header takes 16, so 15 is one short. Cutting a
    // FLAC header at 42 keeps the signature (4), a block header (4) and the stream info (34).
    const std::vector<Case> cases = {
        {"empty file", "", unsupported},
        {"text", "just some text that is not audio", unsupported},
        {"a RIFF that is not WAVE", "RIFF" + le32(4) + "AVI ", unsupported},
        {"lone frame sync without tags is not searched for", "xx" + frames, unsupported},
        {"ID3v2 larger than the file", "ID3\x03" + std::string(2, '\0') + std::string("\x7F\x7F\x7F\x7F", 4), malformed},
        {"ID3v2 size not syncsafe", "ID3\x03" + std::string(2, '\0') + std::string("\x00\x00\x80\x00", 4) + frames,
         malformed},
        {"only ID3v2", id3v2Tag({{"TIT2", "x"}}), empty},
        {"ID3v2 then no frames", id3v2Tag({{"TIT2", "x"}}) + filler(2000, 2), malformed},
        {"endless ID3v2 tags", [] {
             // Seventy empty tags in a row have to be refused although MPEG frames follow them,
             // which bounds the work done on a file made of nothing but tags.
             std::string tags;
             for (int i = 0; i < 70; ++i) tags += id3v2Tag({});
             return tags;
         }() + frames,
         malformed},
        {"APE footer size 0xFFFFFFFF", frames + "APETAGEX" + le32(2000) + le32(0xFFFFFFFFu) + le32(1) + le32(0) +
                                           std::string(8, '\0'),
         malformed},
        {"APE footer size below the footer", frames + "APETAGEX" + le32(2000) + le32(1) + le32(1) + le32(0) +
                                                 std::string(8, '\0'),
         malformed},
        {"Lyrics3 size not digits", frames + "LYRICSBEGIN" + "12x456LYRICS200", malformed},
        {"Lyrics3 larger than the file", frames + "999999LYRICS200", malformed},
        {"appended ID3v2 footer without header", frames + "3DI\x04" + std::string(2, '\0') + std::string("\x00\x00\x00\x05", 4),
         malformed},
        {"MP4 box size 0 before the media data", ftypBox() + be32(0) + "moov" + mp4Box("mdat", samples), malformed},
        {"MP4 box size below its header", ftypBox() + be32(4) + "moov" + mp4Box("mdat", samples), malformed},
        {"MP4 largesize below its header", ftypBox() + be32(1) + "mdat" + be64(15) + samples, malformed},
        {"MP4 largesize overflowing", ftypBox() + be32(1) + "mdat" + be64(~std::uint64_t{0}) + samples, malformed},
        {"MP4 largesize cut off", ftypBox() + be32(1) + "mdat" + "\x00\x00", malformed},
        {"MP4 box larger than the file", ftypBox() + moov + be32(100000) + "mdat" + samples, malformed},
        {"MP4 trailing bytes shorter than a box header", ftypBox() + mp4Box("mdat", samples) + "abc", malformed},
        {"MP4 without media data", ftypBox() + moov, malformed},
        {"MP4 with empty media data", ftypBox() + moov + mp4Box("mdat", ""), empty},
        {"FLAC without stream info first", "fLaC" + std::string("\x84\x00\x00\x00", 4) + flacFrames(100), malformed},
        {"FLAC block past the end", "fLaC" + std::string("\x00\x00\x00\x22", 4) + std::string(34, '\0') +
                                        std::string("\x81\xFF\xFF\xFF", 4),
         malformed},
        {"FLAC block of the invalid type", flacHeader("t", 0).substr(0, 42) + std::string("\xFF\x00\x00\x00", 4) +
                                               flacFrames(100),
         malformed},
        {"FLAC without a last block", "fLaC" + std::string("\x00\x00\x00\x22", 4) + std::string(34, '\0'), malformed},
        {"FLAC without a frame after the blocks", flacHeader("t", 10) + filler(100, 1), malformed},
        {"FLAC without frames", flacHeader("t", 10) + id3v1Tag("x"), empty},
        {"WAVE chunk size 0xFFFFFFFF", wavFile({wavFormatChunk(), "LIST" + le32(0xFFFFFFFFu) + "INFO",
                                                riffChunk("data", samples)}),
         malformed},
        {"WAVE data size 0", wavFile({wavFormatChunk(), riffChunk("data", "")}), empty},
        {"WAVE without data", wavFile({wavFormatChunk(), listInfoChunk("x")}), malformed},
        {"RF64 data size in a missing ds64", wavFile({wavFormatChunk(), "data" + le32(0xFFFFFFFFu) + samples}, "RF64"),
         malformed},
        {"RF64 ds64 too short", wavFile({riffChunk("ds64", le64(0)), "data" + le32(0xFFFFFFFFu) + samples}, "RF64"),
         malformed},
        {"AIFF SSND offset past its chunk", aiffFile({aiffCommonChunk(1), aiffChunk("SSND", be32(1000) + be32(0) + samples)}),
         malformed},
        {"AIFF SSND below its header", aiffFile({aiffCommonChunk(1), aiffChunk("SSND", "abcd")}), malformed},
        {"AIFF SSND header cut off", aiffFile({aiffCommonChunk(1)}) + "SSND" + be32(100000) + be32(0), malformed},
        {"AIFF SSND offset past the end of the file", aiffFile({aiffCommonChunk(1)}) + "SSND" + be32(100000) + be32(5000) + be32(0) + samples,
         empty},
        {"WAVE data starting at the end of the file", wavFile({wavFormatChunk()}) + "data" + le32(100000), empty},
        {"AIFF without SSND", aiffFile({aiffCommonChunk(1)}), malformed},
        {"AIFF with empty SSND", aiffFile({aiffCommonChunk(1), soundDataChunk("", 0)}), empty},
    };
    for (const auto& c : cases) {
        auto location = locate(c.bytes);
        // ASSERT, because error() is read next. The first file wrongly accepted ends the test, so
        // later cases are not reported in that run.
        ASSERT_FALSE(location.ok()) << c.name;
        // Codes only have meaning within their domain, so both are compared. A system error that
        // happened to have the same number would otherwise pass.
        EXPECT_EQ(location.error().domain(), kAudioErrorDomain) << c.name;
        EXPECT_EQ(location.error().code(), static_cast<std::int64_t>(c.expected))
            << c.name << ": " << quorin::describe(location.error());
    }
}

namespace {

// Claims to have content but fails on each read, standing in for a file on a broken disk.
class FailingReader final : public RandomAccessReader {
public:
    // Must not be 0: an empty file is answered with unsupportedFormat, and the failing read would
    // not be what the test sees.
    std::uint64_t size() const override { return 1000; }
    quorin::Result<std::size_t> readAt(std::uint64_t, std::span<std::byte>) override {
        return quorin::posixError(EIO, "pread");
    }
};

}  // namespace

// The tag library reads chapter frames within chapter frames, and the boxes of an MP4 file, by
// recursion: a file nested thousands deep would overflow the stack of the thread reading it.
TEST(AudioPayloadLocatorTests, NestingDeeperThanTheTagLibraryCanReadIsRefused) {
    // Large enough that one level of recursion per chapter or box would exhaust a thread's stack.
    // The entries with 4, 5 and 13 levels test the limits themselves.
    constexpr int kDeep = 20'000;
    const std::string frames = mp3Frames(3);
    const std::string samples = filler(64, 6);
    // Five levels, the path from the movie box down to the sample tables in an ordinary file. The
    // limit on box nesting has to stay above this, or normal files would be refused.
    const std::string moov = mp4Box("moov", mp4Box("trak", mp4Box("mdia", mp4Box("minf", mp4Box("stbl", "")))));
    // Puts the tag chunk after the data chunk. A locator that stopped once it had found `data`
    // would accept the nested tags, so the chunks behind it have to be looked at too.
    const auto wav = [&](const std::string& id3Chunk) {
        return wavFile({wavFormatChunk(), riffChunk("data", samples), id3Chunk});
    };
    // `refused` means malformedStructure. For the other entries only acceptance is checked, not
    // which bytes are reported.
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
    };
    // Four levels of chapters pass and five do not. The tag is looked for wherever the tag library
    // might find it: at the start, in a second tag, after a free-format frame, between ADTS frames
    // and in WAVE or AIFF chunks. Between ordinary MPEG frames the same bytes count as audio and
    // pass. Extended headers, unsynchronisation and both ways of writing v2.4 frame sizes must not
    // hide the nesting, and a compressed chapter frame is refused outright. MP4 boxes count only
    // inside boxes that are descended into, so 200 levels within `free` pass.
    const std::vector<Case> cases = {
        {"chapters nested 20,000 deep", id3v2TagOf(nestedChapterFrames("CHAP", kDeep)) + frames, true},
        {"tables of contents nested 20,000 deep", id3v2TagOf(nestedChapterFrames("CTOC", kDeep)) + frames, true},
        {"chapters nested one level too deep", id3v2TagOf(nestedChapterFrames("CHAP", 5)) + frames, true},
        {"chapters nested as deep as allowed", id3v2TagOf(nestedChapterFrames("CHAP", 4)) + frames, false},
        {"v2.4 chapters nested deep", id3v2TagOf(nestedChapterFrames("CHAP", 200, 4), 4) + frames, true},
        {"v2.4 chapters nested deep with plain sizes", id3v2TagOf(nestedChapterFrames("CHAP", 200, 4, true), 4) + frames,
         true},
        {"nested chapters after an extended header",
         id3v2TagOf(be32(6) + std::string(6, '\0') + nestedChapterFrames("CHAP", 200), 3, 0x40) + frames, true},
        {"nested chapters in an unsynchronised tag", id3v2TagOf(nestedChapterFrames("CHAP", 200), 3, 0x80) + frames, true},
        {"nested chapters in the second leading tag",
         id3v2Tag({{"TIT2", "x"}}) + id3v2TagOf(nestedChapterFrames("CHAP", 200)) + frames, true},
        {"a compressed chapter frame", id3v2TagOf(id3v2Frame("CHAP", std::string(40, 'x'), 3, 0x80)) + frames, true},
        {"an audiobook of 300 flat chapters",
         id3v2TagOf([] {
             // Each call adds one chapter with none inside it, so the 300 stand side by side at
             // depth one. The limit is on depth and not on number, or long audiobooks would be
             // refused.
             std::string chapters;
             for (int i = 0; i < 300; ++i) chapters += nestedChapterFrames("CHAP", 1);
             return chapters;
         }()) + frames,
         false},
        {"nested chapters after a free-format frame the tag library passes over",
         std::string("\xFF\xFB\x00\x00", 4) + filler(100, 3) + id3v2TagOf(nestedChapterFrames("CHAP", 200)) + frames,
         true},
        {"nested chapters amid ADTS frames", adtsFrames(3) + id3v2TagOf(nestedChapterFrames("CHAP", 200)) + adtsFrames(3),
         true},
        {"tag bytes amid MPEG frames", frames + id3v2TagOf(nestedChapterFrames("CHAP", 200)) + frames, false},
        {"FLAC after nested chapters",
         id3v2TagOf(nestedChapterFrames("CHAP", 200)) + flacHeader("t", 0) + flacFrames(300), true},
        {"WAVE with nested chapters in its id3 chunk",
         wav(riffChunk("id3 ", id3v2TagOf(nestedChapterFrames("CHAP", 200)))), true},
        {"WAVE with flat chapters in its ID3 chunk", wav(riffChunk("ID3 ", id3v2TagOf(nestedChapterFrames("CHAP", 1)))),
         false},
        {"WAVE ending in a cut-off id3 chunk", wav(std::string("id3 ") + le32(100) + "ID3"), false},
        // An odd-sized chunk whose pad byte is not zero: a reader that skips it only when it is
        // zero reads the next chunk from where the pad byte should be.
        {"WAVE with nested chapters in an id3 chunk in place of a pad byte",
         wav("JUNK" + le32(5) + "abcde" + riffChunk("id3 ", id3v2TagOf(nestedChapterFrames("CHAP", 200)))), true},
        {"WAVE with flat chapters in an id3 chunk in place of a pad byte",
         wav("JUNK" + le32(5) + "abcde" + riffChunk("id3 ", id3v2TagOf(nestedChapterFrames("CHAP", 1)))), false},
        {"WAVE with nested chapters in an id3 chunk after an odd chunk's zero pad byte",
         wav(riffChunk("JUNK", "abcde") + riffChunk("id3 ", id3v2TagOf(nestedChapterFrames("CHAP", 200)))), true},
        {"AIFF with nested chapters in an ID3 chunk in place of a pad byte",
         aiffFile({aiffCommonChunk(16), soundDataChunk(samples, 0),
                   "NAME" + be32(5) + "Title" + aiffChunk("ID3 ", id3v2TagOf(nestedChapterFrames("CHAP", 200)))}),
         true},
        {"AIFF with nested chapters in its ID3 chunk",
         aiffFile({aiffCommonChunk(16), soundDataChunk(samples, 0),
                   aiffChunk("ID3 ", id3v2TagOf(nestedChapterFrames("CHAP", 200)))}),
         true},
        {"MP4 movie boxes nested 20,000 deep", ftypBox() + nestedMp4Boxes("moov", kDeep) + mp4Box("mdat", samples), true},
        {"MP4 track boxes nested 13 deep", ftypBox() + nestedMp4Boxes("trak", 13) + mp4Box("mdat", samples), true},
        {"MP4 meta boxes nested deep", ftypBox() + nestedMp4Boxes("meta", 200) + mp4Box("mdat", samples), true},
        {"MP4 of the usual depth", ftypBox() + moov + mp4Box("mdat", samples), false},
        {"MP4 boxes nested deep inside a box not descended into",
         ftypBox() + mp4Box("free", nestedMp4Boxes("moov", 200)) + mp4Box("mdat", samples), false},
    };
    for (const auto& c : cases) {
        auto location = locate(c.bytes);
        if (c.refused) {
            ASSERT_FALSE(location.ok()) << c.name;
            EXPECT_TRUE(location.error().is(kAudioErrorDomain, static_cast<int>(AudioError::malformedStructure))) << c.name;
        } else {
            // The message after << is evaluated only when the check fails, so error() is not
            // called on a successful result.
            EXPECT_TRUE(location.ok()) << c.name << ": " << quorin::describe(location.error());
        }
    }
}

TEST(AudioPayloadLocatorTests, AFailedReadIsUnreadableWithItsCause) {
    FailingReader reader;
    // The outer error tells the caller that the file could not be read, and the system error stays
    // reachable through underlying(). Reporting a malformed file instead would blame the content
    // for a failing device.
    auto location = AudioPayloadLocator::locate(reader);
    ASSERT_FALSE(location.ok());
    EXPECT_TRUE(location.error().is(kAudioErrorDomain, static_cast<std::int64_t>(AudioError::unreadable)));
    // underlying() returns a pointer that may be null, so the test has to stop here before the
    // next line follows it.
    ASSERT_NE(location.error().underlying(), nullptr);
    EXPECT_EQ(location.error().underlying()->code(), EIO);
}

TEST(AudioPayloadLocatorTests, AFileThatShrinksWhileReadIsUnreadable) {
    quorin::testing::TempDir dir;
    const std::string samples = filler(1000, 7);
    const auto path = dir.write("a.wav", wavFile({wavFormatChunk(), listInfoChunk("t"), riffChunk("data", samples)}));
    auto file = quorin::fileio::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());
    FileReader reader(*file);
    // The first pass shows that the file is good as written, so the failure of the second can only
    // come from the truncation.
    auto whole = AudioPayloadLocator::locate(reader);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->size(), samples.size());

    ASSERT_EQ(::truncate(path.c_str(), 30), 0);  // the reader still believes the size fstat gave
    // Thirty bytes end inside the format chunk: 12 for the RIFF header and 8 for the chunk header
    // leave 10 of its content. The chunks beyond still lie within the size the reader remembers,
    // so reading them comes up short. That has to be reported as unreadable, unlike a data chunk
    // that declares too much, which is cut at the end of the file.
    auto shrunk = AudioPayloadLocator::locate(reader);
    ASSERT_FALSE(shrunk.ok());
    EXPECT_TRUE(shrunk.error().is(kAudioErrorDomain, static_cast<std::int64_t>(AudioError::unreadable)))
        << quorin::describe(shrunk.error());
}
