/*
 * Puts a layer tree in a host widget and checks what the widget draws, how often it paints and
 * which layer it finds at a point. The fixture joins a virtual clock, a host and one red box.
 * Tests that count paints settle the clock so that changes are committed, then deliver Qt events
 * so that the resulting update reaches the widget, and only then read the counter. The two queues
 * run separately, so leaving out either step would read a stale count.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>

#include "platform/layers/LayerAnimations.h"
#include "platform/layers/LayerHelpers.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/tests/PaintCounter.h"
#include "platform/layers/widgets/LayerHostWidget.h"

using namespace quorin::layers;

namespace {

using fixtures::PaintCounter;

// Makes several passes because an event handled in one may post another for the next. The fixed
// number keeps the loop finite.
void deliverEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The clock is declared before the host and the box because both are built from its animator. The
// box is a member too, so it exists by the time the constructor body adds it.
struct HostFixture {
    explicit HostFixture(HostFlipping flipping) : host(t.animator, flipping) {
        host.resize(100, 100);
        host.rootLayer()->addSublayer(box);
    }
    fixtures::LayerTestClock t;
    LayerHostWidget host;
    LayerPtr box = fixtures::filledLayer(t.animator, {0, 0, 50, 50}, Qt::red);
};

}  // namespace

TEST(LayerHostWidgetTests, DrawsItsTreeTheWayItsViewIsFlipped) {
    for (auto flipping : {HostFlipping::Unflipped, HostFlipping::Flipped}) {
        HostFixture f(flipping);
        const QImage shot = f.host.grab().toImage();
        ASSERT_EQ(shot.size(), QSize(100, 100) * shot.devicePixelRatio());
        const double r = shot.devicePixelRatio();
        const bool flipped = flipping == HostFlipping::Flipped;
        // The box covers y 0 to 50. Flipped, that is the upper half and row 25 hits it; unflipped,
        // y 25 lies at row 100 - 25 = 75.
        EXPECT_EQ(shot.pixelColor(int(25 * r), int((flipped ? 25 : 75) * r)), QColor(Qt::red));
        EXPECT_NE(shot.pixelColor(int(25 * r), int((flipped ? 75 : 25) * r)), QColor(Qt::red));
    }
}

TEST(LayerHostWidgetTests, RepaintsWhenItsTreeChangesOrAnimatesAndNeverWhileIdle) {
    HostFixture f(HostFlipping::Unflipped);
    PaintCounter counter(f.host);
    f.host.show();
    deliverEvents();
    f.t.settle();
    deliverEvents();
    // Showing the window may take more than one paint, so the count reached here becomes the
    // baseline.
    ASSERT_GE(counter.paints, 1);
    int paints = counter.paints;
    for (int i = 0; i < 20; ++i) {
        f.t.advance(0.5);
        deliverEvents();
    }
    EXPECT_EQ(counter.paints, paints) << "idle";
    EXPECT_FALSE(f.t.animator->isTimerArmed());

    f.box->setOpacity(0.5);
    f.t.settle();
    deliverEvents();
    EXPECT_EQ(counter.paints, paints + 1) << "a commit that changed the tree";

    paints = counter.paints;
    f.box->setOpacity(0.8);
    f.host.repaint();  // commits the change itself
    deliverEvents();
    f.t.settle();
    deliverEvents();
    EXPECT_EQ(counter.paints, paints + 1) << "a paint that commits draws what it committed, once";

    paints = counter.paints;
    fadeOpacity(*f.box, "fade", 1, 0.5);
    // Thirty steps of 0.02 s cover 0.6 s. The bound of 20 allows some steps to pass without a
    // paint.
    for (int i = 0; i < 30; ++i) {
        f.t.advance(0.02);
        deliverEvents();
    }
    EXPECT_GE(counter.paints - paints, 20) << "while it animates";
    paints = counter.paints;
    // The fade must be over and its last frame drawn by now, so five more seconds add no paint.
    f.t.advance(5);
    deliverEvents();
    EXPECT_EQ(counter.paints, paints);
}

TEST(LayerHostWidgetTests, CompletionsComeFromTheClockInAHiddenWindow) {
    HostFixture f(HostFlipping::Flipped);
    PaintCounter counter(f.host);
    f.t.settle();
    int completions = 0;
    {
        // The scope ends the transaction before the clock moves past the 0.3 s move.
        Transaction transaction(*f.t.animator);
        transaction.setCompletion([&] { ++completions; });
        movePosition(*f.box, "move", {80, 80}, 0.3);
    }
    f.t.advance(0.4);
    deliverEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(counter.paints, 0) << "never shown, never painted";
}

TEST(LayerHostWidgetTests, FindsTheLayerUnderAWidgetPoint) {
    HostFixture f(HostFlipping::Unflipped);
    f.t.settle();
    EXPECT_EQ(f.host.layerAt({25, 75}), f.box) << "the box is at the bottom where y grows upwards";
    EXPECT_EQ(f.host.layerAt({25, 25}), f.host.rootLayer());
    EXPECT_EQ(f.host.layerAt({150, 25}), nullptr);
}

TEST(LayerHostWidgetTests, ResizingPlacesConstrainedLayersAgain) {
    HostFixture f(HostFlipping::Flipped);
    auto panel = std::make_shared<Layer>(f.t.animator);
    // Insets of 10 on each side turn the later 200 × 60 host into a panel of 180 × 40.
    embedLayer(*f.host.rootLayer(), panel, {10, 10, 10, 10});
    f.host.show();
    f.host.resize(200, 60);
    deliverEvents();
    f.t.settle();
    EXPECT_EQ(panel->frame(), QRectF(10, 10, 180, 40));
}

namespace {

// Tells the ratio each paint announces.
class RatioRecordingHost : public LayerHostWidget {
public:
    using LayerHostWidget::LayerHostWidget;
    std::vector<double> announced;

protected:
    void prepareToDraw(double pixelRatio) override { announced.push_back(pixelRatio); }
};

}  // namespace

TEST(LayerHostWidgetTests, RenderedIntoAnImageItDrawsAtTheImagesRatioBuffersIncluded) {
    fixtures::LayerTestClock t;
    RatioRecordingHost host(t.animator, HostFlipping::Flipped);
    host.resize(40, 20);
    auto content = fixtures::filledLayer(t.animator, {0, 0, 40, 20}, Qt::red);
    // A mask goes through a buffer: at ratio 1 its half-point edge would blur across two pixels.
    auto mask = fixtures::filledLayer(t.animator, {0, 0, 10.5, 20}, Qt::black);
    content->setMask(mask);
    host.rootLayer()->addSublayer(content);
    QImage image(QSize(80, 40), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the pixels
    // outside the mask.
    host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    ASSERT_FALSE(host.announced.empty());
    EXPECT_EQ(host.announced.back(), 2);
    // The mask's 10.5 points are 21 pixels at ratio 2, so pixel 20 is the last inside and 21 the
    // first outside.
    EXPECT_EQ(qAlpha(image.pixel(20, 10)), 255) << "x 10 to 10.5 is inside the mask";
    EXPECT_EQ(qAlpha(image.pixel(21, 10)), 0) << "x 10.5 to 11 is outside it";
}
