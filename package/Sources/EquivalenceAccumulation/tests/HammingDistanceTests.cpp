/*
 * Checks bit-difference counts between 64-bit words and between groups of four words. Each
 * distance exists in a Legacy and a Modern form, which must give the same result because the
 * processor decides which one is preferred. Known pairs fix the values, then random words compare
 * the two forms with each other and single words with the compiler's own popcount. The array form
 * takes the smallest distance between words at the same position, the set form the smallest over
 * all sixteen pairs.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "EquivalenceAccumulation/Sources/Accumulation/HammingDistance.h"

namespace quorin {
namespace {

using Words = std::array<std::uint64_t, 4>;

struct WordCase {
    std::uint64_t a;
    std::uint64_t b;
    std::uint8_t distance;
};

TEST(HammingDistanceTests, WordDistancesOfKnownPairs) {
    const WordCase cases[] = {
        {0, 0, 0},
        {~0ULL, ~0ULL, 0},
        {0, ~0ULL, 64},
        {0x0123456789ABCDEFULL, ~0x0123456789ABCDEFULL, 64},
        {0x1, 0x0, 1},
        {0x8000000000000000ULL, 0x1, 2},
        {0xFF00FF00FF00FF00ULL, 0x00FF00FF00FF00FFULL, 64},
        {0xF0F0F0F0F0F0F0F0ULL, 0xF0F0F0F0F0F0F0F1ULL, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QNHammingDistanceWord_Legacy(c.a, c.b), c.distance) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(QNHammingDistanceWord_Modern(c.a, c.b), c.distance) << std::hex << c.a << " " << c.b;
    }
}

TEST(HammingDistanceTests, TableCountsEveryByteValue) {
    QNPopCountBuildDispancesIfNeeded();
    for (unsigned int i = 0; i < 256; ++i) {
        EXPECT_EQ(QNPopCount_Legacy(i), __builtin_popcount(i)) << i;
        // Moves the byte to the top of the word, so both the lowest and the highest byte are
        // covered; 255 must give 8 in either place.
        EXPECT_EQ(QNPopCount_Legacy(std::uint64_t(i) << 56), __builtin_popcount(i)) << i;
    }
}

TEST(HammingDistanceTests, ArrayDistanceIsZeroWhenOneOrientationAgrees) {
    const Words a = {0x1111, 0x2222, 0x3333, 0x4444};
    // Three positions are 64 bits apart and one is equal; the smallest decides, so the result is 0
    // and not a sum or an average.
    const Words b = {~0x1111ULL, ~0x2222ULL, 0x3333, ~0x4444ULL};
    EXPECT_EQ(QNHammingDistanceArrayOfWords_Legacy(a.data(), b.data()), 0);
    EXPECT_EQ(QNHammingDistanceArrayOfWords_Modern(a.data(), b.data()), 0);
}

TEST(HammingDistanceTests, TurnedCopyIsFarAsArrayButEqualAsSet) {
    const Words image = {0x00000000FFFFFFFFULL, 0xFFFFFFFF00000000ULL, 0x0F0F0F0F0F0F0F0FULL,
                         0xF0F0F0F0F0F0F0F0ULL};
    // The same hashes met in a rotated order, as a copy turned by 90 degrees gives them.
    const Words turned = {image[1], image[2], image[3], image[0]};
    // Position by position the distances are 64, 32, 64 and 32, so the minimum is 32. The set form
    // also compares image[1] with turned[0], which are equal, and gets 0.
    EXPECT_EQ(QNHammingDistanceArrayOfWords_Legacy(image.data(), turned.data()), 32);
    EXPECT_EQ(QNHammingDistanceArrayOfWords_Modern(image.data(), turned.data()), 32);
    EXPECT_EQ(QNHammingDistanceSetOfWords_Legacy(image.data(), turned.data()), 0);
    EXPECT_EQ(QNHammingDistanceSetOfWords_Modern(image.data(), turned.data()), 0);
}

TEST(HammingDistanceTests, LegacyAndModernAgreeOverRandomWords) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937_64 random(20240611);
    // Words with few differing bits too, where the minimum is decided by small counts.
    auto word = [&random](std::uint64_t base) {
        switch (random() % 4) {
        case 0: return std::uint64_t(0);
        case 1: return ~std::uint64_t(0);
        case 2: return base ^ (std::uint64_t(1) << (random() % 64));
        default: return std::uint64_t(random());
        }
    };
    for (int round = 0; round < 20000; ++round) {
        Words a, b;
        for (int i = 0; i < 4; ++i) {
            a[i] = random();
            // Word i is derived from a word of a that shifts with the round. When round is a
            // multiple of 4, near copies share a position and both forms can see them; in other
            // rounds they usually meet only in the set form.
            b[i] = word(a[(i + round) % 4]);
        }
        ASSERT_EQ(QNHammingDistanceWord_Legacy(a[0], b[0]), QNHammingDistanceWord_Modern(a[0], b[0]));
        ASSERT_EQ(QNHammingDistanceWord_Modern(a[0], b[0]), __builtin_popcountll(a[0] ^ b[0]));
        const auto arrayLegacy = QNHammingDistanceArrayOfWords_Legacy(a.data(), b.data());
        const auto setLegacy = QNHammingDistanceSetOfWords_Legacy(a.data(), b.data());
        ASSERT_EQ(arrayLegacy, QNHammingDistanceArrayOfWords_Modern(a.data(), b.data()));
        ASSERT_EQ(setLegacy, QNHammingDistanceSetOfWords_Modern(a.data(), b.data()));
        // The four pairs at equal positions are among the sixteen of the set form, so its minimum
        // can never be larger.
        ASSERT_LE(setLegacy, arrayLegacy);
    }
}

TEST(HammingDistanceTests, ChoiceIsStableWithinTheProcess) {
    // The choice answers from the processor; asking twice must not change it.
    EXPECT_EQ(QNPopCountShouldUseLegacy(), QNPopCountShouldUseLegacy());
#if defined(__x86_64__)
    // The choice follows the feature bit the processor itself reports.
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 1 reports the feature flags, and bit 23 of ecx is POPCNT. The Legacy form is expected
    // exactly when that bit is clear.
    __asm__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1), "c"(0));
    EXPECT_EQ(QNPopCountShouldUseLegacy(), (ecx & (1u << 23)) == 0);
#endif
}

TEST(HammingDistanceTests, GeometricHelpers) {
    // The points are 3 apart in one direction and 4 in the other, so the distance is 5; the
    // negative input shows that the sign is lost in squaring.
    EXPECT_DOUBLE_EQ(QN_sqr(-3.0), 9.0);
    EXPECT_DOUBLE_EQ(QN_CGDistance(1.0, 1.0, 4.0, 5.0), 5.0);
}

}  // namespace
}  // namespace quorin
