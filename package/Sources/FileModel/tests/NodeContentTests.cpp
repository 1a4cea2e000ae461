/*
 * Checks that a NodeContent hands back the optional audio, bundle and image infos and the optional
 * digest it was given, both directly and after roundTrip has archived and decoded it. HandWritten
 * stands in for the encoder where a test needs an archive with chosen entries, such as none at all
 * or a wrongly typed one. The last test leaves archiving aside and has one thread replace the
 * digest while another reads it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "FileModel/Sources/Node/NodeContent.h"
#include "FileModel/tests/FileModelTestSupport.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;

TEST(NodeContentTests, EmptyContentArchivesFourNils) {
    auto decoded = roundTrip<NodeContent>(std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt));
    ASSERT_TRUE(decoded.ok()) << decoded.error().description();
    EXPECT_FALSE((*decoded)->audioInfo());
    EXPECT_FALSE((*decoded)->bundleInfo());
    EXPECT_FALSE((*decoded)->imageInfo());
    EXPECT_FALSE((*decoded)->exactFileHashData());

    // Archives the class name with no keys at all, so a missing entry has to decode as an absent
    // fact rather than as an error.
    auto bare = roundTrip<NodeContent>(std::make_shared<HandWritten>(NodeContent::kArchiveClassName, [](auto&) {}));
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE((*bare)->bundleInfo());
}

TEST(NodeContentTests, InfosAndDigestRoundTrip) {
    auto audio = std::make_shared<const AudioInfo>(12.5, "Artist", std::nullopt, "Song", 320000, 4096);
    auto bundle = BundleInfo::make({"com.x", "X", Version({1}), "1", nullptr});
    ImageInfo::Facts facts;
    facts.size = ImageSize(10, 20);
    auto image = *ImageInfo::make(facts);
    auto decoded = roundTrip<NodeContent>(std::make_shared<NodeContent>(audio, bundle, image, archive::Bytes{9, 8, 7}));
    ASSERT_TRUE(decoded.ok()) << decoded.error().description();
    // ASSERT stops the test here if an info is missing, since the checks that follow dereference
    // it.
    ASSERT_TRUE((*decoded)->audioInfo());
    ASSERT_TRUE((*decoded)->bundleInfo());
    EXPECT_EQ((*decoded)->bundleInfo()->bundleIdentifier(), std::optional<std::string>("com.x"));
    ASSERT_TRUE((*decoded)->imageInfo());
    EXPECT_EQ((*decoded)->imageInfo()->size(), ImageSize(10, 20));
    EXPECT_EQ((*decoded)->exactFileHashData(), std::optional<archive::Bytes>(archive::Bytes{9, 8, 7}));

    // An object of another class under an info key is refused.
    auto wrong = std::make_shared<HandWritten>(NodeContent::kArchiveClassName, [bundle](archive::Encoder& encoder) {
        // The same bundle decodes under its own key above, so the refusal comes from its class not
        // fitting this key.
        encoder.encodeObject("imageInfo", bundle);
    });
    EXPECT_FALSE(roundTrip<NodeContent>(wrong).ok());
}

TEST(NodeContentTests, EachFactIsAnsweredAsGivenWhateverTheOthers) {
    const auto audio = std::make_shared<const AudioInfo>(12.5, "Artist", std::nullopt, "Song", 320000, 4096);
    const auto bundle = BundleInfo::make({"com.x", "X", Version({1}), "1", nullptr});
    ImageInfo::Facts imageFacts;
    imageFacts.size = ImageSize(10, 20);
    const auto image = *ImageInfo::make(imageFacts);
    // The bits of present choose the infos: 1 for audio, 2 for bundle, 4 for image. Thus 5 gives
    // audio and image without a bundle, and 0 to 7 covers every combination.
    for (int present = 0; present < 8; ++present) {
        SCOPED_TRACE(present);
        const std::shared_ptr<const AudioInfo> givenAudio = present & 1 ? audio : nullptr;
        const BundleInfoPtr givenBundle = present & 2 ? bundle : nullptr;
        const ImageInfoPtr givenImage = present & 4 ? image : nullptr;
        // The digest is absent for 0, 3 and 6, so each info is tried both with and without one.
        const auto digest = present % 3 ? std::optional<archive::Bytes>(archive::Bytes{1, 2}) : std::nullopt;
        const NodeContent content(givenAudio, givenBundle, givenImage, digest);
        EXPECT_EQ(content.audioInfo(), givenAudio);
        EXPECT_EQ(content.bundleInfo(), givenBundle);
        EXPECT_EQ(content.imageInfo(), givenImage);
        EXPECT_EQ(content.exactFileHashData(), digest);
        const auto decoded = roundTrip<NodeContent>(std::make_shared<NodeContent>(givenAudio, givenBundle, givenImage, digest));
        ASSERT_TRUE(decoded.ok()) << decoded.error().description();
        // Decoding builds new info objects, so only their presence is compared here, while the
        // digest is compared by its bytes.
        EXPECT_EQ(bool((*decoded)->audioInfo()), bool(givenAudio));
        EXPECT_EQ(bool((*decoded)->bundleInfo()), bool(givenBundle));
        EXPECT_EQ(bool((*decoded)->imageInfo()), bool(givenImage));
        EXPECT_EQ((*decoded)->exactFileHashData(), digest);
    }
}

TEST(NodeContentTests, DigestIsStoredWhileOthersRead) {
    auto content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    std::thread writer([&] {
        // Each digest is 20 copies of i, and the bound of 200 fits in std::uint8_t, so the counter
        // cannot wrap and loop forever.
        for (std::uint8_t i = 0; i < 200; ++i) content->setExactFileHashData(archive::Bytes(20, i));
    });
    for (int i = 0; i < 200; ++i) {
        // One read serves both the presence check and the size check. It may come before the first
        // write, so an empty result is accepted, but a digest of another length is not.
        auto digest = content->exactFileHashData();
        if (digest) {
            EXPECT_EQ(digest->size(), 20u);
        }
    }
    // Joining first guarantees that the final write, with i at 199, has happened before the value
    // is compared.
    writer.join();
    EXPECT_EQ(content->exactFileHashData(), std::optional<archive::Bytes>(archive::Bytes(20, 199)));
}
