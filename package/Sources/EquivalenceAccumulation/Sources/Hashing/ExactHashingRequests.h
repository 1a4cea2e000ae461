#pragma once
// What one digest computation is asked for, and the read plan of a sampled digest.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {

struct ExactFileHashingServiceRequest {
    std::filesystem::path url;
    int chunksPerFile = 0;        // the most chunks a sampled digest reads
    int chunkSizeMultiplier = 0;  // the chunk length in mebibytes
    // The file's size when the caller knows it; otherwise the file system is asked.
    std::optional<std::int64_t> exactFileSize;
    // The file the walk saw: another file at the path, or this one changed, is not digested.
    std::optional<fileio::ExpectedIdentity> expectedIdentity;
    // Keeps the folders of the scan's files open between digests; none: each open resolves its root.
    fs::KeptFolders* openedRoots = nullptr;
};

struct ExactAudioHashingServiceRequest {
    std::filesystem::path url;
    int chunksPerFile = 0;
    int chunkSizeMultiplier = 0;
    // The payload's byte count when the caller knows it (the file's audio facts); otherwise the
    // payload is located in the file. A payload of another length is not digested.
    std::optional<std::int64_t> contentSize;
    std::optional<fileio::ExpectedIdentity> expectedIdentity;
    fs::KeptFolders* openedRoots = nullptr;  // as for a file's digest
};

// Opens the request's file as the walk saw it, through its kept folders when it has them.
template <typename Request>
Result<fileio::ReadOnlyFile> openRequestedFile(const Request& request) {
    if (request.openedRoots) return fileio::ReadOnlyFile::open(request.url, request.expectedIdentity, *request.openedRoots);
    return fileio::ReadOnlyFile::open(request.url, request.expectedIdentity);
}

// A half-open byte range [lower, upper).
struct ExactHashingRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;

    std::int64_t length() const { return upper - lower; }
    friend bool operator==(const ExactHashingRange&, const ExactHashingRange&) = default;
};

// The read plan of a sampled digest: ranges in increasing order, none empty, none overlapping.
struct ExactHashingAnalytics {
    std::vector<ExactHashingRange> ranges;
    std::int64_t chunkSize = 0;  // the chunk length the ranges were cut from
    std::int64_t size = 0;       // the byte count planned over (file size or payload size)

    std::int64_t plannedByteCount() const;
    // True when the ranges cover every byte: a sampled digest over them is the full digest.
    bool coversWholeContent() const { return plannedByteCount() == size; }
};

}  // namespace quorin
