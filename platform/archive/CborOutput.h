#pragma once
// CborOutput: appends values to a byte buffer in the one CBOR form the archive format writes (every
// argument in its shortest width, definite lengths; a double as single precision when that keeps its
// value, NaN and infinities as half precision), so equal archives stay equal bytes.

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "platform/archive/Archive.h"

namespace quorin::archive::cbor {

enum Major : std::uint8_t {
    kUnsigned = 0,
    kNegative = 1,
    kByteString = 2,
    kTextString = 3,
    kArray = 4,
    kMap = 5,
};

inline void appendBigEndian(Bytes& out, std::uint64_t value, unsigned width) {
    for (unsigned shift = width * 8; shift > 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> (shift - 8)));
}

// A major type with its argument.
inline void appendHead(Bytes& out, Major major, std::uint64_t argument) {
    const auto initial = static_cast<std::uint8_t>(major << 5);
    if (argument < 24) {
        out.push_back(static_cast<std::uint8_t>(initial | argument));
    } else if (argument <= std::numeric_limits<std::uint8_t>::max()) {
        out.push_back(initial | 24);
        appendBigEndian(out, argument, 1);
    } else if (argument <= std::numeric_limits<std::uint16_t>::max()) {
        out.push_back(initial | 25);
        appendBigEndian(out, argument, 2);
    } else if (argument <= std::numeric_limits<std::uint32_t>::max()) {
        out.push_back(initial | 26);
        appendBigEndian(out, argument, 4);
    } else {
        out.push_back(initial | 27);
        appendBigEndian(out, argument, 8);
    }
}

inline void appendNull(Bytes& out) { out.push_back(0xF6); }
inline void appendBool(Bytes& out, bool value) { out.push_back(value ? 0xF5 : 0xF4); }
inline void appendUnsigned(Bytes& out, std::uint64_t value) { appendHead(out, kUnsigned, value); }
inline void appendSigned(Bytes& out, std::int64_t value) {
    // -1-n in two's complement is ~n, which cannot overflow.
    if (value >= 0) {
        appendHead(out, kUnsigned, static_cast<std::uint64_t>(value));
    } else {
        appendHead(out, kNegative, ~static_cast<std::uint64_t>(value));
    }
}

inline void appendText(Bytes& out, std::string_view text) {
    appendHead(out, kTextString, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

inline void appendByteString(Bytes& out, std::span<const std::uint8_t> bytes) {
    appendHead(out, kByteString, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendDouble(Bytes& out, double value);

}  // namespace quorin::archive::cbor
