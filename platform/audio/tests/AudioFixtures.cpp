/*
 * Builds audio files and their parts as byte strings for the tests. Small integer writers fix the
 * byte order, tag, box and chunk builders put sizes in front of their content, and the file
 * builders join such pieces. Output depends only on the arguments, so a test can work out every
 * offset and compare payloads. Literals with zero bytes inside are given an explicit length, since
 * a plain C string would end at the first zero.
 */
#include "platform/audio/tests/AudioFixtures.h"

namespace quorin::audio::fixtures {

std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string be64(std::uint64_t v) { return be32(std::uint32_t(v >> 32)) + be32(std::uint32_t(v)); }
std::string le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }
std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string le64(std::uint64_t v) { return le32(std::uint32_t(v)) + le32(std::uint32_t(v >> 32)); }

// A linear congruential generator whose 32-bit state wraps on overflow. The top byte of each state
// is used, as the low bits of such a generator repeat quickly.
std::string filler(std::size_t length, std::uint8_t seed) {
    std::string bytes(length, '\0');
    std::uint32_t state = 0x9E3779B9u * (seed + 1u);
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char((state >> 24) & 0x7F);  // no 0xFF: filler never looks like a frame sync
    }
    return bytes;
}

std::string mp3Frames(int count, std::uint8_t seed) {
    std::string frames;
    for (int i = 0; i < count; ++i) {
        // At 128 kbit/s and 44.1 kHz a frame is 144 * 128000 / 44100 = 417 bytes, rounded down,
        // with the padding bit clear. The header takes 4 of them.
        frames += std::string("\xFF\xFB\x90\x00", 4);
        // The seed moves on with each frame, so neighbouring frames differ in content.
        frames += filler(417 - 4, std::uint8_t(seed + i));
    }
    return frames;
}

std::string adtsFrames(int count, std::uint8_t seed) {
    constexpr std::uint32_t length = 200;
    std::string frames;
    for (int i = 0; i < count; ++i) {
        // AAC LC, 44.1 kHz, stereo, no CRC.
        frames += {char(0xFF), char(0xF1), char(0x50), char(0x80 | (length >> 11)), char((length >> 3) & 0xFF),
                   char(((length & 7) << 5) | 0x1F), char(0xFC)};
        frames += filler(length - 7, std::uint8_t(seed + i));
    }
    return frames;
}

namespace {

// Seven bits to a byte, so the top bit stays clear and a size cannot look like a frame sync: 200
// becomes 00 00 01 48. Values need to be below 2^28.
std::string syncsafe(std::uint32_t v) {
    return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}

// Cuts longer text and fills shorter text with zeros, so the field always has the given length.
std::string padded(std::string_view text, std::size_t length) {
    std::string field(text.substr(0, length));
    field.resize(length, '\0');
    return field;
}

}  // namespace

// The size leaves out the frame's own 10-byte header. Version 2.4 stores it syncsafe and 2.3 as a
// plain integer; the two differ only from 128 bytes up.
std::string id3v2Frame(std::string_view id, std::string_view content, int major, std::uint8_t formatFlags) {
    const auto size = std::uint32_t(content.size());
    return std::string(id) + (major == 4 ? syncsafe(size) : be32(size)) + '\0' + char(formatFlags) + std::string(content);
}

// Unlike frame sizes, the tag size is syncsafe in both versions. It leaves out the 10-byte header.
std::string id3v2TagOf(std::string_view frames, int major, std::uint8_t flags) {
    return std::string("ID3") + char(major) + '\0' + char(flags) + syncsafe(std::uint32_t(frames.size())) +
           std::string(frames);
}

std::string id3v2Tag(const std::vector<TextFrame>& frames, int major, std::size_t padding, bool footer) {
    std::string body;
    for (const auto& frame : frames) body += id3v2Frame(frame.id, std::string(1, '\0') + frame.text, major);  // Latin-1
    body += std::string(padding, '\0');
    const char flags = footer ? 0x10 : 0;
    std::string tag = id3v2TagOf(body, major, flags);
    // The footer repeats the header with its identifier reversed. Its 10 bytes are not part of the
    // stored size, so readers have to add them.
    if (footer) tag += std::string("3DI") + char(major) + '\0' + flags + syncsafe(std::uint32_t(body.size()));
    return tag;
}

std::string nestedChapterFrames(std::string_view type, int depth, int major, bool plainSizes) {
    // Written outside in: each frame's size is its fields plus the frame it holds.
    const std::string fields = type == "CHAP" ? std::string("ch\0", 3) + std::string(16, '\0')
                                              : std::string("toc\0", 4) + char(0x03) + char(0);
    const std::string innermost = id3v2Frame("TIT2", std::string("\0Inner", 6), major);
    std::string frames;
    frames.reserve(std::size_t(depth) * (10 + fields.size()) + innermost.size());
    for (int level = 0; level < depth; ++level) {
        // With CHAP the fields take 19 bytes and the title frame 16. At depth 2 the outer size is
        // 29 + 19 + 16 = 64 and the inner one 19 + 16 = 35, which with its 10-byte header and the
        // outer fields makes 64 again.
        const auto size = std::uint32_t((depth - level - 1) * (10 + fields.size()) + fields.size() + innermost.size());
        frames += std::string(type) + (major == 4 && !plainSizes ? syncsafe(size) : be32(size)) + std::string(2, '\0') + fields;
    }
    return frames + innermost;
}

// The fields add up to the fixed 128 bytes of an ID3v1 tag: 3 + 30 + 30 + 30 + 4 + 30 + 1.
std::string id3v1Tag(std::string_view title) {
    return "TAG" + padded(title, 30) + padded("", 30) + padded("", 30) + "2001" + padded("", 30) + '\x0C';
}

// 4 + 60 + 163 makes the fixed 227 bytes of this block.
std::string enhancedId3v1Tag() { return "TAG+" + padded("a longer title", 60) + padded("", 163); }

std::string apeTag(std::string_view key, std::string_view value, bool withHeader) {
    const std::string item = le32(std::uint32_t(value.size())) + le32(0) + std::string(key) + '\0' + std::string(value);
    // The size covers the item and the 32-byte footer but never the header: key "Title" with value
    // "Song" makes an 18-byte item and a size of 50, while the tag with its header takes 82 bytes.
    const auto size = std::uint32_t(item.size() + 32);
    const std::uint32_t hasHeader = withHeader ? 0x80000000u : 0;
    auto frame = [&](std::uint32_t flags) {
        return "APETAGEX" + le32(2000) + le32(size) + le32(1) + le32(flags) + std::string(8, '\0');
    };
    // The top flag bit says that the tag has a header and is set in both copies; 0x20000000 marks
    // the copy that is the header.
    return (withHeader ? frame(hasHeader | 0x20000000u) : "") + item + frame(hasHeader);
}

std::string lyrics3v2Tag(std::string_view lyrics) {
    // Adding 100000 and dropping the first digit pads the length to five digits: 42 becomes
    // "00042". Lyrics must stay below 100000 bytes.
    const std::string fields = "LYRICSBEGIN" + std::string("IND00002") + "11" + "LYR" +
                               std::to_string(100000 + lyrics.size()).substr(1) + std::string(lyrics);
    // The six-digit size counts from LYRICSBEGIN up to the size itself, leaving out the size and
    // the end marker.
    return fields + std::to_string(1000000 + fields.size()).substr(1) + "LYRICS200";
}

std::string flacHeader(std::string_view title, std::size_t padding) {
    auto blockHeader = [](std::uint8_t type, std::size_t length, bool last) {
        return std::string{char(type | (last ? 0x80 : 0)), char(length >> 16), char(length >> 8), char(length)};
    };
    // 4096-sample blocks, 44.1 kHz, 2 channels, 16 bits, 88200 samples (2 s).
    std::string streamInfo = std::string("\x10\x00\x10\x00", 4) + std::string(6, '\0');
    // From the top: 20 bits of sample rate, 3 of channels minus one, 5 of bits per sample minus
    // one, and 36 of sample count.
    const std::uint64_t packed = (std::uint64_t{44100} << 44) | (std::uint64_t{1} << 41) | (std::uint64_t{15} << 36) | 88200;
    streamInfo += be64(packed) + std::string(16, '\0');
    const std::string comment = "TITLE=" + std::string(title);
    const std::string vendor = "test";
    // Vorbis comment lengths are little-endian, unlike the big-endian FLAC block headers around
    // them.
    const std::string comments = le32(std::uint32_t(vendor.size())) + vendor + le32(1) +
                                 le32(std::uint32_t(comment.size())) + comment;
    return "fLaC" + blockHeader(0, streamInfo.size(), false) + streamInfo + blockHeader(4, comments.size(), false) +
           comments + blockHeader(1, padding, true) + std::string(padding, '\0');
}

std::string flacFrames(std::size_t length, std::uint8_t seed) {
    // Needs a length of at least 2, since the subtraction is unsigned.
    return std::string("\xFF\xF8", 2) + filler(length - 2, seed);
}

std::string mp4Box(std::string_view type, std::string_view body) {
    // The size counts its own 8-byte header, so an empty box stores 8.
    return be32(std::uint32_t(body.size() + 8)) + std::string(type) + std::string(body);
}

std::string mp4LargeBox(std::string_view type, std::string_view body) {
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
    // header 16 bytes.
    return be32(1) + std::string(type) + be64(body.size() + 16) + std::string(body);
}

std::string nestedMp4Boxes(std::string_view type, int depth) {
    const std::string innermost = mp4Box("free", "");
    std::string boxes;
    boxes.reserve(std::size_t(depth) * 8 + innermost.size());
    for (int level = 0; level < depth; ++level) {
        // At depth 2 the sizes are 24 and 16, and the free box inside takes the last 8.
        boxes += be32(std::uint32_t((depth - level) * 8 + innermost.size())) + std::string(type);
    }
    return boxes + innermost;
}

std::string ftypBox() { return mp4Box("ftyp", "M4A " + be32(0) + "M4A mp42isom"); }

std::string riffChunk(std::string_view id, std::string_view body) {
    std::string chunk = std::string(id) + le32(std::uint32_t(body.size())) + std::string(body);
    // The pad byte keeps the next chunk on an even offset and is not counted: a 5-byte body stores
    // 5 but takes 14 bytes in all.
    if (body.size() % 2 != 0) chunk += '\0';
    return chunk;
}

std::string wavFile(const std::vector<std::string>& chunks, std::string_view form) {
    std::string body = "WAVE";
    for (const auto& chunk : chunks) body += chunk;
    // Forms other than RIFF store all ones here, which in RF64 means the real size is in a ds64
    // chunk; the caller has to pass that chunk.
    const std::uint32_t size = form == "RIFF" ? std::uint32_t(body.size()) : 0xFFFFFFFFu;
    return std::string(form) + le32(size) + body;
}

std::string wavFormatChunk() {
    return riffChunk("fmt ", le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16));
}

std::string listInfoChunk(std::string_view title) {
    return riffChunk("LIST", "INFO" + riffChunk("INAM", std::string(title) + '\0'));
}

std::string ds64Chunk(std::uint64_t riffSize, std::uint64_t dataSize) {
    // Dividing by 4 gives the sample count for the 4-byte frames of wavFormatChunk; the last zero
    // is an empty table.
    return riffChunk("ds64", le64(riffSize) + le64(dataSize) + le64(dataSize / 4) + le32(0));
}

std::string aiffChunk(std::string_view id, std::string_view body) {
    std::string chunk = std::string(id) + be32(std::uint32_t(body.size())) + std::string(body);
    if (body.size() % 2 != 0) chunk += '\0';
    return chunk;
}

std::string aiffFile(const std::vector<std::string>& chunks, std::string_view formType) {
    std::string body(formType);
    for (const auto& chunk : chunks) body += chunk;
    return "FORM" + be32(std::uint32_t(body.size())) + body;
}

std::string aiffCommonChunk(std::uint32_t frames) {
    // 2 channels, 16 bits, 44100 Hz as an 80-bit extended float.
    const std::string rate = std::string("\x40\x0E\xAC\x44", 4) + std::string(6, '\0');
    return aiffChunk("COMM", std::string("\x00\x02", 2) + be32(frames) + std::string("\x00\x10", 2) + rate);
}

std::string soundDataChunk(std::string_view samples, std::uint32_t offset) {
    // The offset is stored and also filled with that many 0x55 bytes, so the samples begin after
    // them.
    return aiffChunk("SSND", be32(offset) + be32(0) + std::string(offset, '\x55') + std::string(samples));
}

namespace {

// Ogg's CRC-32 works from the top bit down, starts at 0 and has no final inversion, so the common
// zlib CRC-32 would not match.
std::uint32_t oggChecksum(std::string_view page) {
    std::uint32_t crc = 0;
    for (const char c : page) {
        crc ^= std::uint32_t(std::uint8_t(c)) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

std::string oggPage(const std::vector<std::string>& packets, std::uint8_t flags, std::uint64_t granule,
                    std::uint32_t sequence) {
    std::string lacing;
    std::string body;
    for (const auto& packet : packets) {
        // A packet ends at the first lacing value below 255: 300 bytes give 255, 45, and exactly
        // 255 bytes give 255, 0. The count is stored in one byte, so a page holds at most 255
        // values.
        lacing += std::string(packet.size() / 255, '\xFF') + char(packet.size() % 255);
        body += packet;
    }
    std::string page = "OggS" + std::string(1, '\0') + char(flags) + le64(granule) + le32(0x51) + le32(sequence) +
                       le32(0) + char(lacing.size()) + lacing + body;
    const std::string checksum = le32(oggChecksum(page));
    // The checksum is computed with its own field zero, then written over those four bytes at
    // offset 22.
    page.replace(22, 4, checksum);
    return page;
}

}  // namespace

std::string oggVorbisFile(std::string_view title, std::uint64_t samples) {
    const std::string identification = "\x01vorbis" + le32(0) + char(2) + le32(44100) + le32(0) + le32(128000) +
                                       le32(0) + char(0xB8) + char(1);
    const std::string comment = "TITLE=" + std::string(title);
    const std::string vendor = "test";
    const std::string comments = "\x03vorbis" + le32(std::uint32_t(vendor.size())) + vendor + le32(1) +
                                 le32(std::uint32_t(comment.size())) + comment + char(1);
    const std::string setup = "\x05vorbis" + filler(40, 9);
    // Flag 0x02 marks the first page and 0x04 the last, whose granule position gives the stream's
    // length: 44100 samples make one second.
    return oggPage({identification}, 0x02, 0, 0) + oggPage({comments, setup}, 0x00, 0, 1) +
           oggPage({filler(300, 4)}, 0x04, samples, 2);
}

}  // namespace quorin::audio::fixtures
