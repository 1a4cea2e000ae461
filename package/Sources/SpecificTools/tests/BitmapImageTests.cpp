#include "SpecificTools/Sources/Previews/BitmapImage.h"

#include <gtest/gtest.h>

#include <QColorSpace>

namespace quorin {
namespace {

TEST(BitmapImageTests, CopiesEveryPixelIntoAnSrgbArgbImage) {
    image::Bitmap bitmap(4, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) bitmap.row(y)[x] = qRgba(x * 60, y * 100, 7, 128 + x);
    }
    const QImage image = imageOf(bitmap);
    ASSERT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(image.pixel(x, y), bitmap.pixel(x, y)) << x << "," << y;
    }
}

TEST(BitmapImageTests, ANullBitmapIsANullImage) { EXPECT_TRUE(imageOf(image::Bitmap()).isNull()); }

}  // namespace
}  // namespace quorin
