/*
 * Checks digests of whole files, their samples of four 1 MiB chunks, and the read-ahead that
 * prepares such a sample. A subject is taken from a file first and handed to the calculator later;
 * if the file at that path has changed in between, the read must fail. Admission to the disk
 * depends on the page cache: wholly cached bytes are digested without asking, while anything
 * missing requires a session. Tests that expect a session or a read-ahead hint therefore evict the
 * file beforehand, since writing or digesting it may leave its pages cached.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashing.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingPlanner.h"
#include "HashingTestSupport.h"
#include "platform/audio/tests/AudioFixtures.h"
#include "platform/dispatch/DispatchError.h"

namespace quorin {
namespace {

using hashing_testing::failsWith;
using hashing_testing::RecordingAdmission;
using hashing_testing::referenceDigest;
using hashing_testing::subjectOf;
using testing::TempDir;

Result<ExactFileHash> fullDigestOf(const ExactHashingSubject& subject, DiskAdmission& admission = defaultDiskAdmission()) {
    return ExactHashCalculator::createExactFileHash(subject, std::nullopt, HashKind::exact, admission);
}

// The ranges a read-ahead of the subject's sample hinted, as (offset, length), and what it returned.
struct ReadAheadRecord {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> hints;
    // Holds a value of 0 until readAheadOf stores the real outcome, which may be an error.
    Result<std::uint64_t> started = std::uint64_t{0};
};

// Passes a callback that records each hint instead of acting on it, so the planned ranges can be
// compared in the order they were issued. The callback's first argument is not needed for that and
// is ignored.
ReadAheadRecord readAheadOf(const ExactHashingSubject& subject) {
    ReadAheadRecord record;
    record.started = startSampledExactFileReads(
        ExactHashCalculator::fileRequest(subject.url->path(), subject),
        [&](int, std::uint64_t offset, std::uint64_t length) { record.hints.emplace_back(offset, length); });
    return record;
}

TEST(ExactFileHashingTests, TheDigestCoversEveryByteOfTheFile) {
    TempDir dir;
    // The sizes surround the sample's limit of 4 MiB: a single byte, exactly four chunks, one byte
    // beyond, and a longer file whose last chunk holds just 7 bytes. A full digest has to be right
    // on both sides of that limit.
    for (std::int64_t size : {std::int64_t{1}, 4 * kMebibyte, 4 * kMebibyte + 1, 10 * kMebibyte + 7}) {
        const std::string bytes = audio::fixtures::filler(static_cast<std::size_t>(size), 3);
        const auto path = dir.write("f" + std::to_string(size), bytes);
        auto hash = fullDigestOf(subjectOf(path));
        ASSERT_TRUE(hash.ok()) << describe(hash.error());
        EXPECT_EQ(hash->hexDigest(), referenceDigest(bytes)) << size;
        EXPECT_EQ(hash->size, size);
        EXPECT_EQ(hash->kind, HashKind::exact);
    }
}

TEST(ExactFileHashingTests, FilesDifferingOnlyOutsideTheSampleGetDifferentDigests) {
    TempDir dir;
    std::string bytes = audio::fixtures::filler(10 * kMebibyte, 5);
    const auto first = dir.write("a.bin", bytes);
    // Flips one bit at offset 1.5 MiB, inside mebibyte 1, which the sample skips. The size stays
    // the same, so neither the size nor the sample can tell the files apart.
    bytes[kMebibyte + kMebibyte / 2] ^= 1;
    const auto second = dir.write("b.bin", bytes);

    // Their samples (mebibytes 0, 3, 6 and 9) agree, so only the full digest tells them apart.
    auto firstSample = ExactHashCalculator::createSampledDigest(subjectOf(first), std::nullopt, HashKind::exact);
    auto secondSample = ExactHashCalculator::createSampledDigest(subjectOf(second), std::nullopt, HashKind::exact);
    ASSERT_TRUE(firstSample.ok() && secondSample.ok());
    EXPECT_EQ(firstSample->data, secondSample->data);
    EXPECT_FALSE(firstSample->coversWholeContent);
    // Four chunks of 1 MiB out of ten, hence a sample that does not cover the whole content.
    EXPECT_EQ(firstSample->sampledByteCount, 4 * kMebibyte);

    auto firstHash = fullDigestOf(subjectOf(first));
    auto secondHash = fullDigestOf(subjectOf(second));
    ASSERT_TRUE(firstHash.ok() && secondHash.ok());
    EXPECT_NE(firstHash.value(), secondHash.value());
    EXPECT_EQ(firstHash->size, secondHash->size);
}

TEST(ExactFileHashingTests, ASampleThatReadsEveryByteIsTheFullDigest) {
    TempDir dir;
    // 3 MiB is less than the four chunks a sample may take, so the sample reads everything and
    // fullDigest() has a value. The second name shows that a WAV extension in capitals makes no
    // difference.
    const std::string bytes = audio::fixtures::filler(3 * kMebibyte, 2);
    for (const char* name : {"small.bin", "LOUD.WAV"}) {
        const auto path = dir.write(name, bytes);
        auto sample = ExactHashCalculator::createSampledDigest(subjectOf(path), std::nullopt, HashKind::exact);
        ASSERT_TRUE(sample.ok());
        ASSERT_TRUE(sample->fullDigest()) << name;
        EXPECT_EQ(sample->fullDigest()->hexDigest(), referenceDigest(bytes)) << name;
    }
}

// Samples are compared across the files of one size: a WAV file larger than a sample is sampled as
// its copy under any other name is, or the two would never be grouped.
TEST(ExactFileHashingTests, AWaveFileIsSampledAsItsCopyUnderAnotherName) {
    TempDir dir;
    const std::string large = audio::fixtures::filler(9 * kMebibyte, 4);
    std::vector<SampledDigest> samples;
    for (const char* name : {"Take.WaV", "take.wav", "take.bin"}) {
        auto sample = ExactHashCalculator::createSampledDigest(subjectOf(dir.write(name, large)), std::nullopt, HashKind::exact);
        ASSERT_TRUE(sample.ok()) << name;
        EXPECT_FALSE(sample->coversWholeContent) << name;
        EXPECT_EQ(sample->sampledByteCount, 4 * kMebibyte) << name;
        samples.push_back(std::move(*sample));
    }
    // The sample of take.bin, last in the list, is the reference for the two WAV names.
    EXPECT_EQ(samples[0].data, samples[2].data);
    EXPECT_EQ(samples[1].data, samples[2].data);
}

// An empty file leaves no range to read, and this is reported as an error rather than as the
// digest of zero bytes. A missing file whose size is not in the request ends with the same code,
// for the full and the sampled calculation alike.
TEST(ExactFileHashingTests, NothingToPlanIsHashingFailedForUnknownReason) {
    TempDir dir;
    const auto empty = dir.write("empty", "");
    auto hash = fullDigestOf(subjectOf(empty));
    ASSERT_TRUE(failsWith(hash, ExactHashingError::hashingFailedForUnknownReason));
    EXPECT_EQ(hash.error().description(), "Hashing failed for unknown reason");
    EXPECT_EQ(hash.error().domain(), "FileServicesError.FileServicesError");
    EXPECT_EQ(hash.error().code(), -31022);

    // Without a size in the request the file system is asked; a file that is not there has none.
    ExactFileHashingServiceRequest request{dir.path() / "missing", 4, 1, std::nullopt, std::nullopt};
    EXPECT_TRUE(failsWith(calculateExactFileHash(request), ExactHashingError::hashingFailedForUnknownReason));
    EXPECT_TRUE(failsWith(calculateSampledExactFileHash(request), ExactHashingError::hashingFailedForUnknownReason));

    const auto present = dir.write("present", "hello");
    // The same request, still without a size, now points to a file that exists. Its 5 bytes must
    // be found by asking the file system.
    request.url = present;
    auto sized = calculateExactFileHash(request);
    ASSERT_TRUE(sized.ok());
    EXPECT_EQ(sized->size, 5);
    EXPECT_EQ(sized->hexDigest(), referenceDigest("hello"));
}

// Each case changes what stands at the path after the subject was taken. The full digest, the
// sample and the read-ahead must then all refuse with a read error, even where the new file holds
// the same bytes.
TEST(ExactFileHashingTests, OnlyTheRegularFileTheWalkSawIsDigested) {
    TempDir dir;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. It returns
        // void, which the ASSERT macros inside some of them require.
        void (*swap)(const std::filesystem::path& file, const std::filesystem::path& dir);
    };
    const std::vector<Case> cases = {
        {"a FIFO swapped in",  // would block a plain open for ever
         [](const std::filesystem::path& file, const std::filesystem::path& d) {
             // Created under a second name and renamed over the file, which replaces it without a
             // separate removal.
             ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
             std::filesystem::rename(d / "fifo", file);
         }},
        {"a symbolic link swapped in",
         [](const std::filesystem::path& file, const std::filesystem::path& d) {
             // The link's target holds the same bytes as the original, so a reader that followed
             // the link would find nothing wrong with the content. The file has to be removed
             // first because create_symlink fails on an existing name.
             std::ofstream(d / "target") << "same content";
             std::filesystem::remove(file);
             std::filesystem::create_symlink(d / "target", file);
         }},
        {"another file with the same content",
         [](const std::filesystem::path& file, const std::filesystem::path& d) {
             // The copy is written while the original still exists, so it has an inode of its own.
             // The size and the bytes are equal.
             std::ofstream(d / "copy") << "same content";
             std::filesystem::rename(d / "copy", file);
         }},
        {"the file rewritten since",
         [](const std::filesystem::path& file, const std::filesystem::path&) {
             // UTIME_OMIT leaves the access time alone while the modification time is set to
             // 1,000,000 seconds after the epoch. Inode, size and bytes stay as they were, so this
             // case depends on the file's timestamps being compared.
             const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         }},
        {"the file grown since",
         [](const std::filesystem::path& file, const std::filesystem::path&) {
             // Appending keeps the inode but takes the size from 12 bytes to 13. Reading just the
             // expected 12 would give the old digest, so the growth itself has to be noticed.
             std::ofstream(file, std::ios::app) << "!";
         }},
        {"a folder swapped in",
         [](const std::filesystem::path& file, const std::filesystem::path&) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         }},
    };
    for (const auto& c : cases) {
        // A directory per case, so that leftovers such as the link's target cannot collide with
        // the files of the next case.
        TempDir caseDir;
        const auto path = caseDir.write("file", "same content");
        const auto subject = subjectOf(path);
        c.swap(path, caseDir.path());
        RecordingAdmission admission;
        EXPECT_TRUE(failsWith(fullDigestOf(subject, admission), ExactHashingError::exactHashingFailedToRead)) << c.name;
        EXPECT_TRUE(failsWith(ExactHashCalculator::createSampledDigest(subject, std::nullopt, HashKind::exact, admission),
                              ExactHashingError::exactHashingFailedToRead))
            << c.name;
        // Whether or not a session was opened before the failure, none may be left open after it.
        EXPECT_EQ(admission.openSessions(), 0) << c.name;
        const auto readAhead = readAheadOf(subject);
        EXPECT_TRUE(failsWith(readAhead.started, ExactHashingError::exactHashingFailedToRead)) << c.name;
        EXPECT_TRUE(readAhead.hints.empty()) << c.name << ": nothing of another file is read ahead";
    }
}

// For a size of 10 MiB + 7 there are eleven chunks, of which 0, 3, 6 and 10 are planned; the last
// begins at 10 MiB and holds 7 bytes. With 2 MiB + 5 there are three chunks, so all are hinted.
// Partial caching does not shorten the list: 4096 cached bytes still leave every range hinted in
// full.
TEST(ExactFileHashingTests, AReadAheadStartsTheFirstMebibyteOfEachPlannedRangeUnlessAllAreCached) {
    using Hints = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // An unsigned copy of the constant, because the hints are pairs of unsigned offsets and
    // lengths and braces do not allow narrowing from a signed variable.
    constexpr std::uint64_t kMiB = kMebibyte;
    constexpr std::size_t kEvery = std::numeric_limits<std::size_t>::max();
    struct Case {
        const char* name;
        std::int64_t size;
        std::size_t cachedBytes;  // of the file's start; kEvery: the file as written, all cached
        Hints hints;
    };
    // Files of several mebibytes: checking that a file left the cache reads its first pages again.
    const std::vector<Case> cases = {
        {"a file of up to four chunks, whole", 2 * kMebibyte + 5, 0, {{0, kMiB}, {kMiB, kMiB}, {2 * kMiB, 5}}},
        {"a sampled file: the first, last and two chunks between", 10 * kMebibyte + 7, 0,
         {{0, kMiB}, {3 * kMiB, kMiB}, {6 * kMiB, kMiB}, {10 * kMiB, 7}}},
        {"a file cached in part, whole", 3 * kMebibyte, 4096, {{0, kMiB}, {kMiB, kMiB}, {2 * kMiB, kMiB}}},
        {"a cached file: nothing", 3 * kMebibyte, kEvery, {}},
    };
    TempDir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto path = dir.write("f" + std::to_string(i), audio::fixtures::filler(static_cast<std::size_t>(c.size), 4));
        if (c.cachedBytes != kEvery) {
            // Writing the file may have left its pages in the cache, which would suppress the
            // hints. The eviction comes before cacheBytes so that just the requested bytes are
            // present afterwards.
            testing::evictFromPageCache(path);
            if (c.cachedBytes > 0) testing::cacheBytes(path, 0, c.cachedBytes);
        }
        const auto readAhead = readAheadOf(subjectOf(path));
        ASSERT_TRUE(readAhead.started.ok()) << describe(readAhead.started.error());
        EXPECT_EQ(readAhead.hints, c.hints);
        // The read-ahead returns the total of the lengths it hinted: 3 MiB + 7 for the sampled
        // file, and 0, still a success, for the cached one.
        std::uint64_t hinted = 0;
        for (const auto& hint : c.hints) hinted += hint.second;
        EXPECT_EQ(*readAhead.started, hinted);
    }
}

TEST(ExactFileHashingTests, EachDigestThatReadsTheDiskDoesSoInsideOneSessionNamedAfterItsOperation) {
    TempDir dir;
    const auto path = dir.write("a.bin", audio::fixtures::filler(6 * kMebibyte, 1));
    const auto subject = subjectOf(path);

    RecordingAdmission admission;
    testing::evictFromPageCache(path);
    ASSERT_TRUE(fullDigestOf(subject, admission).ok());
    // The full digest has just read every byte into the cache. Without a second eviction the
    // sample would be served from there, and its purpose would be missing from the list below.
    testing::evictFromPageCache(path);
    ASSERT_TRUE(ExactHashCalculator::createSampledDigest(subject, std::nullopt, HashKind::exact, admission).ok());
    EXPECT_EQ(admission.purposes(), (std::vector<std::string>{"calculateFullExactFileHash(_:)",
                                                              "calculatePartialExactFileHash(_:analytics:)"}));
    EXPECT_EQ(admission.openSessions(), 0);

    RecordingAdmission refusing(false);
    // Needed once more, since a cached file would be digested despite the refusal. The sample
    // after it needs no eviction of its own, because a refused digest is not expected to have read
    // the file.
    testing::evictFromPageCache(path);
    auto refused = fullDigestOf(subject, refusing);
    ASSERT_TRUE(failsWith(refused, ExactHashingError::exactHashingFailedToGainAccess));
    EXPECT_EQ(refused.error().description(), "Exact hashing failed to gain access");
    EXPECT_TRUE(failsWith(ExactHashCalculator::createSampledDigest(subject, std::nullopt, HashKind::exact, refusing),
                          ExactHashingError::exactHashingFailedToGainAccess));
}

TEST(ExactFileHashingTests, BytesInThePageCacheAreDigestedWithoutAskingTheDisk) {
    TempDir dir;
    const std::string bytes = audio::fixtures::filler(6 * kMebibyte, 2);
    const auto path = dir.write("a.bin", bytes);
    const auto subject = subjectOf(path);

    // Wholly cached: no admission is asked, so even a disk that refuses everyone is no obstacle.
    ASSERT_TRUE(fullDigestOf(subject).ok());  // brings every byte into the cache
    // An admission that refuses everyone makes the check strict: had the calculator asked at all,
    // the digest would have failed.
    RecordingAdmission refusing(false);
    auto cached = fullDigestOf(subject, refusing);
    ASSERT_TRUE(cached.ok());
    EXPECT_EQ(cached->hexDigest(), referenceDigest(bytes));
    EXPECT_TRUE(refusing.purposes().empty());

    // Partly cached: the disk must admit the read, once.
    testing::evictFromPageCache(path);
    // Caches the first 4096 bytes of 6 MiB. One cached part must not let the rest be read without
    // admission, and the whole file still takes a single session.
    testing::cacheBytes(path, 0, 4096);
    RecordingAdmission admission;
    auto partly = fullDigestOf(subject, admission);
    ASSERT_TRUE(partly.ok());
    EXPECT_EQ(partly->hexDigest(), referenceDigest(bytes));
    EXPECT_EQ(admission.purposes(), std::vector<std::string>{"calculateFullExactFileHash(_:)"});
    EXPECT_EQ(admission.openSessions(), 0);
}

// The subject has a size but no url, and a content size of 10 is passed as well, so a missing size
// cannot be the reason for stopping. Both kinds must end as a cancellation, not as a hashing
// error, and before admission is asked.
TEST(ExactFileHashingTests, ASubjectWithoutAFileIsCancelledBeforeAnythingIsTouched) {
    RecordingAdmission admission;
    ExactHashingSubject subject;
    subject.exactSize = 10;
    for (HashKind kind : {HashKind::exact, HashKind::exactAudioContent}) {
        auto hash = ExactHashCalculator::createExactFileHash(subject, 10, kind, admission);
        ASSERT_FALSE(hash.ok());
        EXPECT_TRUE(dispatch::isCancellation(hash.error()));
    }
    EXPECT_TRUE(admission.purposes().empty());
}

// The file is removed after its subject was taken, so opening it fails. The resulting error names
// the path and keeps the file layer's error as its underlying cause, so the original reason is not
// lost.
TEST(ExactFileHashingTests, TheErrorCarriesThePathAndItsCause) {
    TempDir dir;
    const auto path = dir.write("gone", "x");
    const auto subject = subjectOf(path);
    std::filesystem::remove(path);
    auto hash = fullDigestOf(subject);
    ASSERT_TRUE(failsWith(hash, ExactHashingError::exactHashingFailedToRead));
    EXPECT_EQ(hash.error().infoString(Error::kFilePathKey), path.string());
    // Has to be fatal, because the next line dereferences the pointer.
    ASSERT_NE(hash.error().underlying(), nullptr);
    EXPECT_EQ(hash.error().underlying()->domain(), fileio::kReadOnlyFileErrorDomain);
}

}  // namespace
}  // namespace quorin
