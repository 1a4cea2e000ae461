#pragma once
// ExactHashCalculator: turns what the walk saw of a file into its exact key. The scan (through the
// sampled prefilter) and the duplicates monitor (directly) call it from their worker threads; it
// keeps no state, and calls for different files may run at once.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashing.h"
#include "EquivalenceAccumulation/Sources/Hashing/HashKind.h"
#include "base/Sources/FileUrl.h"
#include "platform/error/Result.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {

// What digesting needs of a matching node.
struct ExactHashingSubject {
    std::optional<FileUrl> url;         // none: the node stands for no file; copies share its text
    std::int64_t exactSize = 0;         // the file's size as the walk saw it
    fileio::ExpectedIdentity identity;  // device, inode, size and modification time the walk saw
};

class ExactHashCalculator {
public:
    ExactHashCalculator() = delete;

    // Sampled digests read up to this many chunks of this many mebibytes.
    static constexpr int kFileChunksPerFile = 4;
    static constexpr int kFileChunkSizeMultiplier = 1;
    static constexpr int kAudioChunksPerFile = 4;
    static constexpr int kAudioChunkSizeMultiplier = 4;

    // The full digest of the given kind: of every byte of the file (size `exactSize`) for `exact`,
    // of every byte of the audio payload (size `audioContentSize`, located in the file when absent)
    // for `exactAudioContent`. A subject without a URL fails with the dispatch cancellation error
    // before any file is touched. Errors are those of calculateExactFileHash and
    // calculateExactAudioHash. `roots`, when given, keeps the folders of the scan's files open
    // for the next digest.
    static Result<ExactFileHash> createExactFileHash(const ExactHashingSubject& subject,
                                                     std::optional<std::int64_t> audioContentSize, HashKind kind,
                                                     DiskAdmission& admission = defaultDiskAdmission(),
                                                     fs::KeptFolders* roots = nullptr);

    // The sampled digest of the same bytes, for the prefilter only; the same errors.
    static Result<SampledDigest> createSampledDigest(const ExactHashingSubject& subject,
                                                     std::optional<std::int64_t> audioContentSize, HashKind kind,
                                                     DiskAdmission& admission = defaultDiskAdmission(),
                                                     fs::KeptFolders* roots = nullptr);

    // The request keeps `url` itself: a path made for it is moved in, not copied with its components.
    static ExactFileHashingServiceRequest fileRequest(std::filesystem::path url, const ExactHashingSubject& subject,
                                                      fs::KeptFolders* roots = nullptr);
    static ExactAudioHashingServiceRequest audioRequest(std::filesystem::path url, const ExactHashingSubject& subject,
                                                        std::optional<std::int64_t> audioContentSize,
                                                        fs::KeptFolders* roots = nullptr);
};

}  // namespace quorin
