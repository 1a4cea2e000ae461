/*
 * Encodes a double by testing for NaN, then infinity, then an exact round trip through float;
 * finite values never take the half form.
 */
#include "platform/archive/CborOutput.h"

#include <bit>

namespace quorin::archive::cbor {

void appendDouble(Bytes& out, double value) {
    if (std::isnan(value)) {
        // Every NaN, whatever its sign and payload, is the one quiet NaN.
        out.insert(out.end(), {0xF9, 0x7E, 0x00});
    } else if (std::isinf(value)) {
        out.insert(out.end(), {0xF9, static_cast<std::uint8_t>(value > 0 ? 0x7C : 0xFC), 0x00});
    } else if (value >= static_cast<double>(std::numeric_limits<float>::lowest()) &&
               value <= static_cast<double>(std::numeric_limits<float>::max()) &&
               static_cast<double>(static_cast<float>(value)) == value) {
        // The range test runs before the cast, which is undefined beyond float's range; 1.5 gives
        // FA 3F C0 00 00.
        out.push_back(0xFA);
        appendBigEndian(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
    } else {
        // 0.1 lands here, since its float widens back to a different double.
        out.push_back(0xFB);
        appendBigEndian(out, std::bit_cast<std::uint64_t>(value), 8);
    }
}

}  // namespace quorin::archive::cbor
