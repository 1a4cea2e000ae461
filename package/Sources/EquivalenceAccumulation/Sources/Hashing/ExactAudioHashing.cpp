/*
 * Digests the audio payload of a file and leaves out the bytes around it. Both entry points go
 * through openPayload, which gains admission, opens the file, locates the payload and checks its
 * length against the plan. digestPayload then reads either the whole payload or the planned
 * samples, mapped to file offsets. The session travels inside OpenedPayload, so the admission
 * lasts until the digest is made and the file has been checked for changes.
 */
#include <limits>
#include <memory>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashing.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingError.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingPlanner.h"
#include "EquivalenceAccumulation/Sources/Hashing/FileRangeDigest.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioPayloadLocator.h"

namespace quorin {
namespace {

constexpr const char* kAudioPurpose = "calculateExactAudioHash(_:)";

// An audio file opened inside its admission session, with its payload located and planned.
struct OpenedPayload {
    // The first member is destroyed last, so the admission outlives the file object.
    std::unique_ptr<DiskAdmission::Session> session;
    fileio::ReadOnlyFile file;
    std::vector<FileByteRange> payload;  // the payload's ranges in the file, in order
    ExactHashingAnalytics plan;          // over the content size
};

Error audioHashingError(ExactHashingError code, const std::filesystem::path& url, std::optional<Error> cause = {}) {
    return exactHashingError(code, url, std::move(cause));
}

std::uint64_t totalLength(const std::vector<FileByteRange>& ranges) {
    std::uint64_t total = 0;
    for (const auto& range : ranges) total += range.length;
    return total;
}

Result<OpenedPayload> openPayload(const ExactAudioHashingServiceRequest& request, DiskAdmission& admission) {
    // Admission comes before the open here, unlike in the whole-file digest, because locating the
    // payload already reads from the file.
    auto session = admission.beginManagedAccessing(FileUrl(request.url, false), kAudioPurpose);
    if (!session) return audioHashingError(ExactHashingError::exactAudioHashingFailedToGainAccess, request.url);
    auto file = openRequestedFile(request);
    if (!file) return audioHashingError(ExactHashingError::exactAudioHashingFailedToOpen, request.url, file.error());

    // An empty payload is an audio file with nothing to digest, not a file that cannot be opened.
    std::optional<std::vector<FileByteRange>> payload;
    audio::FileReader reader(*file);
    auto location = audio::AudioPayloadLocator::locate(reader);
    // Three outcomes pass this step: located ranges, the emptyPayload error, which becomes an
    // empty list, and a location without ranges, which leaves `payload` unset and is turned into
    // an error further down.
    if (location && location->ranges) {
        payload.emplace();
        for (const auto& range : *location->ranges) payload->push_back({range.offset, range.length});
    } else if (!location && location.error().is(audio::kAudioErrorDomain, std::int64_t(audio::AudioError::emptyPayload))) {
        payload.emplace();
    } else if (!location) {
        return audioHashingError(ExactHashingError::exactAudioHashingFailedToOpen, request.url, location.error());
    }

    // A size given in the request wins; otherwise the located ranges are summed, so pieces of 100
    // and 50 bytes give 150. With no ranges there is nothing to sum, and a total above the signed
    // 64-bit maximum is refused because the cast could not keep its value.
    std::optional<std::int64_t> contentSize = request.contentSize;
    if (!contentSize) {
        const std::uint64_t located = payload ? totalLength(*payload) : 0;
        if (!payload || located > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return audioHashingError(ExactHashingError::exactAudioHashingFailedToFetchContentSize, request.url);
        }
        contentSize = static_cast<std::int64_t>(located);
    }
    auto plan = analyzeSampledHashing(request.chunksPerFile, request.chunkSizeMultiplier, contentSize);
    if (!plan) return audioHashingError(ExactHashingError::exactAudioHashingFailedToAnalyze, request.url);
    // The payload must be the one the content size was taken from: digesting a payload of another
    // length would give a key that stands for bytes it does not cover.
    if (!payload || totalLength(*payload) != static_cast<std::uint64_t>(plan->size)) {
        return audioHashingError(ExactHashingError::exactAudioHashingFailedToRead, request.url,
                                 audio::audioError(audio::AudioError::malformedStructure,
                                                   "The audio payload is not the expected length."));
    }
    return OpenedPayload{std::move(session), std::move(*file), std::move(*payload), std::move(*plan)};
}

// The file ranges holding the payload bytes [lower, upper) of each planned range.
std::vector<FileByteRange> fileRangesOfPlan(const std::vector<FileByteRange>& payload, const ExactHashingAnalytics& plan) {
    std::vector<FileByteRange> ranges;
    // Both cursors carry over from one planned range to the next and only move forward, so planned
    // ranges must be in ascending order and end within the payload; openPayload has matched the
    // plan's size with the payload's length. Example: pieces {offset 100, length 10} and {offset
    // 200, length 20} with a planned range [5, 15) give {105, 5}, then the cursor steps to the
    // second piece at payload offset 10 and gives {200, 5}.
    std::size_t piece = 0;
    std::uint64_t pieceStart = 0;  // the payload offset where `piece` begins
    for (const auto& planned : plan.ranges) {
        auto lower = static_cast<std::uint64_t>(planned.lower);
        const auto upper = static_cast<std::uint64_t>(planned.upper);
        while (lower < upper) {
            while (pieceStart + payload[piece].length <= lower) pieceStart += payload[piece++].length;
            // A planned range that runs past the current piece is cut at the piece's end; the rest
            // is handled by the next turn of the loop.
            const std::uint64_t end = std::min(upper, pieceStart + payload[piece].length);
            ranges.push_back({payload[piece].offset + (lower - pieceStart), end - lower});
            lower = end;
        }
    }
    return ranges;
}

Result<std::vector<std::uint8_t>> digestPayload(const OpenedPayload& opened, std::span<const FileByteRange> ranges) {
    auto digest = digestFileRanges(opened.file, ranges);
    if (!digest) return audioHashingError(ExactHashingError::exactAudioHashingFailedToRead, opened.file.path(), digest.error());
    // Checked after the read, so that a digest mixing bytes from before and after a change is
    // rejected even though every read succeeded.
    if (auto unchanged = verifyUnchangedSinceOpening(opened.file); !unchanged) {
        return audioHashingError(ExactHashingError::exactAudioHashingFailedToRead, opened.file.path(), unchanged.error());
    }
    return digest;
}

}  // namespace

Result<ExactFileHash> calculateExactAudioHash(const ExactAudioHashingServiceRequest& request, DiskAdmission& admission) {
    auto opened = openPayload(request, admission);
    if (!opened) return opened.error();
    auto digest = digestPayload(*opened, opened->payload);
    if (!digest) return digest.error();
    // The plan supplies only the size here, its sampled ranges are not used. openPayload made sure
    // that this size equals the payload's total length, so the key covers exactly `size` bytes.
    return ExactFileHash{std::move(*digest), opened->plan.size, HashKind::exactAudioContent};
}

Result<SampledDigest> calculateSampledExactAudioHash(const ExactAudioHashingServiceRequest& request,
                                                     DiskAdmission& admission) {
    auto opened = openPayload(request, admission);
    if (!opened) return opened.error();
    auto digest = digestPayload(*opened, fileRangesOfPlan(opened->payload, opened->plan));
    if (!digest) return digest.error();
    const auto& plan = opened->plan;
    // `size` stays that of the whole payload even when fewer bytes were digested; the planned byte
    // count and the coverage flag tell the two cases apart.
    return SampledDigest{std::move(*digest), plan.size, HashKind::exactAudioContent, plan.plannedByteCount(),
                         plan.coversWholeContent()};
}

}  // namespace quorin
