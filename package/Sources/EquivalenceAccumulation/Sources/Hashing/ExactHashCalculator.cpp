/*
 * Turns a subject and a hash kind into the matching digest call. The request builders combine the
 * fixed chunk settings with the subject's identity and the size that fits the kind; the two create
 * methods then choose the file or the audio function. Results and errors of that function are
 * returned unchanged.
 */
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashCalculator.h"

#include <utility>

#include "platform/dispatch/DispatchError.h"

namespace quorin {

ExactFileHashingServiceRequest ExactHashCalculator::fileRequest(std::filesystem::path url, const ExactHashingSubject& subject,
                                                                fs::KeptFolders* roots) {
    // The values are positional and must keep the order of the request type. Without an exact
    // size, planFileDigest asks the file system.
    return {std::move(url), kFileChunksPerFile, kFileChunkSizeMultiplier, subject.exactSize, subject.identity, roots};
}

ExactAudioHashingServiceRequest ExactHashCalculator::audioRequest(std::filesystem::path url,
                                                                  const ExactHashingSubject& subject,
                                                                  std::optional<std::int64_t> audioContentSize,
                                                                  fs::KeptFolders* roots) {
    // Takes the size of the audio payload, not subject.exactSize, which is used for whole files.
    // When it is absent, openPayload sums the ranges it locates.
    return {std::move(url), kAudioChunksPerFile, kAudioChunkSizeMultiplier, audioContentSize, subject.identity, roots};
}

Result<ExactFileHash> ExactHashCalculator::createExactFileHash(const ExactHashingSubject& subject,
                                                               std::optional<std::int64_t> audioContentSize,
                                                               HashKind kind, DiskAdmission& admission,
                                                               fs::KeptFolders* roots) {
    // With no URL there is nothing to open, and the caller gets a cancellation instead of a read
    // error.
    if (!subject.url) return dispatch::cancellationError();
    switch (kind) {
        case HashKind::exact: return calculateExactFileHash(fileRequest(subject.url->path(), subject, roots), admission);
        case HashKind::exactAudioContent:
            return calculateExactAudioHash(audioRequest(subject.url->path(), subject, audioContentSize, roots), admission);
    }
    // Reached only by a value outside the listed kinds. Leaving out a default label lets compilers
    // warn when a new kind is not handled.
    return dispatch::cancellationError();
}

Result<SampledDigest> ExactHashCalculator::createSampledDigest(const ExactHashingSubject& subject,
                                                               std::optional<std::int64_t> audioContentSize,
                                                               HashKind kind, DiskAdmission& admission,
                                                               fs::KeptFolders* roots) {
    if (!subject.url) return dispatch::cancellationError();
    switch (kind) {
        case HashKind::exact: return calculateSampledExactFileHash(fileRequest(subject.url->path(), subject, roots), admission);
        case HashKind::exactAudioContent:
            return calculateSampledExactAudioHash(audioRequest(subject.url->path(), subject, audioContentSize, roots), admission);
    }
    return dispatch::cancellationError();
}

}  // namespace quorin
