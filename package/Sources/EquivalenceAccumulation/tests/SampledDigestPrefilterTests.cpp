#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingPlanner.h"
#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestPrefilter.h"
#include "HashingTestSupport.h"
#include "platform/audio/tests/AudioFixtures.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/tests/GroupState.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/fileio/tests/OpenWatch.h"

namespace quorin {
namespace {

using namespace std::chrono_literals;
using hashing_testing::failsWith;
using hashing_testing::RecordingAdmission;
using hashing_testing::referenceDigest;
using hashing_testing::subjectOf;
using testing::TempDir;

using hashing_testing::MiB;

using dispatch::testing::ManualExecutor;

using testing::isEmpty;

class SampledDigestPrefilterTests : public ::testing::Test {
protected:
    // The full digests handed to the handlers of earlier requests, by file name.
    std::map<std::string, Result<ExactFileHash>> lateDigests() const {
        std::lock_guard lock(mutex_);
        return late_;
    }

    // `heardAs` names the request's digests to its handler; the file's name when empty.
    SampledDigestPrefilter::Request requestFor(const std::filesystem::path& path, HashKind kind = HashKind::exact,
                                               std::string heardAs = {}) {
        SampledDigestPrefilter::Request request;
        request.nodeURL = FileUrl(path);
        request.subject = subjectOf(path);
        request.kind = kind;
        request.onLaterFullDigest = [this, name = heardAs.empty() ? path.filename().string() : std::move(heardAs)](
                                        const Result<ExactFileHash>& result) {
            std::lock_guard lock(mutex_);
            EXPECT_EQ(late_.count(name), 0u) << name << " heard twice";
            late_.insert_or_assign(name, result);
        };
        return request;
    }

    // Asks for `first`, then for `second`, two files of `bytes`: the second answers their full
    // digest, which the first hears once its pending digest has run.
    void expectFoundAlike(const std::filesystem::path& first, const std::filesystem::path& second, const std::string& bytes) {
        ASSERT_FALSE(prefilter_.digest(requestFor(first)).value().has_value());
        auto answer = prefilter_.digest(requestFor(second));
        ASSERT_TRUE(answer.ok() && answer->has_value());
        EXPECT_EQ((*answer)->hexDigest(), referenceDigest(bytes));
        executor_->runAll();
        EXPECT_EQ(lateDigests().at(first.filename().string()).value(), **answer);
    }

    TempDir dir_;
    std::shared_ptr<ManualExecutor> executor_ = std::make_shared<ManualExecutor>();
    dispatch::DispatchGroup group_;
    RecordingAdmission admission_;
    SampledDigestPrefilter prefilter_{executor_, group_, admission_};

private:
    mutable std::mutex mutex_;
    std::map<std::string, Result<ExactFileHash>> late_;
};

TEST_F(SampledDigestPrefilterTests, AUniqueSampleAnswersNothingAndReadsNothingMore) {
    const auto a = dir_.write("a.bin", audio::fixtures::filler(6 * MiB, 1));
    const auto b = dir_.write("b.bin", audio::fixtures::filler(6 * MiB, 2));  // same size, other bytes
    for (const auto& path : {a, b}) {
        auto answer = prefilter_.digest(requestFor(path));
        ASSERT_TRUE(answer.ok());
        EXPECT_FALSE(answer->has_value()) << path;
    }
    EXPECT_EQ(executor_->pending(), 0u);
    EXPECT_TRUE(isEmpty(group_));
    const auto statistics = prefilter_.statistics();
    EXPECT_EQ(statistics.sampledDigests, 2);
    EXPECT_EQ(statistics.sampledBytes, 8 * MiB);
    EXPECT_EQ(statistics.fullDigests, 0);
    EXPECT_TRUE(lateDigests().empty());
}

TEST_F(SampledDigestPrefilterTests, ASharedSampleStartsFullDigestsForTheNewNodeAndTheEarlierHolder) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 3);
    const auto a = dir_.write("a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);

    auto first = prefilter_.digest(requestFor(a));
    ASSERT_TRUE(first.ok());
    EXPECT_FALSE(first->has_value());

    auto second = prefilter_.digest(requestFor(b));
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*second)->hexDigest(), referenceDigest(bytes));
    EXPECT_EQ((*second)->size, 6 * MiB);

    // The earlier holder's full digest is pending inside the group, so finishing would wait for it.
    EXPECT_EQ(executor_->pending(), 1u);
    EXPECT_FALSE(isEmpty(group_));
    executor_->runAll();
    EXPECT_TRUE(isEmpty(group_));

    const auto late = lateDigests();
    ASSERT_EQ(late.size(), 1u);
    ASSERT_TRUE(late.at("a.bin").ok());
    EXPECT_EQ(late.at("a.bin").value(), **second);

    const auto statistics = prefilter_.statistics();
    EXPECT_EQ(statistics.sampledDigests, 2);
    EXPECT_EQ(statistics.fullDigests, 2);
    EXPECT_EQ(statistics.fullBytes, 12 * MiB);

    // A third node of that sample needs its own full digest only.
    const auto c = dir_.write("c.bin", bytes);
    auto third = prefilter_.digest(requestFor(c));
    ASSERT_TRUE(third.ok());
    ASSERT_TRUE(third->has_value());
    EXPECT_EQ(**third, **second);
    EXPECT_EQ(executor_->pending(), 0u);
    EXPECT_EQ(prefilter_.statistics().fullDigests, 3);
}

// A caller's record of a node, kept by the table in place of the node's request: it remakes the
// request, whose handler hears under "<name> remade", so a digest delivered to the request first
// given (dropped once its sample was read) is told apart from one delivered to the remade one.
class RecordedNode final : public SampledDigestPrefilter::WaitingNode {
public:
    RecordedNode(std::filesystem::path path, std::function<SampledDigestPrefilter::Request()> remake)
        : path_(std::move(path)), remake_(std::move(remake)) {}

    std::string path() const override { return path_.native(); }
    SampledDigestPrefilter::Request takeRequest() override {
        ++timesTaken;
        return remake_();
    }

    int timesTaken = 0;

private:
    std::filesystem::path path_;
    std::function<SampledDigestPrefilter::Request()> remake_;
};

class RecordedNodePrefilterTests : public SampledDigestPrefilterTests {
protected:
    std::shared_ptr<RecordedNode> recordOf(const std::filesystem::path& path) {
        return std::make_shared<RecordedNode>(
            path, [this, path] { return requestFor(path, HashKind::exact, path.filename().string() + " remade"); });
    }
};

TEST_F(RecordedNodePrefilterTests, ARecordIsAskedForItsRequestOnceAndOnlyWhenItsSampleIsShared) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 15);
    const auto a = dir_.write("a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);
    const auto c = dir_.write("c.bin", bytes);
    const auto lone = dir_.write("lone.bin", audio::fixtures::filler(6 * MiB, 16));
    const auto recordA = recordOf(a);
    const auto recordB = recordOf(b);
    const auto recordC = recordOf(c);
    const auto recordLone = recordOf(lone);

    ASSERT_FALSE(prefilter_.digest(requestFor(a), recordA).value().has_value());
    ASSERT_FALSE(prefilter_.digest(requestFor(lone), recordLone).value().has_value());
    EXPECT_EQ(recordA->timesTaken, 0);

    // b shares a's sample: a's full digest starts from a's remade request; b's own request was at
    // hand, so its record is not asked.
    auto second = prefilter_.digest(requestFor(b), recordB);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*second)->hexDigest(), referenceDigest(bytes));
    EXPECT_EQ(recordA->timesTaken, 1);
    EXPECT_EQ(recordB->timesTaken, 0);
    executor_->runAll();

    // A third node of the sample asks no earlier record again.
    ASSERT_TRUE(prefilter_.digest(requestFor(c), recordC).value().has_value());
    EXPECT_EQ(executor_->pending(), 0u);
    EXPECT_EQ(recordA->timesTaken, 1);
    EXPECT_EQ(recordB->timesTaken, 0);
    EXPECT_EQ(recordC->timesTaken, 0);
    EXPECT_EQ(recordLone->timesTaken, 0);

    const auto late = lateDigests();
    ASSERT_EQ(late.size(), 1u);
    ASSERT_TRUE(late.at("a.bin remade").ok());
    EXPECT_EQ(late.at("a.bin remade").value(), **second);

    // The table holds its records until it forgets its entries.
    EXPECT_GT(recordLone.use_count(), 1);
    const auto released = prefilter_.forgetAll();
    executor_->runAll();
    EXPECT_TRUE(released.isCompleted());
    for (const auto* record : {&recordA, &recordB, &recordC, &recordLone}) EXPECT_EQ(record->use_count(), 1);
}

// A record the table makes in its own memory counts its lives, since no pointer to it leaves the
// table; it serves as a given one does.
class CountedRecord final : public SampledDigestPrefilter::WaitingNode {
public:
    struct Counts {
        int made = 0;
        int destroyed = 0;
        int taken = 0;
    };

    CountedRecord(std::filesystem::path path, std::function<SampledDigestPrefilter::Request()> remake, Counts& counts)
        : path_(std::move(path)), remake_(std::move(remake)), counts_(counts) {
        ++counts_.made;
    }
    ~CountedRecord() override { ++counts_.destroyed; }

    std::string path() const override { return path_.native(); }
    SampledDigestPrefilter::Request takeRequest() override {
        ++counts_.taken;
        return remake_();
    }

private:
    std::filesystem::path path_;
    std::function<SampledDigestPrefilter::Request()> remake_;
    Counts& counts_;
};

TEST_F(SampledDigestPrefilterTests, ARecordMadeInTheTablesMemoryServesAsAGivenOneAndEndsWithTheTable) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 18);
    const auto a = dir_.write("a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);
    const auto lone = dir_.write("lone.bin", audio::fixtures::filler(6 * MiB, 19));
    CountedRecord::Counts counts;
    const auto digestOf = [&](const std::filesystem::path& path) {
        return prefilter_.digestKeeping<CountedRecord>(
            requestFor(path), path, [this, path] { return requestFor(path, HashKind::exact, path.filename().string() + " remade"); },
            counts);
    };

    ASSERT_FALSE(digestOf(a).value().has_value());
    ASSERT_FALSE(digestOf(lone).value().has_value());
    // Asked again, a's entry is replaced: its first record goes at once.
    ASSERT_FALSE(digestOf(a).value().has_value());
    EXPECT_EQ(counts.made, 3);
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_EQ(counts.taken, 0);

    // b shares a's sample: a's full digest starts from its record's remade request.
    auto second = digestOf(b);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ(counts.taken, 1);
    executor_->runAll();
    const auto late = lateDigests();
    ASSERT_EQ(late.size(), 1u);
    ASSERT_TRUE(late.at("a.bin remade").ok());
    EXPECT_EQ(late.at("a.bin remade").value(), **second);

    // Every record the table holds ends with the release, before its completion.
    EXPECT_EQ(counts.destroyed, 1);
    const auto released = prefilter_.forgetAll();
    int destroyedAtCompletion = -1;
    released.onComplete(dispatch::immediateExecutor(), [&](const Result<void>&) { destroyedAtCompletion = counts.destroyed; });
    executor_->runAll();
    EXPECT_TRUE(released.isCompleted());
    EXPECT_EQ(destroyedAtCompletion, 4);
    EXPECT_EQ(counts.destroyed, counts.made);

    // The table in use after the release is a new one: b's sample meets nothing there. Its record
    // too ends with its table, before `counts` does.
    ASSERT_FALSE(digestOf(b).value().has_value());
    EXPECT_EQ(executor_->pending(), 0u);
    prefilter_.forgetAll();
    executor_->runAll();
    EXPECT_EQ(counts.destroyed, counts.made);
}

// Entries of records are told apart by the records' paths, as packed entries are by their URLs':
// a node asked about again replaces its entry, and forgetting its path drops it.
TEST_F(RecordedNodePrefilterTests, AnEntryOfARecordIsReplacedAndForgottenByItsPath) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 17);
    struct Case {
        const char* name;
        bool recordsEarlier;  // the earlier entry of a is a record (else packed)
        bool recordsLater;    // a's second request gives a record (else it is packed)
    };
    const Case cases[] = {
        {"record replaced by a record", true, true},
        {"record replaced by a packed request", true, false},
        {"packed request replaced by a record", false, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto a = dir_.write("a.bin", bytes);
        const auto b = dir_.write(std::string(testCase.name) + " b.bin", bytes);
        const auto c = dir_.write("c.bin", bytes);
        SampledDigestPrefilter prefilter(executor_, group_, admission_);
        const auto earlier = recordOf(a);
        ASSERT_FALSE(prefilter.digest(requestFor(a), testCase.recordsEarlier ? earlier : nullptr).value().has_value());
        // Asked again for the same node: its own earlier sample is no other node, and the earlier
        // record is let go.
        const auto later = recordOf(a);
        ASSERT_FALSE(prefilter.digest(requestFor(a), testCase.recordsLater ? later : nullptr).value().has_value());
        EXPECT_EQ(earlier.use_count(), 1);
        prefilter.forget(a);
        EXPECT_EQ(later.use_count(), 1);
        // Nothing of a is left for b's sample to meet; b's is then met by c.
        ASSERT_FALSE(prefilter.digest(requestFor(b), recordOf(b)).value().has_value());
        ASSERT_TRUE(prefilter.digest(requestFor(c), recordOf(c)).value().has_value());
        executor_->runAll();
        EXPECT_EQ(earlier->timesTaken + later->timesTaken, 0);
        const auto late = lateDigests();
        const auto heard = late.find(b.filename().string() + " remade");
        ASSERT_NE(heard, late.end());
        EXPECT_TRUE(heard->second.ok());
    }
    EXPECT_EQ(lateDigests().size(), std::size(cases));  // b's of each case, and nothing of a
}

TEST_F(SampledDigestPrefilterTests, FilesDifferingOnlyOutsideTheirSamplesAreNotGrouped) {
    std::string bytes = audio::fixtures::filler(10 * MiB, 4);  // chunks 0, 3, 6 and 9 are sampled
    const auto a = dir_.write("a.bin", bytes);
    bytes[MiB + MiB / 2] ^= 1;
    const auto b = dir_.write("b.bin", bytes);

    ASSERT_FALSE(prefilter_.digest(requestFor(a)).value().has_value());
    auto second = prefilter_.digest(requestFor(b));
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second->has_value());
    executor_->runAll();
    const auto late = lateDigests();
    ASSERT_TRUE(late.at("a.bin").ok());
    EXPECT_NE(late.at("a.bin").value(), **second);
    EXPECT_EQ((*second)->hexDigest(), referenceDigest(bytes));
}

// Sparse, so the pair costs no disk space; without its last chunk in the sample, telling the pair
// apart would read both files whole.
TEST_F(SampledDigestPrefilterTests, LargeFilesDifferingInTheirLastMebibyteAreToldApartByTheirSamples) {
    const std::int64_t size = 1025 * MiB;  // 1,025 chunks: spread by a rounded-down step, none is the last
    const auto a = dir_.path() / "a.bin";
    const auto b = dir_.path() / "b.bin";
    for (const auto& path : {a, b}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        if (path == b) {
            ASSERT_EQ(::pwrite(fd, "end", 3, size - 3), 3);
        }
        ASSERT_EQ(::close(fd), 0);
    }
    for (const auto& path : {a, b}) {
        auto answer = prefilter_.digest(requestFor(path));
        ASSERT_TRUE(answer.ok()) << describe(answer.error());
        EXPECT_FALSE(answer->has_value()) << path;
    }
    EXPECT_EQ(executor_->pending(), 0u);
    EXPECT_EQ(prefilter_.statistics().fullDigests, 0);
    EXPECT_EQ(prefilter_.statistics().sampledBytes, 8 * MiB);
}

TEST_F(SampledDigestPrefilterTests, ASampleThatReadEveryByteServesAsTheFullDigestWithoutASecondRead) {
    const std::string bytes = audio::fixtures::filler(4 * MiB, 5);
    const auto a = dir_.write("1-small", bytes);
    const auto b = dir_.write("2-small", bytes);
    // Out of the cache, every read asks the disk's admission: the count shows the reads.
    testing::evictFromPageCache(a);
    testing::evictFromPageCache(b);
    expectFoundAlike(a, b, bytes);
    EXPECT_EQ(prefilter_.statistics().fullDigests, 0);
    EXPECT_EQ(prefilter_.statistics().reusedSamples, 2);
    for (const auto& purpose : admission_.purposes()) EXPECT_EQ(purpose, "calculatePartialExactFileHash(_:analytics:)");
    EXPECT_EQ(admission_.purposes().size(), 2u);
}

// A WAV file and its copy under another name, both larger than a sample, are found to be equal.
TEST_F(SampledDigestPrefilterTests, AWaveFileAndItsCopyUnderAnotherNameShareTheirSample) {
    const std::string bytes = audio::fixtures::filler(9 * MiB, 6);
    expectFoundAlike(dir_.write("TAKE.WAV", bytes), dir_.write("take.bin", bytes), bytes);
    EXPECT_EQ(prefilter_.statistics().fullDigests, 2);
}

TEST_F(SampledDigestPrefilterTests, AudioPayloadsUnderDifferentTagsShareTheirSample) {
    using namespace audio::fixtures;
    const std::string frames = mp3Frames(30);
    const auto a = dir_.write("a.mp3", id3v2Tag({{"TIT2", "One"}}) + frames);
    const auto b = dir_.write("b.mp3", frames + id3v1Tag("Two"));
    ASSERT_FALSE(prefilter_.digest(requestFor(a, HashKind::exactAudioContent)).value().has_value());
    // The same file bytes under the other kind are a table of their own.
    ASSERT_FALSE(prefilter_.digest(requestFor(b, HashKind::exact)).value().has_value());
    auto second = prefilter_.digest(requestFor(b, HashKind::exactAudioContent));
    ASSERT_TRUE(second.ok() && second->has_value());
    EXPECT_EQ((*second)->kind, HashKind::exactAudioContent);
    EXPECT_EQ((*second)->hexDigest(), referenceDigest(frames));
    executor_->runAll();
    EXPECT_EQ(lateDigests().at("a.mp3").value(), **second);
}

// A file digested under both kinds holds an entry of each: asking under one kind neither replaces
// nor stands for its entry under the other, and forgetting the path drops both.
TEST_F(SampledDigestPrefilterTests, OnePathHoldsAnEntryForEachKind) {
    using namespace audio::fixtures;
    const std::string bytes = id3v2Tag({{"TIT2", "Same"}}) + mp3Frames(30);
    const auto a = dir_.write("a.mp3", bytes);
    const auto b = dir_.write("b.mp3", bytes);
    const auto c = dir_.write("c.mp3", bytes);
    const HashKind kinds[] = {HashKind::exact, HashKind::exactAudioContent};
    const auto heardAs = [](const char* name, HashKind kind) {
        return std::string(name) + (kind == HashKind::exact ? " exact" : " audio");
    };
    for (const auto kind : kinds) {
        ASSERT_FALSE(prefilter_.digest(requestFor(a, kind, heardAs("a", kind))).value().has_value());
    }
    for (const auto kind : kinds) {
        const auto shared = prefilter_.digest(requestFor(b, kind, heardAs("b", kind)));
        ASSERT_TRUE(shared.ok() && shared->has_value()) << heardAs("b", kind);
        EXPECT_EQ((*shared)->kind, kind);
    }
    executor_->runAll();
    for (const auto kind : kinds) {
        ASSERT_EQ(lateDigests().count(heardAs("a", kind)), 1u) << heardAs("a", kind);
        EXPECT_EQ(lateDigests().at(heardAs("a", kind)).value().kind, kind);
    }
    prefilter_.forget(a);
    prefilter_.forget(b);
    for (const auto kind : kinds) {
        EXPECT_FALSE(prefilter_.digest(requestFor(c, kind, heardAs("c", kind))).value().has_value()) << heardAs("c", kind);
    }
    EXPECT_EQ(executor_->pending(), 0u);
}

TEST_F(SampledDigestPrefilterTests, AnEarlierHolderThatChangedHearsItsError) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 7);
    const auto a = dir_.write("a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);
    ASSERT_FALSE(prefilter_.digest(requestFor(a)).value().has_value());
    std::ofstream(a, std::ios::app) << "grown";
    ASSERT_TRUE(prefilter_.digest(requestFor(b)).value().has_value());
    executor_->runAll();
    EXPECT_TRUE(failsWith(lateDigests().at("a.bin"), ExactHashingError::exactHashingFailedToRead));
}

TEST_F(SampledDigestPrefilterTests, ADroppedFullDigestIsCancelledAndLeavesTheGroup) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 8);
    const auto a = dir_.write("a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);
    ASSERT_FALSE(prefilter_.digest(requestFor(a)).value().has_value());
    ASSERT_TRUE(prefilter_.digest(requestFor(b)).value().has_value());
    executor_->dropAll();
    EXPECT_TRUE(isEmpty(group_));
    const auto late = lateDigests();
    ASSERT_FALSE(late.at("a.bin").ok());
    EXPECT_TRUE(dispatch::isCancellation(late.at("a.bin").error()));
}

TEST_F(SampledDigestPrefilterTests, AForgottenOrReplacedEntryNoLongerStandsForItsNode) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 9);
    const auto a = dir_.write("a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);

    ASSERT_FALSE(prefilter_.digest(requestFor(a)).value().has_value());
    // Asked again for the same node: its own earlier sample is no other node.
    ASSERT_FALSE(prefilter_.digest(requestFor(a)).value().has_value());
    prefilter_.forget(a);
    ASSERT_FALSE(prefilter_.digest(requestFor(b)).value().has_value());
    EXPECT_EQ(executor_->pending(), 0u);
    EXPECT_TRUE(lateDigests().empty());
}

// A sample stays shared while any of its holders is left, whichever of them leave first.
TEST_F(SampledDigestPrefilterTests, ASampleStaysSharedUntilItsLastHolderIsForgotten) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 20);
    const auto a = dir_.write("a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);
    const auto c = dir_.write("c.bin", bytes);
    const auto d = dir_.write("d.bin", bytes);
    const auto e = dir_.write("e.bin", bytes);
    ASSERT_FALSE(prefilter_.digest(requestFor(a)).value().has_value());
    ASSERT_TRUE(prefilter_.digest(requestFor(b)).value().has_value());
    ASSERT_TRUE(prefilter_.digest(requestFor(c)).value().has_value());
    executor_->runAll();  // a's full digest

    // The first holder leaves, then a later one: the one left still shares the sample, and its
    // digest is not started again.
    prefilter_.forget(a);
    prefilter_.forget(c);
    ASSERT_TRUE(prefilter_.digest(requestFor(d)).value().has_value());
    EXPECT_EQ(executor_->pending(), 0u);

    // Once every holder has left, the sample is unique again.
    prefilter_.forget(b);
    prefilter_.forget(d);
    EXPECT_FALSE(prefilter_.digest(requestFor(e)).value().has_value());
    EXPECT_EQ(executor_->pending(), 0u);
    EXPECT_EQ(lateDigests().size(), 1u);
}

// An entry moves with its node: asked again with other bytes, the node stands for its new sample
// only, and the old sample's other holder still answers for itself until it is forgotten.
TEST_F(SampledDigestPrefilterTests, AnEntryFollowsItsNodeFromSampleToSample) {
    const std::string first = audio::fixtures::filler(6 * MiB, 12);
    const std::string second = audio::fixtures::filler(6 * MiB, 13);
    const auto a = dir_.write("a.bin", first);
    const auto b = dir_.write("b.bin", first);
    ASSERT_FALSE(prefilter_.digest(requestFor(b)).value().has_value());
    ASSERT_TRUE(prefilter_.digest(requestFor(a)).value().has_value());
    executor_->runAll();  // b's full digest

    dir_.write("a.bin", second);
    ASSERT_FALSE(prefilter_.digest(requestFor(a)).value().has_value());  // its new sample is its own
    prefilter_.forget(b);
    // The first sample has no holder left; the second has a, waiting for a node to share it.
    const auto c = dir_.write("c.bin", first);
    EXPECT_FALSE(prefilter_.digest(requestFor(c)).value().has_value());
    const auto d = dir_.write("d.bin", second);
    auto shared = prefilter_.digest(requestFor(d));
    ASSERT_TRUE(shared.ok());
    ASSERT_TRUE(shared->has_value());
    EXPECT_EQ((*shared)->hexDigest(), referenceDigest(second));
    EXPECT_EQ(executor_->pending(), 1u);
    executor_->runAll();
    EXPECT_TRUE(isEmpty(group_));

    // b heard the first sample's digest and a the second's; c, alone with its sample, nothing.
    const auto late = lateDigests();
    ASSERT_EQ(late.size(), 2u);
    ASSERT_TRUE(late.at("b.bin").ok());
    EXPECT_EQ(late.at("b.bin").value().hexDigest(), referenceDigest(first));
    ASSERT_TRUE(late.at("a.bin").ok());
    EXPECT_EQ(late.at("a.bin").value().hexDigest(), referenceDigest(second));
}

// A holder's full digest opens its file as its request said: beneath the scan root it was found
// below, from the folder its sample was read from. A folder swapped for a link on the way is not
// followed: the holder is read from the folder it was found in, and nothing where the link leads.
TEST_F(SampledDigestPrefilterTests, AnEarlierHolderIsReadBeneathItsScanRoot) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 14);
    std::filesystem::create_directory(dir_.path() / "folder");
    std::filesystem::create_directory(dir_.path() / "outside");
    const auto a = dir_.write("folder/a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);
    testing::makeFifo(dir_.path() / "outside" / "a.bin");
    auto request = requestFor(a);
    request.subject.identity.scanRoot = dir_.path();
    ASSERT_FALSE(prefilter_.digest(std::move(request)).value().has_value());

    std::filesystem::rename(dir_.path() / "folder", dir_.path() / "moved");
    std::filesystem::create_directory_symlink("outside", dir_.path() / "folder");
    testing::OpenWatch watch(dir_.path() / "outside");
    ASSERT_TRUE(prefilter_.digest(requestFor(b)).value().has_value());
    executor_->runAll();
    const auto late = lateDigests().at("a.bin");
    ASSERT_TRUE(late.ok()) << describe(late.error());
    EXPECT_EQ(late.value().hexDigest(), referenceDigest(bytes));
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{});
}

TEST_F(SampledDigestPrefilterTests, ForgettingAllEntriesKeepsDigestsInFlightAndTheStatistics) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 10);
    const auto a = dir_.write("a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);
    const auto c = dir_.write("c.bin", bytes);

    ASSERT_FALSE(prefilter_.digest(requestFor(a)).value().has_value());
    ASSERT_TRUE(prefilter_.digest(requestFor(b)).value().has_value());
    ASSERT_EQ(executor_->pending(), 1u);  // a's full digest
    const auto released = prefilter_.forgetAll();

    // The digest in flight still reaches its handler and leaves the group.
    executor_->runAll();
    EXPECT_TRUE(released.isCompleted());
    EXPECT_TRUE(isEmpty(group_));
    const auto late = lateDigests();
    ASSERT_EQ(late.size(), 1u);
    ASSERT_TRUE(late.at("a.bin").ok());
    EXPECT_EQ(late.at("a.bin").value().hexDigest(), referenceDigest(bytes));

    // No entry is left for a later node's sample to meet: c is read as a unique sample.
    ASSERT_FALSE(prefilter_.digest(requestFor(c)).value().has_value());
    EXPECT_EQ(executor_->pending(), 0u);
    EXPECT_EQ(lateDigests().size(), 1u);
    const auto statistics = prefilter_.statistics();
    EXPECT_EQ(statistics.sampledDigests, 3);
    EXPECT_EQ(statistics.fullDigests, 2);
}

// Whoever waits for the release builds on the memory it gave back: the future completes only once
// every entry is gone, whether the executor ran the release or dropped it.
TEST_F(SampledDigestPrefilterTests, ForgettingAllCompletesOnceEveryEntryIsReleased) {
    struct Case {
        const char* name;
        bool executorRuns;
    };
    for (const auto& test : {Case{"run", true}, Case{"dropped", false}}) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        auto executor = std::make_shared<ManualExecutor>();
        dispatch::DispatchGroup group;
        SampledDigestPrefilter prefilter(executor, group, admission_);
        // Nodes whose samples are their own wait in the table to the end, holding their handlers.
        const auto held = std::make_shared<int>(0);
        for (int i = 0; i < 40; ++i) {
            const auto path = dir.write("n" + std::to_string(i), "content " + std::to_string(i));
            auto request = requestFor(path);
            request.onLaterFullDigest = [held](const Result<ExactFileHash>&) {};
            ASSERT_FALSE(prefilter.digest(std::move(request)).value().has_value());
        }
        ASSERT_EQ(held.use_count(), 41);

        const auto released = prefilter.forgetAll();
        long heldAtCompletion = -1;
        released.onComplete(dispatch::immediateExecutor(), [&](const Result<void>&) { heldAtCompletion = held.use_count(); });
        EXPECT_FALSE(released.isCompleted());
        EXPECT_GT(executor->pending(), 1u) << "the release is not shared out";
        if (test.executorRuns) {
            executor->runAll();
        } else {
            executor->dropAll();
        }
        EXPECT_TRUE(released.isCompleted());
        EXPECT_EQ(heldAtCompletion, 1) << "the future completed while entries were still held";
    }
}

TEST_F(SampledDigestPrefilterTests, AFailedSampleIsTheAnswerAndLeavesNoEntry) {
    const auto empty = dir_.write("empty", "");
    EXPECT_TRUE(failsWith(prefilter_.digest(requestFor(empty)), ExactHashingError::hashingFailedForUnknownReason));

    const auto a = dir_.write("a.bin", audio::fixtures::filler(6 * MiB, 10));
    auto request = requestFor(a);
    std::filesystem::remove(a);
    EXPECT_TRUE(failsWith(prefilter_.digest(request), ExactHashingError::exactHashingFailedToRead));
    EXPECT_EQ(prefilter_.statistics().sampledDigests, 0);
}

TEST(SampledDigestPrefilterConcurrencyTests, NodesArrivingTogetherGetOneFullDigestEach) {
    TempDir dir;
    const std::string bytes = audio::fixtures::filler(6 * MiB, 11);
    constexpr int kNodes = 8;
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < kNodes; ++i) paths.push_back(dir.write("n" + std::to_string(i), bytes));

    dispatch::ThreadPool callers("prefilter-callers", kNodes);
    dispatch::ThreadPool workers("prefilter-workers", 2);
    dispatch::DispatchGroup group;
    SampledDigestPrefilter prefilter(workers.executor(), group);

    std::mutex mutex;
    std::vector<std::string> answeredNothing;
    std::vector<Result<ExactFileHash>> digests;  // returned and delivered later alike
    for (const auto& path : paths) {
        group.enter();
        callers.submit(dispatch::QoS::utility, [&, path] {
            SampledDigestPrefilter::Request request{FileUrl(path), subjectOf(path), std::nullopt, HashKind::exact,
                                                    [&](const Result<ExactFileHash>& late) {
                                                        std::lock_guard lock(mutex);
                                                        digests.push_back(late);
                                                    }};
            auto answer = prefilter.digest(std::move(request));
            {
                std::lock_guard lock(mutex);
                if (!answer.ok()) {
                    digests.emplace_back(answer.error());
                } else if (answer->has_value()) {
                    digests.push_back(**answer);
                } else {
                    answeredNothing.push_back(path.filename().string());
                }
            }
            group.leave();
        });
    }
    group.wait();

    std::lock_guard lock(mutex);
    // Only the first node to reach the table finds its sample unique; it hears its digest later.
    EXPECT_EQ(answeredNothing.size(), 1u);
    ASSERT_EQ(digests.size(), std::size_t(kNodes));
    for (const auto& digest : digests) {
        ASSERT_TRUE(digest.ok()) << describe(digest.error());
        EXPECT_EQ(digest->hexDigest(), referenceDigest(bytes));
    }
    EXPECT_EQ(prefilter.statistics().fullDigests, kNodes);
}

// A record the table makes, counted from any thread.
class SharedCountRecord final : public SampledDigestPrefilter::WaitingNode {
public:
    struct Counts {
        std::atomic<int> made{0};
        std::atomic<int> destroyed{0};
    };

    SharedCountRecord(std::filesystem::path path, std::function<SampledDigestPrefilter::Request()> remake, Counts& counts)
        : path_(std::move(path)), remake_(std::move(remake)), counts_(counts) {
        ++counts_.made;
    }
    ~SharedCountRecord() override { ++counts_.destroyed; }

    std::string path() const override { return path_.native(); }
    SampledDigestPrefilter::Request takeRequest() override { return remake_(); }

private:
    std::filesystem::path path_;
    std::function<SampledDigestPrefilter::Request()> remake_;
    Counts& counts_;
};

// Nodes asked about, asked again and forgotten from several threads at once, while others share
// their samples: every record ends once, after its full digest started or its node was dropped, and
// every digest heard is its file's.
TEST(SampledDigestPrefilterConcurrencyTests, RecordsReplacedAndForgottenWhileTheirSamplesAreSharedEndOnce) {
    TempDir dir;
    constexpr int kContents = 4;
    constexpr int kNodes = 24;
    const auto contentOf = [](int i) { return "shared content " + std::to_string(i % kContents); };
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < kNodes; ++i) paths.push_back(dir.write("n" + std::to_string(i), contentOf(i)));

    dispatch::ThreadPool callers("prefilter-callers", 8);
    dispatch::ThreadPool workers("prefilter-workers", 2);
    dispatch::DispatchGroup group;
    SharedCountRecord::Counts counts;
    std::mutex mutex;
    std::vector<std::pair<int, Result<ExactFileHash>>> heard;  // returned and delivered later alike
    {
        SampledDigestPrefilter prefilter(workers.executor(), group);
        const auto requestOf = [&](int i) {
            return SampledDigestPrefilter::Request{FileUrl(paths[i]), subjectOf(paths[i]), std::nullopt, HashKind::exact,
                                                   [&, i](const Result<ExactFileHash>& late) {
                                                       std::lock_guard lock(mutex);
                                                       heard.emplace_back(i, late);
                                                   }};
        };
        const auto digestOf = [&](int i) {
            auto answer = prefilter.digestKeeping<SharedCountRecord>(requestOf(i), paths[i], [&, i] { return requestOf(i); }, counts);
            std::lock_guard lock(mutex);
            if (!answer.ok()) {
                heard.emplace_back(i, answer.error());
            } else if (answer->has_value()) {
                heard.emplace_back(i, **answer);
            }
        };
        for (int i = 0; i < kNodes; ++i) {
            group.enter();
            callers.submit(dispatch::QoS::utility, [&, i] {
                digestOf(i);
                prefilter.forget(paths[(i + 1) % kNodes]);
                digestOf(i);
                group.leave();
            });
        }
        group.wait();
        EXPECT_TRUE(prefilter.forgetAll().wait().ok());
        EXPECT_EQ(counts.destroyed.load(), counts.made.load());
    }
    EXPECT_EQ(counts.made.load(), 2 * kNodes);

    std::lock_guard lock(mutex);
    EXPECT_FALSE(heard.empty());
    for (const auto& [i, digest] : heard) {
        ASSERT_TRUE(digest.ok()) << paths[i] << ": " << describe(digest.error());
        EXPECT_EQ(digest->hexDigest(), referenceDigest(contentOf(i))) << paths[i];
    }
}

// A record dropped (its node forgotten) while a digest() puts its request together, outside the
// table's locks, stays until that digest is done with it: the record here forgets its own node
// from inside takeRequest(), as another thread could at that moment.
TEST_F(SampledDigestPrefilterTests, ARecordForgottenWhileItsRequestIsTakenEndsOnlyAfterwards) {
    const std::string bytes = audio::fixtures::filler(6 * MiB, 21);
    const auto a = dir_.write("a.bin", bytes);
    const auto b = dir_.write("b.bin", bytes);
    const auto remadeForgetting = [this](const std::filesystem::path& path, std::string heardAs) {
        return [this, path, heardAs] {
            prefilter_.forget(path);
            return requestFor(path, HashKind::exact, heardAs);
        };
    };
    struct Case {
        const char* name;
        bool inTheTablesMemory;  // made by digestKeeping(), else given to digest()
    };
    const Case cases[] = {{"made in the table's memory", true}, {"given", false}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string heardAs = std::string("a remade, ") + testCase.name;
        CountedRecord::Counts counts;
        std::weak_ptr<CountedRecord> given;
        if (testCase.inTheTablesMemory) {
            ASSERT_FALSE(
                prefilter_.digestKeeping<CountedRecord>(requestFor(a), a, remadeForgetting(a, heardAs), counts).value().has_value());
        } else {
            auto record = std::make_shared<CountedRecord>(a, remadeForgetting(a, heardAs), counts);
            given = record;
            ASSERT_FALSE(prefilter_.digest(requestFor(a), std::move(record)).value().has_value());
        }
        auto second = prefilter_.digest(requestFor(b));
        ASSERT_TRUE(second.ok() && second->has_value());
        EXPECT_EQ(counts.taken, 1);
        EXPECT_EQ(counts.destroyed, 1) << "forgotten, the record ends once its request is taken";
        EXPECT_TRUE(given.expired());
        executor_->runAll();
        const auto late = lateDigests();
        ASSERT_EQ(late.count(heardAs), 1u);
        EXPECT_EQ(late.at(heardAs).value(), **second);
        // a is gone: b, still held, shares its sample with a third node; a is not started again.
        const auto c = dir_.write(std::string("c of ") + testCase.name, bytes);
        ASSERT_TRUE(prefilter_.digest(requestFor(c)).value().has_value());
        EXPECT_EQ(executor_->pending(), 0u);
        prefilter_.forget(b);
        prefilter_.forget(c);
        prefilter_.forgetAll();
        executor_->runAll();
        EXPECT_EQ(counts.destroyed, counts.made);
    }
    EXPECT_EQ(lateDigests().size(), std::size(cases));
}

// Hundreds of entries a share: pairs of equal files find each other among lone ones, and a pair
// whose first holder is forgotten is still found by a third copy through the second.
TEST_F(SampledDigestPrefilterTests, ManyPairsAreFoundAmongLoneFilesAsTheTableGrows) {
    constexpr int kPairs = 600;
    constexpr int kLone = 600;
    const auto contentOf = [](int k) { return "content of file number " + std::to_string(k); };
    std::vector<std::filesystem::path> firsts;
    std::vector<std::filesystem::path> seconds;
    for (int k = 0; k < kPairs; ++k) {
        firsts.push_back(dir_.write("first-" + std::to_string(k), contentOf(k)));
        seconds.push_back(dir_.write("second-" + std::to_string(k), contentOf(k)));
    }
    // Interleaved with the pairs, and the same size as some of them.
    for (int k = 0; k < kLone; ++k) {
        const auto lone = dir_.write("lone-" + std::to_string(k), contentOf(kPairs + k));
        ASSERT_FALSE(prefilter_.digest(requestFor(lone)).value().has_value()) << lone;
        ASSERT_FALSE(prefilter_.digest(requestFor(firsts[k])).value().has_value()) << firsts[k];
    }
    for (int k = 0; k < kPairs; ++k) {
        auto second = prefilter_.digest(requestFor(seconds[k]));
        ASSERT_TRUE(second.ok() && second->has_value()) << seconds[k];
        EXPECT_EQ((*second)->hexDigest(), referenceDigest(contentOf(k))) << seconds[k];
    }
    EXPECT_EQ(executor_->pending(), std::size_t(kPairs));
    executor_->runAll();
    const auto late = lateDigests();
    ASSERT_EQ(late.size(), std::size_t(kPairs));
    for (int k = 0; k < kPairs; ++k) {
        const auto heard = late.find(firsts[k].filename().string());
        ASSERT_NE(heard, late.end()) << firsts[k];
        EXPECT_EQ(heard->second.value().hexDigest(), referenceDigest(contentOf(k))) << firsts[k];
    }

    for (const auto& first : firsts) prefilter_.forget(first);
    for (int k = 0; k < kPairs; ++k) {
        const auto third = dir_.write("third-" + std::to_string(k), contentOf(k));
        ASSERT_TRUE(prefilter_.digest(requestFor(third)).value().has_value()) << third;
    }
    EXPECT_EQ(executor_->pending(), 0u);
    EXPECT_EQ(prefilter_.statistics().sampledDigests, 2 * kPairs + kLone + kPairs);
}

}  // namespace
}  // namespace quorin
