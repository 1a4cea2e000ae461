/*
 * Checks the keys by which files are compared: when two are equal, which of them count in a
 * folder's digest, which may be modelled into duplicates under a size threshold, and how they are
 * built from audio texts, image hashes and symbolic links. Many tests run a table of cases through
 * one loop and name the failing row. The tests share no state; those that read links make them in
 * a temporary directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "AccumulationTestSupport.h"
#include "EquivalenceAccumulation/Sources/Accumulation/AudioMetadataEquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceKindMatchCriterion.h"
#include "EquivalenceAccumulation/Sources/Accumulation/PerceptualImageEquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/SymlinkTargetPathEquivalenceInfo.h"
#include "HashingTestSupport.h"
#include "platform/fileio/tests/TempDir.h"

namespace quorin {
namespace {

using accumulation_testing::digestOf;

// Without a value the threshold is automatic; with one it is a fixed number of bytes.
std::shared_ptr<ScanRules> rulesWithThreshold(std::optional<std::int64_t> fixedSize) {
    auto rules = ExtendedScanRules::make();
    rules->setSizeThresholdOption(fixedSize ? std::make_shared<SizeThresholdOptionBox>(SizeThresholdOption::makeSize(*fixedSize))
                                            : SizeThresholdOptionBox::automaticBox());
    return rules;
}

// Content and size both take part: digests 1 with sizes 10 and 11 differ, and so do digests 1 and
// 2 of size 10. Equal keys must also give equal child hashes, or folders with the same content
// would not match.
TEST(EquivalenceInfoTests, DigestKeysNeedEqualBytesAndEqualSizes) {
    EXPECT_EQ(*ExactHashEquivalenceInfo::make(digestOf(1, 10)), *ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    EXPECT_FALSE(*ExactHashEquivalenceInfo::make(digestOf(1, 10)) == *ExactHashEquivalenceInfo::make(digestOf(1, 11)));
    EXPECT_FALSE(*ExactHashEquivalenceInfo::make(digestOf(1, 10)) == *ExactHashEquivalenceInfo::make(digestOf(2, 10)));
    EXPECT_EQ(ExactHashEquivalenceInfo::make(digestOf(1, 10))->childHash(), ExactHashEquivalenceInfo::make(digestOf(1, 10))->childHash());
}

// The scan and the monitor file digests through one function: a whole-file digest and an audio
// payload digest of the same bytes must land under different kinds, never under one key.
TEST(EquivalenceInfoTests, DigestsAreFiledUnderTheKindOfWhatWasHashed) {
    const auto whole = fileHashEquivalenceInfo(HashKind::exact, digestOf(7, 10));
    const auto audio = fileHashEquivalenceInfo(HashKind::exactAudioContent, digestOf(7, 10, HashKind::exactAudioContent));
    EXPECT_EQ(whole->kind(), EquivalenceKind::exactHash);
    EXPECT_EQ(audio->kind(), EquivalenceKind::exactAudioHash);
    // The kind is only what the key reports. The casts check that the object has the matching type
    // too, and give access to the stored digest.
    const auto* wholeInfo = dynamic_cast<const ExactHashEquivalenceInfo*>(whole.get());
    const auto* audioInfo = dynamic_cast<const ExactAudioHashEquivalenceInfo*>(audio.get());
    ASSERT_NE(wholeInfo, nullptr);
    ASSERT_NE(audioInfo, nullptr);
    EXPECT_EQ(wholeInfo->fileHash(), digestOf(7, 10));
    EXPECT_EQ(audioInfo->fileHash(), digestOf(7, 10, HashKind::exactAudioContent));
}

// What a child hands its folder's digest: every key of its content (digests, link targets,
// applications), never a key that equal content need not share (sizes, similarity keys).
TEST(EquivalenceInfoTests, OnlyContentKeysCountInTheirFoldersDigest) {
    struct Case {
        const char* what;
        EquivalenceInfoPtr info;
        bool countsInFolder;
    };
    const Case cases[] = {
        {"digest", ExactHashEquivalenceInfo::make(digestOf(1, 10)), true},
        {"audio digest", ExactAudioHashEquivalenceInfo::make(digestOf(1, 10)), true},
        {"link target", SymlinkTargetPathEquivalenceInfo::make("/a/b"), true},
        {"application", ExactApplicationEquivalenceInfo::make("id", "1.0", 5), true},
        {"size", SizeEquivalenceInfo::make(10), false},
        {"audio size", AudioSizeEquivalenceInfo::make(10), false},
        {"similar application", SimilarApplicationEquivalenceInfo::make("id"), false},
        {"folder", DirectoryEquivalenceInfo::make(), false},
        {"image", PerceptualImageEquivalenceInfo::make({1, 2}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A key that does not count in the folder answers with null.
        const DirectoryMatchChild* child = c.info->asDirectoryMatchChild();
        EXPECT_EQ(child != nullptr, c.countsInFolder);
        if (child) {
            // The child is the key itself seen through another type, not a separate object, so it
            // lives as long as the key does.
            EXPECT_EQ(static_cast<const EquivalenceInfo*>(child), c.info.get());
        }
    }
}

// The two spellings differ in bytes, C3 A9 against 65 CC 81, but mean the same text, so a
// comparison byte by byte would miss the match.
TEST(EquivalenceInfoTests, ApplicationKeysCompareTextsUnderCanonicalEquivalence) {
    const std::string composed = "caf\xC3\xA9";     // "café" with a precomposed e-acute
    const std::string decomposed = "cafe\xCC\x81";  // "cafe" + combining acute
    EXPECT_EQ(*ExactApplicationEquivalenceInfo::make(composed, "1.0", 5), *ExactApplicationEquivalenceInfo::make(decomposed, "1.0", 5));
    // The child hash has to follow the same equivalence, otherwise equal applications would make
    // their folders differ.
    EXPECT_EQ(ExactApplicationEquivalenceInfo::make(composed, "1.0", 5)->childHash(),
              ExactApplicationEquivalenceInfo::make(decomposed, "1.0", 5)->childHash());
    // The size is part of the exact key: 5 and 6 differ even with the same texts. The similar key
    // below is made of the identifier alone.
    EXPECT_FALSE(*ExactApplicationEquivalenceInfo::make(composed, "1.0", 5) == *ExactApplicationEquivalenceInfo::make(composed, "1.0", 6));
    EXPECT_EQ(*SimilarApplicationEquivalenceInfo::make(composed), *SimilarApplicationEquivalenceInfo::make(decomposed));
}

TEST(EquivalenceInfoTests, ModellingIntoDuplicatesByKindAndSize) {
    struct Case {
        const char* what;
        EquivalenceInfoPtr info;
        // Empty stands for the automatic threshold.
        std::optional<std::int64_t> fixedThreshold;
        bool allowed;
    };
    // Digest keys need a size above zero and no smaller than a fixed threshold: 1024 passes at
    // 1024, 10 does not. Cut to 8 bits, 4096 would become 0 and let 300 through. Size keys and
    // link targets are refused whatever their value, while applications are allowed even with size
    // 0 under a threshold of 1024.
    const Case cases[] = {
        {"empty file", ExactHashEquivalenceInfo::make(digestOf(1, 0)), std::nullopt, false},
        {"negative size", ExactAudioHashEquivalenceInfo::make(digestOf(1, -5, HashKind::exactAudioContent)), std::nullopt, false},
        {"10 bytes, automatic threshold", ExactHashEquivalenceInfo::make(digestOf(1, 10)), std::nullopt, true},
        {"10 bytes below 1 KB", ExactHashEquivalenceInfo::make(digestOf(1, 10)), 1024, false},
        {"audio 10 bytes below 1 KB", ExactAudioHashEquivalenceInfo::make(digestOf(1, 10, HashKind::exactAudioContent)), 1024, false},
        {"exactly at the threshold", ExactHashEquivalenceInfo::make(digestOf(1, 1024)), 1024, true},
        // A threshold beyond 8 bits must not wrap: 300 bytes stay below 4096.
        {"300 bytes below 4096", ExactHashEquivalenceInfo::make(digestOf(1, 300)), 4096, false},
        {"5 GB above 1 KB", ExactHashEquivalenceInfo::make(digestOf(1, 5'000'000'000)), 1024, true},
        {"size key", SizeEquivalenceInfo::make(5000), std::nullopt, false},
        {"audio size key", AudioSizeEquivalenceInfo::make(5000), std::nullopt, false},
        {"link target", SymlinkTargetPathEquivalenceInfo::make("/x"), std::nullopt, false},
        {"application, even of size 0", ExactApplicationEquivalenceInfo::make("a.b", "1", 0), 1024, true},
        {"similar application", SimilarApplicationEquivalenceInfo::make("a.b"), std::nullopt, true},
        {"folder", DirectoryEquivalenceInfo::make(), std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.info->isModelingIntoDuplicateAllowed(*rulesWithThreshold(c.fixedThreshold)), c.allowed) << c.what;
    }
}

TEST(EquivalenceInfoTests, AudioMetadataIsTrimmedLowerCasedAndSplitIntoCharacters) {
    // The album holds nothing but spaces. As the other texts are not empty the key is still made,
    // and the album becomes an empty text rather than an absent one.
    auto info = AudioMetadataEquivalenceInfo::make(std::string("  ABBA\t"), std::string("   "), std::string("Caf\xC3\xA9\r"), 3.5);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->artist(), (AudioMetadataEquivalenceInfo::Text{"a", "b", "b", "a"}));
    EXPECT_EQ(info->album(), AudioMetadataEquivalenceInfo::Text{});
    // A carriage return is not trimmed.
    EXPECT_EQ(info->title(), (AudioMetadataEquivalenceInfo::Text{"c", "a", "f", "\xC3\xA9", "\r"}));
    EXPECT_DOUBLE_EQ(info->duration(), 3.5);
    EXPECT_TRUE(info->hasMetadata());

    // A letter with a combining accent is one character, composed like its precomposed spelling.
    EXPECT_EQ(AudioMetadataEquivalenceInfo::normalizedText("E\xCC\x81t\xC3\xA9"),
              (AudioMetadataEquivalenceInfo::Text{"\xC3\xA9", "t", "\xC3\xA9"}));
    // NUL and line feed are trimmed too; upper-case beyond ASCII is lowered without a locale.
    EXPECT_EQ(AudioMetadataEquivalenceInfo::normalizedText(std::string("\n\0\xC3\x84Z", 5)),
              (AudioMetadataEquivalenceInfo::Text{"\xC3\xA4", "z"}));
}

TEST(EquivalenceInfoTests, AudioMetadataTextsSplitOnManyThreadsAtOnceSplitAsOnOne) {
    // Every thread splits its own text at the same time: each must get a character iterator of its own.
    const std::vector<std::string> texts = {"Caf\xC3\xA9 del Mar", "E\xCC\x81t\xC3\xA9", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok",
                                            "ABBA", "\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0", "x\xCC\xA3\xCC\x87y"};
    // Split on one thread before the others start, to serve as the reference.
    std::vector<AudioMetadataEquivalenceInfo::Text> expected;
    for (const auto& text : texts) expected.push_back(AudioMetadataEquivalenceInfo::normalizedText(text));
    constexpr std::size_t kThreads = 8;
    constexpr int kRounds = 200;
    // Each thread counts in a slot of its own, so no lock is needed; the slots are read after the
    // threads have ended.
    std::vector<std::size_t> mismatches(kThreads, 0);
    {
        // A jthread joins when it is destroyed, so the end of this block waits for the whole set
        // before the counts are compared.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < kRounds; ++round) {
                    // Threads start at different texts and move on by one each round: thread 3
                    // begins with text 3, and thread 7 with 7 % 6 = 1.
                    const auto index = (t + static_cast<std::size_t>(round)) % texts.size();
                    if (AudioMetadataEquivalenceInfo::normalizedText(texts[index]) != expected[index]) ++mismatches[t];
                }
            });
        }
    }
    EXPECT_EQ(mismatches, std::vector<std::size_t>(kThreads, 0));
    // One reader-perceived character: a thumb with its skin tone.
    EXPECT_EQ(expected[2].size(), 4U);
}

// Blank and empty texts count as missing, so a duration alone makes no key, while a single title
// is enough.
TEST(EquivalenceInfoTests, AudioMetadataNeedsOneNonEmptyText) {
    EXPECT_FALSE(AudioMetadataEquivalenceInfo::make(std::nullopt, std::nullopt, std::nullopt, 1));
    EXPECT_FALSE(AudioMetadataEquivalenceInfo::make(std::string(" \t"), std::string(""), std::nullopt, 1));
    EXPECT_TRUE(AudioMetadataEquivalenceInfo::make(std::nullopt, std::nullopt, std::string("x"), 1));

    AudioInfo audio(12.0, std::string("Artist"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto fromAudio = AudioMetadataEquivalenceInfo::make(audio);
    ASSERT_TRUE(fromAudio);
    EXPECT_DOUBLE_EQ(fromAudio->duration(), 12.0);
    // A text the audio information lacks stays absent instead of turning into an empty one.
    EXPECT_FALSE(fromAudio->title().has_value());
}

// A key always has four words, filled by going round the given hashes: one hash is repeated four
// times, and 1, 2, 3 gives 1, 2, 3, 1. A fifth hash is ignored, and no hash at all makes no key.
TEST(EquivalenceInfoTests, ImageWordsRepeatTheHashesAndGiveTheDistances) {
    auto one = PerceptualImageEquivalenceInfo::make({0xF0});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->perceptualHashesWords(), (PerceptualImageEquivalenceInfo::Words{0xF0, 0xF0, 0xF0, 0xF0}));
    EXPECT_EQ(PerceptualImageEquivalenceInfo::make({1, 2, 3})->perceptualHashesWords(),
              (PerceptualImageEquivalenceInfo::Words{1, 2, 3, 1}));
    EXPECT_EQ(PerceptualImageEquivalenceInfo::make({1, 2, 3, 4, 5})->perceptualHashesWords(),
              (PerceptualImageEquivalenceInfo::Words{1, 2, 3, 4}));
    EXPECT_FALSE(PerceptualImageEquivalenceInfo::make({}));

    auto other = PerceptualImageEquivalenceInfo::make({0x0F});
    // F0 and 0F differ in eight bits in each of the four words. The distance is 8, not the 32 that
    // a sum over the words would give.
    EXPECT_EQ(PerceptualImageEquivalenceInfo::distance(*one, *other), 8);
    EXPECT_EQ(PerceptualImageEquivalenceInfo::flexibleDistance(*one, *other), 8);
    EXPECT_FALSE(PerceptualImageEquivalenceInfo::isRotated(*one, *other));

    auto image = PerceptualImageEquivalenceInfo::make({0xFFFF'0000, 0x0000'FFFF'0000'0000, 0xFF, 0xFF00});
    // Holds the same four words moved one place forward, with the first one at the end. Compared
    // place by place they differ, but the flexible distance also tries the shifted orders and
    // finds 0.
    auto turned = PerceptualImageEquivalenceInfo::make({0x0000'FFFF'0000'0000, 0xFF, 0xFF00, 0xFFFF'0000});
    EXPECT_GT(PerceptualImageEquivalenceInfo::distance(*image, *turned), 0);
    EXPECT_EQ(PerceptualImageEquivalenceInfo::flexibleDistance(*image, *turned), 0);
    EXPECT_TRUE(PerceptualImageEquivalenceInfo::isRotated(*image, *turned));
    // An image that already fits without turning does not count as rotated.
    EXPECT_FALSE(PerceptualImageEquivalenceInfo::isRotated(*image, *image));
}

TEST(EquivalenceInfoTests, LinkTargetsAreReadWholeAndKeptAsBytes) {
    testing::TempDir dir;
    struct Case {
        const char* name;
        std::string target;
    };
    // Reading a link must not depend on its target, which may be absent. The targets of 3000 and
    // exactly 1024 bytes would show a reader that cuts off at a fixed buffer, and the lone byte E9
    // one that insists on valid UTF-8.
    const Case cases[] = {
        {"relative", "../elsewhere/file"},
        {"absent target", "/does/not/exist"},
        {"long", "/" + std::string(3000, 'a')},
        {"exactly 1024 bytes", std::string(1024, 'b')},
        {"not UTF-8", std::string("caf\xE9")},
    };
    for (const auto& c : cases) {
        const auto link = dir.path() / c.name;
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0) << c.name;
        hashing_testing::RecordingAdmission admission(true);
        auto info = SymlinkTargetPathEquivalenceInfo::makeFromLink(link, admission);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->path(), c.target) << c.name;
        // Access is asked for exactly once per link, under this purpose.
        EXPECT_EQ(admission.purposes(), std::vector<std::string>{"init(linkUrl:)"}) << c.name;
    }
    // Targets are compared as whole texts: a shared ending is not enough.
    EXPECT_FALSE(*SymlinkTargetPathEquivalenceInfo::make("a/b") == *SymlinkTargetPathEquivalenceInfo::make("/x/a/b"));
}

TEST(EquivalenceInfoTests, LinkTargetFailsWithoutAccessOrWithoutALink) {
    testing::TempDir dir;
    const auto link = dir.path() / "link";
    ASSERT_EQ(::symlink("target", link.c_str()), 0);
    // The link exists and can be read, so the refused access is the one reason for this failure.
    hashing_testing::RecordingAdmission refusing(false);
    EXPECT_FALSE(SymlinkTargetPathEquivalenceInfo::makeFromLink(link, refusing));
    hashing_testing::RecordingAdmission admitting(true);
    EXPECT_FALSE(SymlinkTargetPathEquivalenceInfo::makeFromLink(dir.path() / "missing", admitting));
    // The directory exists and access is granted, but it is not a link, so there is no target to
    // read.
    EXPECT_FALSE(SymlinkTargetPathEquivalenceInfo::makeFromLink(dir.path(), admitting));
}

// A criterion taken from a node must equal the one from the key of the same digest, so that nodes
// and keys can be matched with each other.
TEST(EquivalenceInfoTests, MatchCriteriaOfNodesEqualTheirInfosKeys) {
    accumulation_testing::Nodes nodes;
    auto node = nodes.file("a", {.size = 10});
    // A node has no digest criterion until its digest is set.
    EXPECT_FALSE(matchCriterion(EquivalenceKind::exactHash, *node));
    node->setExactFileHash(digestOf(3, 10));
    auto criterion = matchCriterion(EquivalenceKind::exactHash, *node);
    ASSERT_TRUE(criterion);
    EXPECT_EQ(*criterion, MatchCriterion(ExactHashEquivalenceInfo::make(digestOf(3, 10))->criterion()));
    EXPECT_FALSE(*criterion == MatchCriterion(digestOf(3, 11)));
    // The same value under another type is another criterion.
    EXPECT_FALSE(MatchCriterion(std::int64_t{10}) == MatchCriterion(std::string("10")));
    // No audio payload size: no audio criterion.
    EXPECT_FALSE(matchCriterion(EquivalenceKind::exactAudioHash, *node));
    // These kinds yield no criterion from a node, not even exactSize, although the node was made
    // with a size.
    for (auto kind : {EquivalenceKind::exactSize, EquivalenceKind::similarImage, EquivalenceKind::directory}) {
        EXPECT_FALSE(matchCriterion(kind, *node)) << EquivalenceKind(kind).rawValue();
    }
}

}  // namespace
}  // namespace quorin
