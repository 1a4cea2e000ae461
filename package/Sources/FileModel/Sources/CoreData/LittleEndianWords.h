#pragma once
// 64- and 32-bit words stored little-endian whatever the machine, for the small binary facts kept
// beside archives: a store written on one machine reads the same on another.

#include <bit>
#include <cstdint>
#include <cstring>

namespace quorin {

namespace littleendian {

template <typename Word>
Word swapped(Word word) {
    static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
    if constexpr (sizeof(Word) == 8) {
        return __builtin_bswap64(word);
    } else {
        return __builtin_bswap32(word);
    }
}

}  // namespace littleendian

template <typename Word>
Word loadLittleEndian(const std::uint8_t* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = littleendian::swapped(word);
    return word;
}

template <typename Word>
void storeLittleEndian(std::uint8_t* at, Word word) {
    if constexpr (std::endian::native == std::endian::big) word = littleendian::swapped(word);
    std::memcpy(at, &word, sizeof word);
}

}  // namespace quorin
