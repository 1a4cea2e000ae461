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
    ASSERT_TRUE((*decoded)->audioInfo());
    ASSERT_TRUE((*decoded)->bundleInfo());
    EXPECT_EQ((*decoded)->bundleInfo()->bundleIdentifier(), std::optional<std::string>("com.x"));
    ASSERT_TRUE((*decoded)->imageInfo());
    EXPECT_EQ((*decoded)->imageInfo()->size(), ImageSize(10, 20));
    EXPECT_EQ((*decoded)->exactFileHashData(), std::optional<archive::Bytes>(archive::Bytes{9, 8, 7}));

    // An object of another class under an info key is refused.
    auto wrong = std::make_shared<HandWritten>(NodeContent::kArchiveClassName, [bundle](archive::Encoder& encoder) {
        encoder.encodeObject("imageInfo", bundle);
    });
    EXPECT_FALSE(roundTrip<NodeContent>(wrong).ok());
}

TEST(NodeContentTests, DigestIsStoredWhileOthersRead) {
    auto content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    std::thread writer([&] {
        for (std::uint8_t i = 0; i < 200; ++i) content->setExactFileHashData(archive::Bytes(20, i));
    });
    for (int i = 0; i < 200; ++i) {
        auto digest = content->exactFileHashData();
        if (digest) {
            EXPECT_EQ(digest->size(), 20u);
        }
    }
    writer.join();
    EXPECT_EQ(content->exactFileHashData(), std::optional<archive::Bytes>(archive::Bytes(20, 199)));
}
