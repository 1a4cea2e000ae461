/*
 * Renders the widget into a transparent image before and after it gets a colour.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "base/ui/ColorExtensions.h"
#include "base/ui/TZTexturedView.h"

namespace quorin {
namespace {

TEST(TZTexturedViewTests, PaintsItsColourOnlyOnceItHasOne) {
    TZTexturedView view;
    view.resize(20, 10);
    QImage before(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the alpha check needs this fill.
    before.fill(Qt::transparent);
    view.render(&before, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(before.pixelColor(5, 5).alpha(), 0) << "no colour draws nothing";

    view.setTzBackgroundColor(colorWithRGBHex(0x336699));
    QImage after(view.size(), QImage::Format_ARGB32_Premultiplied);
    after.fill(Qt::transparent);
    view.render(&after, {}, {}, QWidget::RenderFlags());
    // The last pixel of a 20 x 10 image, so the colour must reach the far corner.
    EXPECT_EQ(after.pixelColor(19, 9), QColor(0x33, 0x66, 0x99));
}

}  // namespace
}  // namespace quorin
