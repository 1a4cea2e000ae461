#pragma once
// Synthetic audio files for the tests: frames, tags, boxes and chunks built byte by byte, so each
// test shows the structure it is about.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::audio::fixtures {

std::string be32(std::uint32_t value);
std::string be64(std::uint64_t value);
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string le64(std::uint64_t value);

// Deterministic filler; `seed` tells two payloads apart.
std::string filler(std::size_t length, std::uint8_t seed);

// MPEG-1 layer III frames, 128 kbit/s, 44.1 kHz (417 bytes each).
std::string mp3Frames(int count, std::uint8_t seed = 1);
// AAC frames in ADTS, 200 bytes each.
std::string adtsFrames(int count, std::uint8_t seed = 1);

struct TextFrame {
    std::string id;  // "TIT2", "TPE1", "TALB"
    std::string text;
};
// An ID3v2 tag of version 2.`major` (3 or 4) with Latin-1 text frames and `padding` zero bytes;
// with `footer` (2.4 only) it ends in the "3DI" footer.
std::string id3v2Tag(const std::vector<TextFrame>& frames, int major = 3, std::size_t padding = 0, bool footer = false);
// One ID3v2 frame of version 2.`major` (3 or 4) with the given second flags byte, and a tag around
// frames already made (`flags` is the header's flags byte).
std::string id3v2Frame(std::string_view id, std::string_view content, int major = 3, std::uint8_t formatFlags = 0);
std::string id3v2TagOf(std::string_view frames, int major = 3, std::uint8_t flags = 0);
// `depth` chapter frames of `type` ("CHAP" or "CTOC"), each holding the next, the innermost a
// title. With `plainSizes`, a v2.4 tag's sizes are stored as plain integers, as some writers do.
std::string nestedChapterFrames(std::string_view type, int depth, int major = 3, bool plainSizes = false);
std::string id3v1Tag(std::string_view title);
std::string enhancedId3v1Tag();  // "TAG+", stored before an ID3v1 tag
std::string apeTag(std::string_view key, std::string_view value, bool withHeader = true);
std::string lyrics3v2Tag(std::string_view lyrics);

// FLAC: "fLaC", stream info, a comment block with `title`, `padding` bytes of padding, then frames.
std::string flacHeader(std::string_view title, std::size_t padding);
std::string flacFrames(std::size_t length, std::uint8_t seed = 1);

std::string mp4Box(std::string_view type, std::string_view body);
std::string mp4LargeBox(std::string_view type, std::string_view body);
std::string ftypBox();
// `depth` boxes of `type`, each holding the next, the innermost an empty `free` box.
std::string nestedMp4Boxes(std::string_view type, int depth);

std::string riffChunk(std::string_view id, std::string_view body);  // little-endian size, padded
std::string wavFile(const std::vector<std::string>& chunks, std::string_view form = "RIFF");
std::string wavFormatChunk();  // PCM, 2 channels, 44.1 kHz, 16 bits
std::string listInfoChunk(std::string_view title);
std::string ds64Chunk(std::uint64_t riffSize, std::uint64_t dataSize);

std::string aiffChunk(std::string_view id, std::string_view body);  // big-endian size, padded
std::string aiffFile(const std::vector<std::string>& chunks, std::string_view formType = "AIFF");
std::string aiffCommonChunk(std::uint32_t frames);
std::string soundDataChunk(std::string_view samples, std::uint32_t offset);

// Ogg Vorbis, 44.1 kHz stereo: the identification, comment (with `title`) and setup headers, then
// one page of packet data ending at `samples`. The pages carry their checksums.
std::string oggVorbisFile(std::string_view title, std::uint64_t samples);

}  // namespace quorin::audio::fixtures
