/*
 * Checks ImageSize and its shared form ImageSizeBox: comparisons, equality and hashes, limits,
 * JSON and archives. JSON is compared as text and then imported again, while archives go through
 * roundTrip, either from a real box or from a HandWritten object that writes chosen keys under the
 * box's class name. The two formats treat gaps differently: JSON import needs both integers, while
 * an archive without a height still decodes.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <unordered_set>

#include "FileModel/Sources/ItemInfo/ImageSize.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/archive/Encoder.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;

TEST(ImageSizeTests, Comparisons) {
    struct Row {
        ImageSize first, second;
        // For 100x50 against 80x60, one side is smaller (50 < 60), not both (100 > 80), and the
        // area is not (5000 > 4800), giving true, false, false.
        bool anyLesser, allLesser, areaLesser;
    };
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    const Row rows[] = {
        {{100, 50}, {80, 60}, true, false, false},  // 5000 against 4800
        {{80, 60}, {100, 50}, true, false, true},
        {{10, 10}, {20, 20}, true, true, true},
        {{20, 20}, {20, 20}, false, false, false},
        {{20, 19}, {20, 20}, true, false, true},
        // Products past 64 bits still compare: (2^63-1)^2 against (2^63-1)*(2^63-2).
        {{big, big - 1}, {big, big}, true, false, true},
        {{big, big}, {big, big - 1}, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.first.width) + "x" + std::to_string(row.first.height));
        EXPECT_EQ(ImageSize::isAnyDimentionLesser(row.first, row.second), row.anyLesser);
        EXPECT_EQ(ImageSize::isAllDimentionsLesser(row.first, row.second), row.allLesser);
        EXPECT_EQ(ImageSize::isAreaLesser(row.first, row.second), row.areaLesser);
    }
}

TEST(ImageSizeTests, EqualityHashAndLimits) {
    EXPECT_EQ(ImageSize(3, 4), ImageSize(3, 4));
    EXPECT_NE(ImageSize(3, 4), ImageSize(4, 3));
    // Swapping the sides must change the hash, so a plain sum or product of width and height would
    // fail here.
    EXPECT_NE(ImageSize(3, 4).hash(), ImageSize(4, 3).hash());
    EXPECT_EQ(ImageSize(3, 4).cgSize(), QSizeF(3.0, 4.0));

    EXPECT_TRUE(ImageSize(0, 0).isWithinImageLimits());
    // The limit applies to each side alone, from 0 up to 2147483647 inclusive. One more on either
    // side, or a negative side, is refused.
    EXPECT_TRUE(ImageSize(2147483647, 1).isWithinImageLimits());
    EXPECT_FALSE(ImageSize(2147483648, 1).isWithinImageLimits());
    EXPECT_FALSE(ImageSize(1, 2147483648).isWithinImageLimits());
    EXPECT_FALSE(ImageSize(-1, 1).isWithinImageLimits());
}

TEST(ImageSizeTests, JSONFormRequiresBothIntegers) {
    auto exported = ImageSize(640, 480).exportJSONObject();
    ASSERT_TRUE(exported.ok());
    // A comparison of text, so the order of the keys counts as well: width comes before height.
    EXPECT_EQ(exported->dump(), R"({"width":640,"height":480})");
    auto back = importJSON<ImageSize>(*exported);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, ImageSize(640, 480));

    const char* bad[] = {R"({"width":640})", R"({"height":480})", R"({"width":"640","height":480})",
                         R"({"width":640,"height":4.5})", R"([640,480])"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        auto parsed = Value::parse(text);
        // The texts are all valid JSON, so the failures below come from the import and not from
        // parsing.
        ASSERT_TRUE(parsed.ok());
        auto size = importJSON<ImageSize>(*parsed);
        ASSERT_FALSE(size.ok());
        EXPECT_EQ(size.error().domain(), JSONError::kDomain);
        auto box = importJSON<ImageSizeBox>(*parsed);
        EXPECT_FALSE(box.ok());
    }
}

TEST(ImageSizeBoxTests, EqualityDefaultAndJSON) {
    EXPECT_EQ(ImageSizeBox(3, 4), ImageSizeBox(ImageSize(3, 4)));
    EXPECT_FALSE(ImageSizeBox(3, 4) == ImageSizeBox(4, 3));
    EXPECT_EQ(ImageSizeBox(3, 4).hash(), ImageSize(3, 4).hash());

    const auto& shared = ImageSizeBox::defaultBox();
    EXPECT_EQ(shared->boxed(), ImageSize(512, 512));
    // Compares addresses: repeated calls must hand out the same box, not equal copies.
    EXPECT_EQ(shared.get(), ImageSizeBox::defaultBox().get());

    auto exported = ImageSizeBox(7, 9).exportJSONObject();
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported->dump(), R"({"width":7,"height":9})");
    auto back = importJSON<ImageSizeBox>(*exported);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->boxed(), ImageSize(7, 9));
}

TEST(ImageSizeBoxTests, ArchiveRoundTripAndMissingKeys) {
    // Ties the archive name to the class before anything is decoded. The hand-written objects
    // below use the same name.
    archive::ClassRegistry::shared().add<ImageSizeBox>(ImageSizeBox::kArchiveClassName);
    auto decoded = roundTrip<ImageSizeBox>(std::make_shared<ImageSizeBox>(1024, 768));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->boxed(), ImageSize(1024, 768));

    auto onlyWidth = std::make_shared<HandWritten>(ImageSizeBox::kArchiveClassName,
                                                   [](archive::Encoder& encoder) { encoder.encodeInt64("width", 5); });
    auto partial = roundTrip<ImageSizeBox>(onlyWidth);
    ASSERT_TRUE(partial.ok());
    // The missing height reads as 0 and is no error.
    EXPECT_EQ((*partial)->boxed(), ImageSize(5, 0));

    auto wrongType = std::make_shared<HandWritten>(
        ImageSizeBox::kArchiveClassName, [](archive::Encoder& encoder) { encoder.encodeString("width", "5"); });
    // A key that is present with the wrong type fails, unlike a missing one.
    EXPECT_FALSE(roundTrip<ImageSizeBox>(wrongType).ok());
}
