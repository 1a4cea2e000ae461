// The stack of scan-location icons: sizes, offsets and opacities for one to five locations, the
// title and where it goes when hidden, the icons following their locations, the elided title.

#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNScanLocationsStackView.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/tests/ScanLocationsTestSupport.h"

namespace quorin {
namespace {

using scanlocationtest::ScanLocationsFixture;

// The fixture is a base class, so it is built before the stack and destroyed after it; the stack's
// locations can rely on it for the stack's whole life.
class QNScanLocationsStackViewTests : public ::testing::Test, protected ScanLocationsFixture {
protected:
    // Shown and laid out at its own size, as a layout would.
    void layOut() {
        // Qt holds back the resize event of a hidden widget until it is shown. Shown first, the
        // stack gets the event inside resize(), and its children's geometry can be read straight
        // afterwards.
        stack.show();
        stack.resize(stack.sizeHint());
    }
    QNScanLocationsStackView stack;
};

TEST_F(QNScanLocationsStackViewTests, StacksUpToThreeIconsBackFirstWithTheirSizesOffsetsAndOpacities) {
    // The vectors run from the rearmost icon to the front one, and their length is the expected
    // number of icons, at most three.
    struct Case {
        int locations;
        std::vector<int> heights, tops;
        std::vector<double> opacities;
        const char* title;
    };
    // Counted from the front, icons are 1, 0.85 and 0.7 of the full 110 pixels, so two icons give
    // 77 and 110. Each one nearer the front starts 4 pixels lower. Opacity rises in equal steps to
    // 1: with two icons 1/2 and 1, with three 1/3, 2/3 and 1.
    const Case cases[] = {
        {1, {110}, {0}, {1.0}, "Folder 0"},
        {2, {77, 110}, {0, 4}, {0.5, 1.0}, "2 folders"},
        // 110 × 0.85 = 93.5, drawn on whole pixels.
        {3, {77, 94, 110}, {0, 4, 8}, {1.0 / 3, 2.0 / 3, 1.0}, "3 folders"},
        {5, {77, 94, 110}, {0, 4, 8}, {1.0 / 3, 2.0 / 3, 1.0}, "5 folders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locations);
        stack.setScanLocations(locations(c.locations));
        layOut();
        const auto icons = stack.iconViews();
        ASSERT_EQ(icons.size(), c.heights.size());
        // Centring is compared in doubled coordinates to avoid halves. A 77 pixel icon in a 110
        // pixel stack leaves 33 pixels to share, so its x is 16 or 17 and the doubled sum is 109
        // or 111, one off at most.
        for (std::size_t i = 0; i < icons.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(icons[i]->geometry().height(), c.heights[i]);
            EXPECT_EQ(icons[i]->geometry().top(), c.tops[i]);
            EXPECT_NEAR(QNScanLocationsStackView::opacityOfIconView(icons[i]), c.opacities[i], 1e-6);
            // Centred, to the whole pixel.
            EXPECT_NEAR(icons[i]->x() * 2 + icons[i]->width(), stack.width(), 1);
        }
        // Later icons are in front.
        for (std::size_t i = 1; i < icons.size(); ++i) {
            // Qt paints sibling widgets in the order of their parent's child list, so a higher
            // index lies in front.
            EXPECT_GT(stack.children().indexOf(icons[i]), stack.children().indexOf(icons[i - 1]));
        }
        EXPECT_EQ(icons.back()->width(), 110);
        EXPECT_EQ(stack.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(stack.accessibleName(), stack.title());
        // QRect::bottom() is the last row inside the rectangle, so the title starts one row
        // further down, directly under the front icon.
        EXPECT_EQ(stack.titleLabel()->geometry().top(), icons.back()->geometry().bottom() + 1);
        EXPECT_EQ(stack.titleLabel()->geometry().bottom(), stack.rect().bottom());
        EXPECT_EQ(stack.width(), 110);
    }
}

TEST_F(QNScanLocationsStackViewTests, HidingTheTextAttachesTheFrontIconToTheBottomAndShowingItPutsTheTitleBack) {
    stack.setScanLocations(locations(2));
    stack.setTextHidden(true);
    layOut();
    EXPECT_FALSE(stack.titleLabel()->isVisibleTo(&stack));
    // The 4 pixel offset of the second icon plus its own height; the hidden title takes up no
    // room.
    EXPECT_EQ(stack.height(), 4 + 110);
    EXPECT_EQ(stack.iconViews().back()->geometry().bottom(), stack.rect().bottom());

    stack.setTextHidden(false);
    // The title's return changes the size hint, so the stack has to be sized again before its
    // geometry is read.
    layOut();
    const int titleHeight = QFontMetrics(stack.titleLabel()->font()).height();
    EXPECT_TRUE(stack.titleLabel()->isVisibleTo(&stack));
    EXPECT_EQ(stack.height(), 4 + 110 + titleHeight);
    EXPECT_EQ(stack.titleLabel()->geometry().top(), 4 + 110);
}

// The same factors apply to any size: 60 × 0.7 = 42 and 60 × 0.85 = 51. The stack's width follows
// the front icon.
TEST_F(QNScanLocationsStackViewTests, TheIconSizeScalesEveryIcon) {
    stack.setScanLocations(locations(3));
    stack.setIconSize(60);
    layOut();
    const auto icons = stack.iconViews();
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(icons[0]->height(), 42);
    EXPECT_EQ(icons[1]->height(), 51);
    EXPECT_EQ(icons[2]->height(), 60);
    EXPECT_EQ(stack.width(), 60);
}

TEST_F(QNScanLocationsStackViewTests, NoLocationsLeavesNoIconsAndCountsZero) {
    stack.setScanLocations(locations(2));
    // Two locations were set first, so this also shows that the old icons go away and not just
    // that a new stack starts empty.
    stack.setScanLocations({});
    layOut();
    EXPECT_TRUE(stack.iconViews().empty());
    EXPECT_EQ(stack.title(), QStringLiteral("0 folders"));
    EXPECT_EQ(stack.titleLabel()->geometry().bottom(), stack.rect().bottom());
}

TEST_F(QNScanLocationsStackViewTests, IconsFollowTheirLocationsImagesAndStopFollowingReplacedOnes) {
    // Kept by the test as well, so that the observers of these locations can still be counted
    // after the stack has dropped them.
    auto first = locations(2);
    stack.setScanLocations(first);
    ASSERT_EQ(stack.iconViews().size(), 2u);
    // Until the read answers, the provider's missing image shows.
    EXPECT_EQ(QNScanLocationsStackView::imageOfIconView(stack.iconViews()[0]).pixelColor(0, 0), QColor(Qt::gray));
    deliverIcons(Qt::blue);
    for (QWidget* icon : stack.iconViews()) EXPECT_EQ(QNScanLocationsStackView::imageOfIconView(icon).pixelColor(0, 0), QColor(Qt::blue));

    auto second = std::vector<QNScanLocationViewModelPtr>{location("other", "Other")};
    stack.setScanLocations(second);
    ASSERT_EQ(stack.iconViews().size(), 1u);
    // With no observers left on the replaced location, an image that arrives late for it has no
    // icon to reach.
    EXPECT_EQ(first.front()->observationCount(QNScanLocationViewModel::kImageKey), 0u);
    deliverIcons(Qt::green);
    EXPECT_EQ(QNScanLocationsStackView::imageOfIconView(stack.iconViews()[0]).pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(QNScanLocationsStackViewTests, ALongNameIsElidedInTheMiddleWithoutWideningTheStack) {
    const std::string longName = "A folder with a very long name that cannot fit under one icon at all";
    stack.setScanLocations({location("long", longName)});
    layOut();
    EXPECT_EQ(stack.width(), 110);
    // The label holds the shortened text, while title() and the accessible name keep the whole
    // one, so a screen reader does not read out an ellipsis.
    const QString shown = stack.titleLabel()->text();
    EXPECT_NE(shown, stack.title());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A ")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("all")));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_EQ(stack.accessibleName(), QString::fromStdString(longName));
    // A later name follows too.
    stack.scanLocations().front()->setCustomLocationName(std::string("Short"));
    // The new name arrives without another setScanLocations(), so the stack must be observing the
    // name as well as the image.
    EXPECT_EQ(stack.title(), QStringLiteral("Short"));
}

TEST_F(QNScanLocationsStackViewTests, Screenshots) {
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x40, 0x80));
    backdrop.setPalette(palette);
    auto* inner = new QNScanLocationsStackView(&backdrop);
    inner->setScanLocations(locations(3));
    // Delivered only after the locations are set, because it answers the image reads that the
    // stack's icons are waiting for.
    deliverIcons(Qt::yellow);
    inner->resize(inner->sizeHint());
    // Leaves 10 pixels of backdrop on each side, which shows through the translucent rear icons.
    backdrop.resize(inner->size() + QSize(20, 20));
    inner->move(10, 10);
    // The pixel checked next is the centre of the front icon: 10 for the margin, 8 for the offset
    // of the third icon and 55 for half its size, so x is 65 and y is 73.
    const QImage image = testkit::renderWidget(backdrop, 2);
    // The front icon is opaque.
    EXPECT_EQ(testkit::colorAt(image, QPointF(10 + 55, 10 + 8 + 55)), QColor(Qt::yellow));
    testkit::saveGallery(backdrop, QStringLiteral("scan-locations-stack-3"));
}

}  // namespace
}  // namespace quorin
