/*
 * Digests a whole file or a planned sample of it, and can start the reads of a sample ahead of its
 * digest. The digesting entry points settle a size and a list of ranges, then share digestFile,
 * which opens the file, asks for disk admission only if some bytes are not cached, reads, and
 * checks last that the file did not change. The size used for planning is the one the opened file
 * must still have.
 */
#include <fcntl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <system_error>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashing.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingError.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingPlanner.h"
#include "EquivalenceAccumulation/Sources/Hashing/FileRangeDigest.h"

namespace quorin {
namespace {

constexpr const char* kPartialPurpose = "calculatePartialExactFileHash(_:analytics:)";
constexpr const char* kFullPurpose = "calculateFullExactFileHash(_:)";

// Tells digestFile whether to give the kernel the sequential hint; it has no influence on which
// bytes are read or on the digest.
enum class ReadPattern { sequential, scattered };

// The size as the file system reports it (following a link: the open refuses a link later anyway).
std::optional<std::int64_t> sizeFromFileSystem(const std::filesystem::path& url) {
    std::error_code error;
    const auto size = std::filesystem::file_size(url, error);
    // A file that cannot be examined and one larger than the signed 64-bit maximum both end up
    // without a size, which makes the planning fail.
    if (error || size > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(size);
}

// −31022 when no size of at least 1 is known.
Result<ExactHashingAnalytics> planFileDigest(const ExactFileHashingServiceRequest& request) {
    // A size in the request is taken as it stands and saves a file system query. If it is out of
    // date, openPlannedFile finds the difference and the digest ends in a read error.
    const auto size = request.exactFileSize ? request.exactFileSize : sizeFromFileSystem(request.url);
    auto plan = analyzeSampledHashing(request.chunksPerFile, request.chunkSizeMultiplier, size);
    if (!plan) return exactHashingError(ExactHashingError::hashingFailedForUnknownReason, request.url);
    return std::move(*plan);
}

Error readError(const std::filesystem::path& url, Error cause) {
    return exactHashingError(ExactHashingError::exactHashingFailedToRead, url, std::move(cause));
}

std::vector<FileByteRange> byteRanges(const ExactHashingAnalytics& analytics) {
    std::vector<FileByteRange> ranges;
    ranges.reserve(analytics.ranges.size());
    for (const auto& range : analytics.ranges) {
        // A planned range has a lower and an upper bound, a file range an offset and a length:
        // [4096, 12288) becomes {4096, 8192}.
        ranges.push_back({static_cast<std::uint64_t>(range.lower), static_cast<std::uint64_t>(range.length())});
    }
    return ranges;
}

Result<fileio::ReadOnlyFile> openPlannedFile(const ExactFileHashingServiceRequest& request, std::int64_t size) {
    auto file = openRequestedFile(request);
    if (!file) return readError(request.url, file.error());
    // The ranges were laid out for `size` bytes. In a file that has grown or shrunk since, they
    // would cover the wrong share of the content, and the size stored beside the digest would be
    // false.
    if (file->identity().size != size) {
        return readError(request.url, fileio::readOnlyFileError(fileio::ReadOnlyFileError::identityMismatch, request.url,
                                                               "The file is no longer the size it was planned for."));
    }
    return file;
}

bool allCached(const fileio::ReadOnlyFile& file, std::span<const FileByteRange> ranges) {
    // One range that is not fully cached is enough to make this false, and the check stops there.
    // An empty list counts as cached.
    return std::all_of(ranges.begin(), ranges.end(),
                       [&](const FileByteRange& range) { return file.isCached(range.offset, range.length); });
}

// Digests `ranges` of the expected file of `size` bytes. The disk admits a reader only when some of
// the bytes must come from it: a read the page cache serves does not touch the disk, and waiting
// for admission would only queue it behind readers that do.
Result<std::vector<std::uint8_t>> digestFile(const ExactFileHashingServiceRequest& request, std::int64_t size,
                                             std::span<const FileByteRange> ranges, const char* purpose,
                                             ReadPattern pattern, DiskAdmission& admission) {
    auto file = openPlannedFile(request, size);
    if (!file) return file.error();
    // Stays null when all bytes are cached, so only a null from beginReading means refusal. It is
    // held to the end of the function, past the read and the check for changes.
    std::unique_ptr<DiskAdmission::Session> session;
    if (!allCached(*file, ranges)) {
        session = admission.beginReading(FileUrl(request.url, false), purpose, *file, ranges);
        if (!session) return exactHashingError(ExactHashingError::exactHashingFailedToGainAccess, request.url);
        // Scattered samples get no such hint, since reading ahead beyond each chunk would fetch
        // bytes the digest does not need. The zero length below extends the hint to the end of the
        // file.
        if (pattern == ReadPattern::sequential) {
            // Only a hint for read-ahead; a refusal changes nothing about the result.
            (void)::posix_fadvise(file->descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
        }
    }
    auto digest = digestFileRanges(*file, ranges);
    if (!digest) return readError(request.url, digest.error());
    // Has to follow the read: checked earlier, it would miss a change made while the bytes were
    // being digested.
    if (auto unchanged = verifyUnchangedSinceOpening(*file); !unchanged) return readError(request.url, unchanged.error());
    return digest;
}

}  // namespace

std::optional<ExactFileHash> SampledDigest::fullDigest() const {
    // A partial digest must not become a full key, because two files that differ only in bytes
    // left out of the sample would then compare equal.
    if (!coversWholeContent) return std::nullopt;
    return ExactFileHash{data, size, kind};
}

Result<ExactFileHash> calculateExactFileHash(const ExactFileHashingServiceRequest& request, DiskAdmission& admission) {
    const auto plan = planFileDigest(request);
    if (!plan) return plan.error();
    // The plan's ranges are dropped; planning serves here to settle the size and to refuse a file
    // without one.
    return calculateFullExactFileHash(request, plan->size, admission);
}

Result<ExactFileHash> calculateFullExactFileHash(const ExactFileHashingServiceRequest& request, std::int64_t size,
                                                 DiskAdmission& admission) {
    // The caller answers for `size`: for 5000 the single range is {0, 5000}, and a file of any
    // other size is refused in openPlannedFile.
    const FileByteRange whole{0, static_cast<std::uint64_t>(size)};
    auto digest = digestFile(request, size, {&whole, 1}, kFullPurpose, ReadPattern::sequential, admission);
    if (!digest) return digest.error();
    return ExactFileHash{std::move(*digest), size, HashKind::exact};
}

Result<SampledDigest> calculatePartialExactFileHash(const ExactFileHashingServiceRequest& request,
                                                    const ExactHashingAnalytics& analytics, DiskAdmission& admission) {
    const auto ranges = byteRanges(analytics);
    // A plan that covers the whole content is read like a full digest, so it gets the sequential
    // hint too.
    const auto pattern = analytics.coversWholeContent() ? ReadPattern::sequential : ReadPattern::scattered;
    auto digest = digestFile(request, analytics.size, ranges, kPartialPurpose, pattern, admission);
    if (!digest) return digest.error();
    return SampledDigest{std::move(*digest), analytics.size, HashKind::exact, analytics.plannedByteCount(),
                         analytics.coversWholeContent()};
}

Result<SampledDigest> calculateSampledExactFileHash(const ExactFileHashingServiceRequest& request,
                                                    DiskAdmission& admission) {
    const auto plan = planFileDigest(request);
    if (!plan) return plan.error();
    return calculatePartialExactFileHash(request, *plan, admission);
}

Result<std::uint64_t> startSampledExactFileReads(const ExactFileHashingServiceRequest& request,
                                                 const ReadAheadBoard::Hint& hint) {
    // Plans the same way as calculateSampledExactFileHash, so for an unchanged file and request
    // the reads started here are those the digest will need. No admission is asked for.
    const auto plan = planFileDigest(request);
    if (!plan) return plan.error();
    auto file = openPlannedFile(request, plan->size);
    if (!file) return file.error();
    const auto ranges = byteRanges(*plan);
    if (allCached(*file, ranges)) return std::uint64_t{0};
    // An empty `hint` falls back to adviseWillNeed; calling an empty one would fail.
    return hintReadAhead(hint ? hint : ReadAheadBoard::Hint(adviseWillNeed), file->descriptor(), ranges);
}

}  // namespace quorin
