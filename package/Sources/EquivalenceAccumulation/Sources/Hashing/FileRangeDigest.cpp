#include "EquivalenceAccumulation/Sources/Hashing/FileRangeDigest.h"

#include <algorithm>

#include "EquivalenceAccumulation/Sources/Hashing/DigestBufferPool.h"
#include "EquivalenceAccumulation/Sources/QNExactHashingHelper.h"

namespace quorin {
namespace {

// Restarted for each digest: a new one would make a new libcrypto context per file.
QNExactHashingHelper& threadDigestHelper() {
    thread_local QNExactHashingHelper helper;
    helper.restart();
    return helper;
}

}  // namespace

Result<std::vector<std::uint8_t>> digestFileRanges(const fileio::ReadOnlyFile& file,
                                                   std::span<const FileByteRange> ranges) {
    std::uint64_t largest = 0;
    for (const auto& range : ranges) largest = std::max(largest, range.length);
    const auto bufferSize = static_cast<std::size_t>(std::min<std::uint64_t>(largest, kDigestBufferSize));
    const auto lease = DigestBufferPool::shared().take(bufferSize);
    const auto buffer = lease.bytes();

    auto& helper = threadDigestHelper();
    for (const auto& range : ranges) {
        std::uint64_t done = 0;
        while (done < range.length) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(range.length - done, bufferSize));
            auto got = file.readAt(range.offset + done, buffer.first(want));
            if (!got) return got.error();
            // readAt loops over short reads itself: fewer bytes than asked means the end of the file.
            if (*got < want) {
                return fileio::readOnlyFileError(fileio::ReadOnlyFileError::identityMismatch, file.path(),
                                                 "The file ended before the bytes to digest: it shrank while it was read.");
            }
            helper.updateWithBuffer(buffer.data(), *got);
            done += *got;
        }
    }
    return helper.buildDigest();
}

Result<void> verifyUnchangedSinceOpening(const fileio::ReadOnlyFile& file) {
    auto now = file.currentIdentity();
    if (!now) return now.error();
    const auto& then = file.identity();
    // The status change time catches a rewrite whose writer put the modification time back.
    if (now->device != then.device || now->inode != then.inode || now->size != then.size ||
        now->modificationTimeNs != then.modificationTimeNs || now->statusChangeTimeNs != then.statusChangeTimeNs) {
        return fileio::readOnlyFileError(fileio::ReadOnlyFileError::identityMismatch, file.path(),
                                         "The file changed while it was read.");
    }
    return {};
}

}  // namespace quorin
