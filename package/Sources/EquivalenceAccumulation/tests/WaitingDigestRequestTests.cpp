/*
 * Checks that a request packed into a WaitingDigestRequest comes back unchanged, and that a
 * ScanRootTable hands out one lasting pointer per distinct root. Each case builds a request, keeps
 * a copy, moves the original into the waiting form together with a table shared by all cases, and
 * restores it with the node URL and kind supplied again from the copy. The table is then tested
 * alone, first from one thread and then from several.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/WaitingDigestRequest.h"

namespace quorin {
namespace {

using Request = SampledDigestPrefilter::Request;

// How the subject's URL relates to the node's. A copy shares the node URL's property record;
// `otherFolderMark` has the same path but is built separately and marked as a folder, so the node
// URL cannot stand in for it.
enum class SubjectURL { none, copyOfNodeURL, otherPath, otherFolderMark };

// One request to pack and restore. `size` fills the identity's size and also the exact size, which
// is 3 where `size` is absent.
struct Case {
    const char* what;
    SubjectURL subjectURL;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modificationTimeNs;
    std::optional<std::int64_t> statusChangeTimeNs;
    std::optional<std::int64_t> audioContentSize;
    std::string scanRoot;
    std::optional<fs::FileIdentity> scanRootIdentity;
    HashKind kind;
    bool sampleIsWhole;
};

// A property only a URL sharing the record of the one it was set on can see.
bool sharesRecord(const FileUrl& a, const FileUrl& b) {
    // The counter runs across calls, so each mark is new: -1, then -2. A fixed mark could already
    // lie in `b` from an earlier check and hide that the records are separate.
    static std::int64_t marks = 0;
    const FileUrl::Sizes mark{--marks, -9};
    a.setCachedSizes(mark);
    return b.cachedSizes() == std::optional(mark);
}

// Every field of the restored request against the given one; the URLs share the given ones'
// property records, not only their paths.
void expectRestoredAsGiven(const Request& given, const Request& restored) {
    EXPECT_EQ(restored.nodeURL, given.nodeURL);
    EXPECT_TRUE(sharesRecord(restored.nodeURL, given.nodeURL));
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps the
    // dereferences below from reaching an absent URL.
    ASSERT_EQ(restored.subject.url.has_value(), given.subject.url.has_value());
    if (given.subject.url) {
        EXPECT_EQ(*restored.subject.url, *given.subject.url);
        // Compared apart from the URL itself, because one case differs from the node URL in
        // nothing but this mark.
        EXPECT_EQ(restored.subject.url->hasDirectoryPath(), given.subject.url->hasDirectoryPath());
        EXPECT_TRUE(sharesRecord(*restored.subject.url, *given.subject.url));
    }
    EXPECT_EQ(restored.subject.exactSize, given.subject.exactSize);
    const auto& a = restored.subject.identity;
    const auto& b = given.subject.identity;
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.inode, b.inode);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.modificationTimeNs, b.modificationTimeNs);
    EXPECT_EQ(a.statusChangeTimeNs, b.statusChangeTimeNs);
    EXPECT_EQ(a.scanRootIdentity, b.scanRootIdentity);
    // Compared as native text, since path equality goes by elements and would take "/a//b" for
    // "/a/b".
    EXPECT_EQ(a.scanRoot.native(), b.scanRoot.native());
    EXPECT_EQ(restored.audioContentSize, given.audioContentSize);
    EXPECT_EQ(restored.kind, given.kind);
}

TEST(WaitingDigestRequestTests, ARequestIsRestoredAsItWasGiven) {
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // The values sit at the edges a compact form could lose: absent against zero, negative
    // numbers, the largest 64-bit number, and an audio size of 0 that must not come back as
    // absent.
    const Case cases[] = {
        {"a walked file", SubjectURL::copyOfNodeURL, 10, 1'700'000'000'123'456'789, 1'700'000'001'000'000'000, std::nullopt,
         "/data/scan", fs::FileIdentity{0xFFFF'FFFF'FFFF'FFF1, 7}, HashKind::exact, true},
        {"no subject URL, nothing optional", SubjectURL::none, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "",
         std::nullopt, HashKind::exact, false},
        {"a subject URL of another path", SubjectURL::otherPath, -1, -5, huge, huge, "/data/scan", std::nullopt,
         HashKind::exactAudioContent, false},
        {"the same root as another folder", SubjectURL::copyOfNodeURL, 1, 2, 3, std::nullopt, "/data/scan",
         fs::FileIdentity{0xFFFF'FFFF'FFFF'FFF1, 8}, HashKind::exact, false},
        {"a subject URL of the same path marked as a folder", SubjectURL::otherFolderMark, 0, 0, 0, std::nullopt, "/",
         std::nullopt, HashKind::exact, false},
        {"an audio payload of size zero, a root that is not UTF-8", SubjectURL::copyOfNodeURL, huge, std::nullopt, 7, 0,
         "/data/\xff\xfe root", fs::FileIdentity{1, 2}, HashKind::exactAudioContent, true},
    };
    // Shared by all cases, so "/data/scan" is met with identity 7, with none and with 8, and each
    // request must still get its own root back.
    ScanRootTable roots;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Request given;
        // The byte 0xE9 followed by a space is not valid UTF-8, so the name survives only if it is
        // kept as bytes.
        given.nodeURL = FileUrl(std::filesystem::path("/data/scan/f\xe9 1.bin"));
        switch (c.subjectURL) {
            case SubjectURL::none: break;
            case SubjectURL::copyOfNodeURL: given.subject.url = given.nodeURL; break;
            case SubjectURL::otherFolderMark: given.subject.url = FileUrl(given.nodeURL.path(), true); break;
            case SubjectURL::otherPath: given.subject.url = FileUrl(std::filesystem::path("/elsewhere/x")); break;
        }
        given.subject.exactSize = c.size.value_or(3);
        // Above the largest signed 64-bit number, so the value must keep its full unsigned range.
        given.subject.identity.device = 0xFFFF'FFFF'FFFF'FFF0;
        given.subject.identity.inode = 42;
        given.subject.identity.size = c.size;
        given.subject.identity.modificationTimeNs = c.modificationTimeNs;
        given.subject.identity.statusChangeTimeNs = c.statusChangeTimeNs;
        given.subject.identity.scanRoot = c.scanRoot;
        given.subject.identity.scanRootIdentity = c.scanRootIdentity;
        given.audioContentSize = c.audioContentSize;
        given.kind = c.kind;
        // Copies of the handler share this counter, so a call through the restored request is seen
        // here.
        auto heard = std::make_shared<int>(0);
        given.onLaterFullDigest = [heard](const Result<ExactFileHash>&) { ++*heard; };

        Request copy = given;  // shares the URLs' texts and records with what the waiting request keeps
        // `given` is moved from at this point; later comparisons use `copy`.
        WaitingDigestRequest waiting(std::move(given), c.sampleIsWhole, roots);
        EXPECT_EQ(waiting.sampleIsWhole(), c.sampleIsWhole);
        // Restoring consumes the waiting request, and the caller passes the node URL and kind back
        // in.
        const Request restored = std::move(waiting).restored(copy.nodeURL, copy.kind);
        expectRestoredAsGiven(copy, restored);
        ASSERT_TRUE(restored.onLaterFullDigest);
        restored.onLaterFullDigest(ExactFileHash{{1}, 1, c.kind});
        EXPECT_EQ(*heard, 1) << "the restored handler is the given one";
    }
}

TEST(WaitingDigestRequestTests, EachDistinctScanRootIsKeptOnce) {
    ScanRootTable roots;
    // An empty path without an identity is no root and takes no entry.
    EXPECT_EQ(roots.intern(std::filesystem::path()), nullptr);
    const auto* first = roots.intern("/data/scan");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->path.native(), "/data/scan");
    EXPECT_EQ(roots.intern(std::filesystem::path("/data/scan")), first);
    const auto* other = roots.intern("/data/scan/");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first) << "roots are told apart by their bytes";
    EXPECT_EQ(other->path.native(), "/data/scan/");
    // The same path with an identity is a separate entry from the one without, and a change in
    // either number of the identity makes another.
    const auto* walked = roots.intern("/data/scan", fs::FileIdentity{5, 6});
    ASSERT_NE(walked, nullptr);
    EXPECT_NE(walked, first) << "and by the folder the walk opened there";
    EXPECT_EQ(walked->identity, (fs::FileIdentity{5, 6}));
    EXPECT_EQ(roots.intern("/data/scan", fs::FileIdentity{5, 6}), walked);
    EXPECT_NE(roots.intern("/data/scan", fs::FileIdentity{5, 7}), walked);
    // Grows the table well past its first entries; pointers handed out earlier must stay valid, as
    // `first` is read again afterwards.
    for (int i = 0; i < 100; ++i) roots.intern("/r" + std::to_string(i));
    EXPECT_EQ(first->path.native(), "/data/scan") << "a kept root stays where it is as the table grows";
    EXPECT_EQ(roots.intern("/data/scan"), first);
}

// Threads of one scan take turns between roots: each root is still kept once, whoever interned it.
TEST(WaitingDigestRequestTests, RootsInternedFromSeveralThreadsAreKeptOnce) {
    ScanRootTable roots;
    // Near-duplicates on purpose: "/b" and "/b/" are two roots, so four entries are expected.
    const std::vector<std::filesystem::path> given = {"/a", "/b", "/a/b", "/b/"};
    constexpr int kThreads = 4;
    // Sized before the threads start, and each thread appends only to its own inner list, so the
    // test itself needs no lock.
    std::vector<std::vector<const ScanRoot*>> seen(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // The offset starts each thread on a different root; over 200 turns each thread
                // asks for each of the four roots 50 times.
                for (int i = 0; i < 200; ++i) seen[t].push_back(roots.intern(given[static_cast<std::size_t>(i + t) % given.size()]));
            });
        }
        for (auto& thread : threads) thread.join();
    }
    // The first pointer seen for a path is kept, and each later one must equal it.
    std::map<std::string, const ScanRoot*> kept;
    for (const auto& interned : seen) {
        for (const auto* root : interned) {
            ASSERT_NE(root, nullptr);
            const auto place = kept.try_emplace(root->path.native(), root).first;
            EXPECT_EQ(place->second, root) << root->path.native() << " is kept twice";
        }
    }
    EXPECT_EQ(kept.size(), given.size());
}

}  // namespace
}  // namespace quorin
