#include "EquivalenceAccumulation/Sources/Hashing/FileRangeDigest.h"

#include <algorithm>
#include <memory>

#include "EquivalenceAccumulation/Sources/QNExactHashingHelper.h"

namespace quorin {

Result<std::vector<std::uint8_t>> digestFileRanges(const fileio::ReadOnlyFile& file,
                                                   std::span<const FileByteRange> ranges) {
    std::uint64_t largest = 0;
    for (const auto& range : ranges) largest = std::max(largest, range.length);
    const auto bufferSize = static_cast<std::size_t>(std::min<std::uint64_t>(largest, kDigestBufferSize));
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(std::max<std::size_t>(bufferSize, 1));

    QNExactHashingHelper helper;
    for (const auto& range : ranges) {
        std::uint64_t done = 0;
        while (done < range.length) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(range.length - done, bufferSize));
            auto got = file.readAt(range.offset + done, std::span<std::byte>(buffer.get(), want));
            if (!got) return got.error();
            // readAt loops over short reads itself: fewer bytes than asked means the end of the file.
            if (*got < want) {
                return fileio::readOnlyFileError(fileio::ReadOnlyFileError::identityMismatch, file.path(),
                                                 "The file ended before the bytes to digest: it shrank while it was read.");
            }
            helper.updateWithBuffer(buffer.get(), *got);
            done += *got;
        }
    }
    return helper.buildDigest();
}

Result<void> verifyUnchangedSinceOpening(const fileio::ReadOnlyFile& file) {
    auto now = file.currentIdentity();
    if (!now) return now.error();
    const auto& then = file.identity();
    if (now->size != then.size || now->modificationTimeNs != then.modificationTimeNs) {
        return fileio::readOnlyFileError(fileio::ReadOnlyFileError::identityMismatch, file.path(),
                                         "The file changed while it was read.");
    }
    return {};
}

}  // namespace quorin
