#pragma once
// EntryName: the name of a folder's entry, as bytes (any bytes: not UTF-8 stays as it is), and one
// flag beside it, in sixteen bytes. A name of up to fifteen bytes is held in place, a longer one in
// a block of exactly its length. Every entry of a walk keeps its name, and most names are short: a
// std::string and a flag cost forty bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace quorin {

class EntryName {
public:
    static constexpr std::size_t kInlineCapacity = 15;
    static constexpr std::size_t kMaxSize = std::numeric_limits<std::uint32_t>::max();

    // `name` is at most kMaxSize bytes long.
    EntryName(std::string_view name, bool flag) {
        if (name.size() <= kInlineCapacity) {
            std::memcpy(bytes_, name.data(), name.size());
            tag_ = static_cast<std::uint8_t>(name.size());
        } else {
            char* data = new char[name.size()];
            std::memcpy(data, name.data(), name.size());
            const auto size = static_cast<std::uint32_t>(name.size());
            std::memcpy(bytes_, &data, sizeof data);
            std::memcpy(bytes_ + sizeof data, &size, sizeof size);
            tag_ = kOutside;
        }
        if (flag) tag_ |= kFlag;
    }
    ~EntryName() {
        if (isOutside()) delete[] outsideData();
    }
    EntryName(const EntryName&) = delete;
    EntryName& operator=(const EntryName&) = delete;

    std::string_view view() const {
        if (!isOutside()) return std::string_view(bytes_, tag_ & kInlineSizeMask);
        std::uint32_t size;
        std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
        return std::string_view(outsideData(), size);
    }
    bool flag() const { return (tag_ & kFlag) != 0; }

private:
    static constexpr std::uint8_t kInlineSizeMask = 0x0f;
    static constexpr std::uint8_t kOutside = 0x10;
    static constexpr std::uint8_t kFlag = 0x20;

    bool isOutside() const { return (tag_ & kOutside) != 0; }
    char* outsideData() const {
        char* data;
        std::memcpy(&data, bytes_, sizeof data);
        return data;
    }

    // The name's bytes, or the outside block's address followed by the name's size.
    alignas(8) char bytes_[kInlineCapacity];
    // The inline size (0 to 15) or kOutside, and kFlag.
    std::uint8_t tag_ = 0;
};

static_assert(sizeof(EntryName) == 16);

}  // namespace quorin
