/*
 * Reduces a byte count to a whole number of its largest fitting unit, then replaces that number
 * with a vague word. The style selects binary or decimal scaling together with the matching unit
 * table, and both scalers return an index into that table.
 */
#include "Tools/Sources/FuzzyByteCountFormatter.h"

#include <array>
#include <bit>

#include "Tools/Sources/VariantNumber.h"

namespace quorin {

namespace {

constexpr const char* kNoBreakSpace = "\u00A0";

// The largest signed 64-bit count reaches only index 6, so indexing stays inside both tables.
constexpr std::array<const char*, 9> kBinaryUnits = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
constexpr std::array<const char*, 9> kDecimalUnits = {"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};

struct Scaled {
    std::uint64_t value;  // 1…1023 (binary) or 1…999 (decimal)
    std::size_t unit;
};

Scaled scaleBinary(std::uint64_t count) {
    // For 1536 the exponent is 10, so the unit is 1 and the shift leaves 1: "few KiB".
    const int exponent = std::bit_width(count) - 1;  // floor(log2(count)), count ≥ 1
    const auto unit = static_cast<std::size_t>(exponent / 10);
    return {count >> (unit * 10), unit};
}

Scaled scaleDecimal(std::uint64_t count) {
    std::size_t unit = 0;
    // 45000 becomes 45 after one division, which reads as "dozens of kB"; remainders are dropped.
    while (count >= 1000) {
        count /= 1000;
        ++unit;
    }
    return {count, unit};
}

std::string quantifier(std::uint64_t value) {
    if (value <= 11) {
        return "few";
    }
    if (value <= 99) {
        return std::string("dozens") + kNoBreakSpace + "of";
    }
    return std::string("hundreds") + kNoBreakSpace + "of";
}

}  // namespace

std::string FuzzyByteCountFormatter::stringFromByteCount(std::int64_t count, ByteCountStyle style) {
    // Both scalers rely on this: zero would give an exponent of -1, and a negative count would
    // turn into a huge unsigned one.
    if (count < 1) {
        return "Empty";
    }
    const bool binary = quorin::isBinary(style);
    const auto scaled = binary ? scaleBinary(static_cast<std::uint64_t>(count)) : scaleDecimal(static_cast<std::uint64_t>(count));
    const auto& units = binary ? kBinaryUnits : kDecimalUnits;
    return quantifier(scaled.value) + kNoBreakSpace + units[scaled.unit];
}

std::optional<std::string> FuzzyByteCountFormatter::stringForObjectValue(const QVariant& value) const {
    if (!isNumber(value)) {
        return std::nullopt;
    }
    return stringFromByteCount(value.toLongLong());
}

}  // namespace quorin
