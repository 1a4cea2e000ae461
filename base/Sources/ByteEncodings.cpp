/*
 * Turns bytes into Base64 or Base32 text and back, and converts between the kinds by way of the
 * raw bytes. Base64 goes through OpenSSL's block functions with a check of the text in front,
 * while Base32 is done here in groups of 5 bytes and 8 characters. Both decoders give either the
 * whole result or nullopt, never a part.
 */
#include "base/Sources/ByteEncodings.h"

#include <openssl/evp.h>

#include <array>

namespace quorin {

namespace {

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string_view textOf(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> data) {
    // Every started group of 3 bytes takes 4 characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
    // EVP_EncodeBlock also writes a zero byte after the text, which lands on the string's own
    // terminator.
    std::string text(4 * ((data.size() + 2) / 3), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(), static_cast<int>(data.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // EVP_DecodeBlock accepts stray whitespace and pads with zero bytes; check the text first so
    // that only canonical Base64 decodes.
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            // Padding may stand only in the last two places. In a text of 4 characters, '=' at
            // index 1 is refused (1 + 2 < 4) and at index 2 is accepted; once one was seen, any
            // other character is refused below.
            if (i + 2 < text.size()) return std::nullopt;
            ++padding;
        } else if (padding > 0 || kBase64Alphabet.find(c) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    Bytes data(3 * (text.size() / 4));
    const int length = EVP_DecodeBlock(data.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // The padding comes back as zero bytes and is cut off: "TQ==" decodes to 3 bytes, less 2 for
    // the padding, which leaves the single byte 0x4D. The subtraction cannot go below zero, as
    // padded text has at least 4 characters and so 3 bytes.
    data.resize(static_cast<std::size_t>(length) - padding);
    return data;
}

std::string base32Encode(std::span<const std::uint8_t> data) {
    std::string text;
    text.reserve(8 * ((data.size() + 4) / 5));
    for (std::size_t i = 0; i < data.size(); i += 5) {
        // Zero-filled, so a short last group still makes a full 40-bit number.
        std::array<std::uint8_t, 5> block{};
        const std::size_t count = std::min<std::size_t>(5, data.size() - i);
        for (std::size_t j = 0; j < count; ++j) block[j] = data[i + j];
        std::uint64_t bits = 0;
        for (auto byte : block) bits = (bits << 8) | byte;
        // 1..5 input bytes give 2, 4, 5, 7 or 8 significant characters.
        static constexpr std::array<std::size_t, 6> kCharacters = {0, 2, 4, 5, 7, 8};
        for (std::size_t k = 0; k < 8; ++k) {
            // Takes 5 bits at a time from the top, with shifts 35, 30, down to 0. The single byte
            // 0x66 gives the values 12 and 24, so "MY", then six '='.
            text.push_back(k < kCharacters[count] ? kBase32Alphabet[(bits >> (35 - 5 * k)) & 0x1f] : '=');
        }
    }
    return text;
}

std::optional<Bytes> base32Decode(std::string_view text) {
    if (text.size() % 8 != 0) return std::nullopt;
    Bytes data;
    data.reserve(5 * (text.size() / 8));
    for (std::size_t i = 0; i < text.size(); i += 8) {
        std::uint64_t bits = 0;
        std::size_t characters = 0;
        bool padded = false;
        for (std::size_t k = 0; k < 8; ++k) {
            const char c = text[i + k];
            std::uint64_t value = 0;
            if (c == '=') {
                padded = true;
            } else {
                const auto position = kBase32Alphabet.find(c);
                // A letter after '=' is refused, so padding can only close a group.
                if (padded || position == std::string_view::npos) return std::nullopt;
                value = position;
                ++characters;
            }
            // Padding shifts in zeros, which keeps the real characters at the top of the 40 bits,
            // where the byte loop below expects them.
            bits = (bits << 5) | value;
        }
        if (padded && i + 8 != text.size()) return std::nullopt;  // padding only at the very end
        std::size_t bytes = 0;
        // The reverse of kCharacters in the encoder. Counts of 0, 1, 3 and 6 match no whole number
        // of bytes and are refused.
        switch (characters) {
            case 8: bytes = 5; break;
            case 7: bytes = 4; break;
            case 5: bytes = 3; break;
            case 4: bytes = 2; break;
            case 2: bytes = 1; break;
            default: return std::nullopt;
        }
        // The first byte is in bits 32 to 39: "MY======" has two characters, so one byte is read,
        // 0x66.
        for (std::size_t j = 0; j < bytes; ++j) data.push_back(static_cast<std::uint8_t>((bits >> (32 - 8 * j)) & 0xff));
    }
    return data;
}

// The input is decoded even when both kinds are the same, so malformed Base64 gives nullopt also
// when Base64 is asked for.
std::optional<Bytes> transformFromEncoding(std::span<const std::uint8_t> data, int from, int to) {
    std::optional<Bytes> raw;
    switch (from) {
        case static_cast<int>(ByteEncoding::raw): raw = Bytes(data.begin(), data.end()); break;
        case static_cast<int>(ByteEncoding::base64): raw = base64Decode(textOf(data)); break;
        case static_cast<int>(ByteEncoding::base32): raw = base32Decode(textOf(data)); break;
        default: return std::nullopt;
    }
    if (!raw) return std::nullopt;
    switch (to) {
        case static_cast<int>(ByteEncoding::raw): return raw;
        case static_cast<int>(ByteEncoding::base64): return bytesOf(base64Encode(*raw));
        case static_cast<int>(ByteEncoding::base32): return bytesOf(base32Encode(*raw));
        default: return std::nullopt;
    }
}

}  // namespace quorin
