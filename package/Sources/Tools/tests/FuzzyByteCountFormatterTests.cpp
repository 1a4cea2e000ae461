/*
 * Tests a formatter that turns byte counts into vague phrases such as "few kB" or "dozens of MB".
 * A table fixes the wording for each style, and two loops probe the counts on either side of the
 * unit boundaries, where rounding errors would show first. The rest covers style names, the binary
 * flag and which object values are accepted.
 */
#include "Tools/Sources/FuzzyByteCountFormatter.h"

#include <gtest/gtest.h>

#include <limits>

using quorin::ByteCountStyle;
using quorin::FuzzyByteCountFormatter;

namespace {

// The expected texts below use "_" for the no-break space so the table stays readable.
std::string withNoBreakSpaces(std::string text) {
    std::string out;
    for (char c : text) {
        // The no-break space takes more than one byte in UTF-8, so it is appended as a string; a
        // single char could not hold it.
        if (c == '_') out += "\u00A0"; else out += c;
    }
    return out;
}

// The expected text is written with underscores and has to pass through withNoBreakSpaces before
// it is compared.
struct Case {
    std::int64_t count;
    ByteCountStyle style;
    const char* expected;
};

}  // namespace

TEST(FuzzyByteCountFormatterTests, TableOfCounts) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // The quantifier follows the count in its unit: below 12 is few, 12 to 99 dozens, from 100
    // hundreds. So 12000 is 12 kB and "dozens" in decimal, but about 11.7 KiB and "few" in binary,
    // where 12288 is the first count to reach 12. File style steps by 1000 like decimal, memory by
    // 1024 like binary, and zero or negative counts read "Empty".
    const Case cases[] = {
        {0, ByteCountStyle::file, "Empty"},
        {-5, ByteCountStyle::binary, "Empty"},
        {std::numeric_limits<std::int64_t>::min(), ByteCountStyle::decimal, "Empty"},
        {1, ByteCountStyle::decimal, "few_B"},
        {11, ByteCountStyle::decimal, "few_B"},
        {12, ByteCountStyle::decimal, "dozens_of_B"},
        {99, ByteCountStyle::decimal, "dozens_of_B"},
        {100, ByteCountStyle::decimal, "hundreds_of_B"},
        {999, ByteCountStyle::decimal, "hundreds_of_B"},
        {1000, ByteCountStyle::decimal, "few_kB"},
        {1023, ByteCountStyle::file, "few_kB"},
        {1024, ByteCountStyle::file, "few_kB"},
        {12000, ByteCountStyle::decimal, "dozens_of_kB"},
        {12288, ByteCountStyle::file, "dozens_of_kB"},
        {5000000, ByteCountStyle::file, "few_MB"},
        {250000000, ByteCountStyle::decimal, "hundreds_of_MB"},
        {999999999999999, ByteCountStyle::decimal, "hundreds_of_TB"},
        {999999999999999, ByteCountStyle::binary, "hundreds_of_TiB"},
        {kMax, ByteCountStyle::decimal, "few_EB"},
        {1000, ByteCountStyle::binary, "hundreds_of_B"},
        {1023, ByteCountStyle::memory, "hundreds_of_B"},
        {1024, ByteCountStyle::binary, "few_KiB"},
        {12000, ByteCountStyle::binary, "few_KiB"},
        {12288, ByteCountStyle::memory, "dozens_of_KiB"},
        {1048575, ByteCountStyle::binary, "hundreds_of_KiB"},
        {1048576, ByteCountStyle::binary, "few_MiB"},
        {(std::int64_t{1} << 50) - 1, ByteCountStyle::binary, "hundreds_of_TiB"},
        {(std::int64_t{1} << 50) - 1, ByteCountStyle::decimal, "few_PB"},
        {std::int64_t{1} << 50, ByteCountStyle::memory, "few_PiB"},
        {kMax, ByteCountStyle::binary, "few_EiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FuzzyByteCountFormatter::stringFromByteCount(c.count, c.style), withNoBreakSpaces(c.expected))
            << c.count << " style " << static_cast<int>(c.style);
    }
}

TEST(FuzzyByteCountFormatterTests, CountsAroundEveryPowerKeepTheirQuantifier) {
    // Floating-point logarithms misjudge counts just below a power; the unit step must not.
    const std::string hundreds = withNoBreakSpaces("hundreds_of");
    // The bound keeps the multiplication from overflowing: the last power tested is 10^17, and the
    // 10^18 that then ends the loop still fits in 64 bits.
    for (std::int64_t power = 1000; power <= std::numeric_limits<std::int64_t>::max() / 10; power *= 10) {
        const auto below = FuzzyByteCountFormatter::stringFromByteCount(power - 1, ByteCountStyle::decimal);
        const auto at = FuzzyByteCountFormatter::stringFromByteCount(power, ByteCountStyle::decimal);
        // 1000 has four digits and 4 % 3 is 1, so it starts a unit; 10000 has five and is skipped,
        // because the quantifier does not drop from hundreds to few there.
        if (std::to_string(power).size() % 3 == 1) {  // 10^3, 10^6, …: a new unit starts here
            // rfind with position 0 can match only at the start, so a result of 0 means the text
            // begins with this prefix.
            EXPECT_EQ(below.rfind(hundreds, 0), 0u) << below;
            EXPECT_EQ(at.rfind("few", 0), 0u) << at;
        }
    }
    // The shifts run 10, 20 and so on up to 60, which stays clear of the sign bit at 63.
    for (int shift = 10; shift < 63; shift += 10) {
        const auto power = std::int64_t{1} << shift;
        EXPECT_EQ(FuzzyByteCountFormatter::stringFromByteCount(power - 1, ByteCountStyle::binary).rfind(hundreds, 0), 0u);
        EXPECT_EQ(FuzzyByteCountFormatter::stringFromByteCount(power, ByteCountStyle::binary).rfind("few", 0), 0u);
    }
}

TEST(FuzzyByteCountFormatterTests, StyleNamesAndTheBinaryFlag) {
    EXPECT_EQ(quorin::byteCountStyleFromString("memory"), ByteCountStyle::memory);
    EXPECT_EQ(quorin::byteCountStyleFromString("binary"), ByteCountStyle::binary);
    // Names are matched by exact case, and one that is not recognised falls back to the file
    // style.
    EXPECT_EQ(quorin::byteCountStyleFromString("Memory"), ByteCountStyle::file);
    EXPECT_EQ(quorin::byteCountStyleFromString(""), ByteCountStyle::file);
    EXPECT_EQ(quorin::stringValue(ByteCountStyle::decimal), "decimal");

    FuzzyByteCountFormatter memory(ByteCountStyle::memory);
    EXPECT_TRUE(memory.isBinary());
    // Memory is already a binary style, so setting the flag to true must not replace it with the
    // binary style.
    memory.setIsBinary(true);
    EXPECT_EQ(memory.countStyle(), ByteCountStyle::memory);
    // Clearing the flag leads to decimal, not to file, so switching it off and on again does not
    // restore the first style.
    memory.setIsBinary(false);
    EXPECT_EQ(memory.countStyle(), ByteCountStyle::decimal);

    FuzzyByteCountFormatter file;
    EXPECT_EQ(file.countStyle(), ByteCountStyle::file);
    file.setIsBinary(true);
    EXPECT_EQ(file.countStyle(), ByteCountStyle::binary);
}

TEST(FuzzyByteCountFormatterTests, ObjectValuesMustBeNumbers) {
    FuzzyByteCountFormatter binary(ByteCountStyle::binary);
    // 2048 / 1024 is 2, hence "few". Both integer widths are accepted, while the same digits held
    // as text below are refused and not parsed.
    EXPECT_EQ(binary.stringForObjectValue(QVariant(qint64{2048})), withNoBreakSpaces("few_KiB"));
    EXPECT_EQ(binary.stringForObjectValue(QVariant(2048)), withNoBreakSpaces("few_KiB"));
    EXPECT_FALSE(binary.stringForObjectValue(QVariant(QStringLiteral("2048"))).has_value());
    EXPECT_FALSE(binary.stringForObjectValue(QVariant()).has_value());
}
