/*
 * Counts the differing bits of 64-bit words, singly or over four-word arrays, by a byte table, by
 * bit-parallel arithmetic or by the x86 instruction. The `_Legacy` distances make sure the table
 * is built and then read it; the `_Modern` ones consult a cached processor check on x86 and use
 * the instruction if present, the arithmetic otherwise. The loops over four words are written
 * once, as templates that receive the count to use.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/HammingDistance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QUORIN_HAS_X86_POPCNT_VARIANT 1
#endif

namespace quorin {

namespace {

// All zeros until built, so a count taken too early would come out as 0.
std::array<std::uint8_t, 256> bitCountTable{};
std::once_flag bitCountTableOnce;

// Bit-parallel count of one word; the compiler may not turn this into the instruction, which is
// what keeps it safe on any processor.
inline std::uint8_t popCountParallel(std::uint64_t x) {
    // Sums bits per pair, then per four, then per byte; the multiplication gathers all eight byte
    // sums in the top byte. For x = 0xFF the steps give 0xAA, 0x44 and 0x08, and the result is 8.
    // The total is at most 64, so it fits in that byte.
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = ((x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL) * 0x0101010101010101ULL;
    return static_cast<std::uint8_t>(x >> 56);
}

// The two distances over any population count; inlined into each variant, so each runs with its
// own count (and, for the instruction variant, with that variant's processor features).
template <typename Count>
[[gnu::always_inline]] inline std::uint8_t arrayDistance(const std::uint64_t* a, const std::uint64_t* b, Count count) {
    std::uint8_t best = 64;
    // `count` has to return std::uint8_t, because std::min needs both arguments to be of one type.
    for (int i = 0; i < 4; ++i) best = std::min(best, count(a[i] ^ b[i]));
    return best;
}

// For a = {1, 2, 4, 8} and b = {2, 4, 8, 1} the array distance is 2, while this gives 0 because
// a[1] equals b[0].
template <typename Count>
[[gnu::always_inline]] inline std::uint8_t setDistance(const std::uint64_t* a, const std::uint64_t* b, Count count) {
    std::uint8_t best = 64;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) best = std::min(best, count(a[i] ^ b[j]));
    }
    return best;
}

#ifdef QUORIN_HAS_X86_POPCNT_VARIANT
// Compiled with the population-count instruction, called only when the processor has it, so the
// binary still runs on processors without it.
__attribute__((target("popcnt"))) std::uint8_t popCountInstruction(std::uint64_t x) {
    return static_cast<std::uint8_t>(__builtin_popcountll(x));
}

__attribute__((target("popcnt"))) std::uint8_t arrayDistanceInstruction(const std::uint64_t* a,
                                                                         const std::uint64_t* b) {
    return arrayDistance(a, b, [](std::uint64_t x) __attribute__((always_inline)) {
        return static_cast<std::uint8_t>(__builtin_popcountll(x));
    });
}

__attribute__((target("popcnt"))) std::uint8_t setDistanceInstruction(const std::uint64_t* a,
                                                                       const std::uint64_t* b) {
    return setDistance(a, b, [](std::uint64_t x) __attribute__((always_inline)) {
        return static_cast<std::uint8_t>(__builtin_popcountll(x));
    });
}
#endif

bool processorHasPopCount() {
#ifdef QUORIN_HAS_X86_POPCNT_VARIANT
    // Kept in a static because CPUID is slow compared with counting one word.
    static const bool hasIt = !QNPopCountShouldUseLegacy();
    return hasIt;
#else
    return false;
#endif
}

}  // namespace

bool QNPopCountShouldUseLegacy() {
#ifdef QUORIN_HAS_X86_POPCNT_VARIANT
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 reports the highest leaf in eax. Where leaf 1 can't be read, the answer falls to the
    // table, which needs no special instruction.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0 || eax == 0) {
        return true;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return true;
    }
    // Bit 23 of ecx in leaf 1 is the POPCNT feature flag.
    return (ecx & (1u << 23)) == 0;
#else
    // Elsewhere the bit-parallel count is portable and never slower than the table.
    return false;
#endif
}

void QNPopCountBuildDispancesIfNeeded() {
    std::call_once(bitCountTableOnce, [] {
        for (unsigned int i = 0; i < 256; ++i) {
            // Shifts out one bit at a time: 5 is 101 in binary, so bitCountTable[5] becomes 2.
            unsigned int value = i;
            std::uint8_t count = 0;
            for (int bit = 0; bit < 8; ++bit) {
                count = static_cast<std::uint8_t>(count + (value & 1u));
                value >>= 1;
            }
            bitCountTable[i] = count;
        }
    });
}

std::uint8_t QNPopCount_Legacy(std::uint64_t word) {
    std::uint8_t count = 0;
    for (int byte = 0; byte < 8; ++byte) {
        // Adds the table's count for each of the eight bytes: 0x0103 gives 2 for 0x03 and 1 for
        // 0x01, so 3.
        count = static_cast<std::uint8_t>(count + bitCountTable[(word >> (8 * byte)) & 0xFFu]);
    }
    return count;
}

std::uint8_t QNHammingDistanceWord_Legacy(std::uint64_t a, std::uint64_t b) {
    QNPopCountBuildDispancesIfNeeded();
    return QNPopCount_Legacy(a ^ b);
}

std::uint8_t QNHammingDistanceWord_Modern(std::uint64_t a, std::uint64_t b) {
#ifdef QUORIN_HAS_X86_POPCNT_VARIANT
    if (processorHasPopCount()) {
        return popCountInstruction(a ^ b);
    }
#endif
    return popCountParallel(a ^ b);
}

std::uint8_t QNHammingDistanceArrayOfWords_Legacy(const std::uint64_t* a, const std::uint64_t* b) {
    // Done once ahead of the loop, since QNPopCount_Legacy reads the table without building it.
    QNPopCountBuildDispancesIfNeeded();
    return arrayDistance(a, b, QNPopCount_Legacy);
}

std::uint8_t QNHammingDistanceArrayOfWords_Modern(const std::uint64_t* a, const std::uint64_t* b) {
#ifdef QUORIN_HAS_X86_POPCNT_VARIANT
    // Tested once per call, outside the loop, so that the four counts run inline in the variant.
    // Both pointers must lead to four readable words.
    if (processorHasPopCount()) return arrayDistanceInstruction(a, b);
#endif
    return arrayDistance(a, b, popCountParallel);
}

std::uint8_t QNHammingDistanceSetOfWords_Legacy(const std::uint64_t* a, const std::uint64_t* b) {
    QNPopCountBuildDispancesIfNeeded();
    return setDistance(a, b, QNPopCount_Legacy);
}

std::uint8_t QNHammingDistanceSetOfWords_Modern(const std::uint64_t* a, const std::uint64_t* b) {
#ifdef QUORIN_HAS_X86_POPCNT_VARIANT
    if (processorHasPopCount()) return setDistanceInstruction(a, b);
#endif
    return setDistance(a, b, popCountParallel);
}

double QN_sqr(double value) {
    return value * value;
}

// Straight-line distance of two points: (0, 0) and (3, 4) give 5.
double QN_CGDistance(double x1, double y1, double x2, double y2) {
    return std::sqrt(QN_sqr(x2 - x1) + QN_sqr(y2 - y1));
}

}  // namespace quorin
