#pragma once
// The equivalence infos grouped by an equal value, each with the `Criterion` its exact accumulator
// groups by (its hashing and equality are those of the criterion):
//
//   info                                kind            criterion
//   ExactHashEquivalenceInfo            exactHash       fileHash (digest bytes, size, kind)
//   ExactAudioHashEquivalenceInfo       exactAudioHash  fileHash
//   ExactApplicationEquivalenceInfo     exactApp        bundle identifier, version text, disk size
//   SimilarApplicationEquivalenceInfo   similarApp      bundle identifier
//   SizeEquivalenceInfo                 exactSize       size
//   AudioSizeEquivalenceInfo            exactAudioSize  audio payload size
//   SymlinkTargetPathEquivalenceInfo    (SymlinkTargetPathEquivalenceInfo.h)
//
// Texts compare under Unicode canonical equivalence. DirectoryEquivalenceInfo, the key of folder
// matching, has no fields and no value equality.
//
// A digest info refuses to become a duplicate when its byte count is 0 or less (empty files never
// are copies worth removing) or below the scan's fixed size threshold; both are compared as signed
// 64-bit counts.

#include <cstdint>
#include <memory>
#include <string>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/MatchCriterion.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"

namespace quorin {

// Whether a digest over `size` bytes may become a duplicate under the scan's size threshold.
bool isDigestOfSizeModelable(std::int64_t size, const ScanRules& scanRules);

template <EquivalenceKind::Case K>
class FileHashEquivalenceInfo final : public DirectoryMatchChild {
public:
    static constexpr EquivalenceKind::Case staticKind = K;
    using Criterion = ExactFileHash;
    // The info is its criterion and nothing more.
    static constexpr bool kIsItsCriterion = true;

    explicit FileHashEquivalenceInfo(ExactFileHash fileHash) : fileHash_(std::move(fileHash)) {}
    static std::shared_ptr<const FileHashEquivalenceInfo> make(ExactFileHash fileHash) {
        return std::make_shared<const FileHashEquivalenceInfo>(std::move(fileHash));
    }

    EquivalenceKind kind() const override { return K; }
    const ExactFileHash& fileHash() const { return fileHash_; }
    const Criterion& criterion() const { return fileHash_; }

    bool isModelingIntoDuplicateAllowed(const ScanRules& scanRules) const override {
        return isDigestOfSizeModelable(fileHash_.size, scanRules) && EquivalenceInfo::isModelingIntoDuplicateAllowed(scanRules);
    }
    std::int64_t childHash() const override { return static_cast<std::int64_t>(std::hash<ExactFileHash>{}(fileHash_)); }

    friend bool operator==(const FileHashEquivalenceInfo& a, const FileHashEquivalenceInfo& b) {
        return a.fileHash_ == b.fileHash_;
    }

private:
    ExactFileHash fileHash_;
};

using ExactHashEquivalenceInfo = FileHashEquivalenceInfo<EquivalenceKind::exactHash>;
using ExactAudioHashEquivalenceInfo = FileHashEquivalenceInfo<EquivalenceKind::exactAudioHash>;

// The key a digest is filed under: the audio payload's digest groups apart from whole-file digests,
// so a tagged copy of a song never meets an untagged file of the same bytes under one key.
EquivalenceInfoPtr fileHashEquivalenceInfo(HashKind kind, ExactFileHash hash);

template <EquivalenceKind::Case K>
class ByteSizeEquivalenceInfo final : public EquivalenceInfo {
public:
    static constexpr EquivalenceKind::Case staticKind = K;
    using Criterion = std::int64_t;
    // The info is its criterion and nothing more.
    static constexpr bool kIsItsCriterion = true;

    explicit ByteSizeEquivalenceInfo(std::int64_t size) : size_(size) {}
    static std::shared_ptr<const ByteSizeEquivalenceInfo> make(std::int64_t size) {
        return std::make_shared<const ByteSizeEquivalenceInfo>(size);
    }

    EquivalenceKind kind() const override { return K; }
    std::int64_t size() const { return size_; }
    const Criterion& criterion() const { return size_; }

    friend bool operator==(const ByteSizeEquivalenceInfo& a, const ByteSizeEquivalenceInfo& b) { return a.size_ == b.size_; }

private:
    std::int64_t size_;
};

using SizeEquivalenceInfo = ByteSizeEquivalenceInfo<EquivalenceKind::exactSize>;
using AudioSizeEquivalenceInfo = ByteSizeEquivalenceInfo<EquivalenceKind::exactAudioSize>;

// The match criterion of the exactApp kind, equal to the fields of its info.
struct ExactApplicationEquivalenceCriterion {
    std::string bundleIdentifier;
    std::string versionString;
    std::int64_t diskSize = 0;

    friend bool operator==(const ExactApplicationEquivalenceCriterion& a, const ExactApplicationEquivalenceCriterion& b);
};

}  // namespace quorin

template <>
struct std::hash<quorin::ExactApplicationEquivalenceCriterion> {
    std::size_t operator()(const quorin::ExactApplicationEquivalenceCriterion& criterion) const noexcept;
};

namespace quorin {

class ExactApplicationEquivalenceInfo final : public DirectoryMatchChild {
public:
    static constexpr EquivalenceKind::Case staticKind = EquivalenceKind::exactApp;
    using Criterion = ExactApplicationEquivalenceCriterion;

    ExactApplicationEquivalenceInfo(std::string bundleIdentifier, std::string versionString, std::int64_t diskSize);
    static std::shared_ptr<const ExactApplicationEquivalenceInfo> make(std::string bundleIdentifier,
                                                                       std::string versionString, std::int64_t diskSize);

    EquivalenceKind kind() const override { return staticKind; }
    const std::string& bundleIdentifier() const { return criterion_.bundleIdentifier; }
    const std::string& versionString() const { return criterion_.versionString; }
    std::int64_t diskSize() const { return criterion_.diskSize; }
    const Criterion& criterion() const { return criterion_; }
    std::int64_t childHash() const override;

    friend bool operator==(const ExactApplicationEquivalenceInfo& a, const ExactApplicationEquivalenceInfo& b) {
        return a.criterion_ == b.criterion_;
    }

private:
    Criterion criterion_;
};

class SimilarApplicationEquivalenceInfo final : public EquivalenceInfo {
public:
    static constexpr EquivalenceKind::Case staticKind = EquivalenceKind::similarApp;
    using Criterion = CanonicalText;

    explicit SimilarApplicationEquivalenceInfo(std::string bundleIdentifier) : bundleIdentifier_{std::move(bundleIdentifier)} {}
    static std::shared_ptr<const SimilarApplicationEquivalenceInfo> make(std::string bundleIdentifier) {
        return std::make_shared<const SimilarApplicationEquivalenceInfo>(std::move(bundleIdentifier));
    }

    EquivalenceKind kind() const override { return staticKind; }
    const std::string& bundleIdentifier() const { return bundleIdentifier_.text; }
    const Criterion& criterion() const { return bundleIdentifier_; }

    friend bool operator==(const SimilarApplicationEquivalenceInfo& a, const SimilarApplicationEquivalenceInfo& b) {
        return a.bundleIdentifier_ == b.bundleIdentifier_;
    }

private:
    CanonicalText bundleIdentifier_;
};

class DirectoryEquivalenceInfo final : public EquivalenceInfo {
public:
    static constexpr EquivalenceKind::Case staticKind = EquivalenceKind::directory;

    DirectoryEquivalenceInfo() = default;
    static std::shared_ptr<const DirectoryEquivalenceInfo> make() { return std::make_shared<const DirectoryEquivalenceInfo>(); }

    EquivalenceKind kind() const override { return staticKind; }
};

}  // namespace quorin
