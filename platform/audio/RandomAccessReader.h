#pragma once
// RandomAccessReader: what the payload locator reads through. A reader has a fixed size, taken when
// it is made; reads at an offset return fewer bytes than asked only at that end.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/error/Result.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin::audio {

class RandomAccessReader {
public:
    virtual ~RandomAccessReader() = default;
    virtual std::uint64_t size() const = 0;
    virtual Result<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> buffer) = 0;
};

// Over bytes in memory (tests, the fuzzer). The bytes must outlive the reader.
class MemoryReader final : public RandomAccessReader {
public:
    explicit MemoryReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> buffer) override;

private:
    std::span<const std::byte> bytes_;
};

// Over an opened file; its size is the one fstat gave when the file was opened. The file must
// outlive the reader.
class FileReader final : public RandomAccessReader {
public:
    explicit FileReader(const fileio::ReadOnlyFile& file) : file_(file) {}
    std::uint64_t size() const override { return static_cast<std::uint64_t>(file_.identity().size); }
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> buffer) override {
        return file_.readAt(offset, buffer);
    }

private:
    const fileio::ReadOnlyFile& file_;
};

}  // namespace quorin::audio
