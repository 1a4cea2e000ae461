#pragma once
// The digest operations. Each runs on the caller's thread inside one disk admission session, opens
// the file without following a link and without blocking, and digests only the regular file the
// request expects (the walk's device, inode, size and modification time). Bytes are streamed
// through one bounded buffer; no file or payload is ever held in memory whole. A file that shrinks
// or changes while it is read fails; nothing partial is returned.
//
// Full digests (calculateExactFileHash, calculateFullExactFileHash, calculateExactAudioHash) cover
// every byte and give the ExactFileHash a node keeps. Sampled digests cover the planned chunks only
// and serve one purpose: telling apart, cheaply, files that cannot be equal. They are a different
// type so they cannot be kept as a node's key by mistake.

#include <cstdint>
#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingRequests.h"
#include "EquivalenceAccumulation/Sources/Hashing/ReadAheadBoard.h"
#include "platform/error/Result.h"

namespace quorin {

struct SampledDigest {
    std::vector<std::uint8_t> data;  // SHA-256 of the planned ranges, concatenated in order
    std::int64_t size = 0;           // the byte count the plan was made over
    HashKind kind = HashKind::exact;
    std::int64_t sampledByteCount = 0;  // the bytes read for it
    bool coversWholeContent = false;    // the plan read every byte: this is the full digest

    // The full digest, when the sample read every byte.
    std::optional<ExactFileHash> fullDigest() const;
};

// Full file digest: plans with the request (−31022 without a size of at least 1), then digests
// every byte. The file system is asked for the size when the request has none.
Result<ExactFileHash> calculateExactFileHash(const ExactFileHashingServiceRequest& request,
                                             DiskAdmission& admission = defaultDiskAdmission());

// Every byte of a file of `size` bytes: −31051 without admission; −31052 when the file is not the
// expected regular file of that size, cannot be read, or changes while it is read.
Result<ExactFileHash> calculateFullExactFileHash(const ExactFileHashingServiceRequest& request, std::int64_t size,
                                                 DiskAdmission& admission = defaultDiskAdmission());

// The planned ranges of a file, with the errors of the full digest.
Result<SampledDigest> calculatePartialExactFileHash(const ExactFileHashingServiceRequest& request,
                                                    const ExactHashingAnalytics& analytics,
                                                    DiskAdmission& admission = defaultDiskAdmission());

// Plans the file's sample (−31022 without a size) and digests it.
Result<SampledDigest> calculateSampledExactFileHash(const ExactFileHashingServiceRequest& request,
                                                    DiskAdmission& admission = defaultDiskAdmission());

// Starts reading into the page cache, without waiting, what calculateSampledExactFileHash of the
// request will read (the first kReadAheadPerRange bytes of each planned range) by giving `hint`
// (null: adviseWillNeed) the ranges: the bytes started, 0 when every one was cached already. The
// file is opened as the digest opens it, with the same errors; nothing is read or digested.
Result<std::uint64_t> startSampledExactFileReads(const ExactFileHashingServiceRequest& request,
                                                 const ReadAheadBoard::Hint& hint = nullptr);

// Full audio payload digest: −31071 without admission; −31072 when the file is not the expected
// regular file or holds no audio container this reader understands; −31073 when the request has
// no content size and the container has no tag-invariant payload; −31074 when the payload is
// empty; −31075 when the payload is not `contentSize` bytes long, cannot be read, or the file
// changes while it is read. The result's size is the content size.
Result<ExactFileHash> calculateExactAudioHash(const ExactAudioHashingServiceRequest& request,
                                              DiskAdmission& admission = defaultDiskAdmission());

// The planned ranges of the audio payload (offsets within the payload), with the same errors.
Result<SampledDigest> calculateSampledExactAudioHash(const ExactAudioHashingServiceRequest& request,
                                                     DiskAdmission& admission = defaultDiskAdmission());

}  // namespace quorin
