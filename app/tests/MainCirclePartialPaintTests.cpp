// The main circle's window repaints only what its layers changed: frame by frame through the
// scan, the estimation radar and their endings and the disc growing behind the locations list,
// what those paints leave must be what a whole drawing shows.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNConcentricCirclesLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNOperationsProgressLayer.h"
#include "app/tests/MainCircleTestKit.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"
#include "platform/layers/tests/ImageBackedHost.h"

namespace quorin {
namespace {

// Wide enough that the turning gradients (300 points across) leave some of it alone; at ratio 1
// (the host's own tests check ratio 2).
struct CircleWindow {
    CircleWindow() : host(t.animator, layers::HostFlipping::Unflipped, QSize(560, 180), 1) {
        host.rootLayer()->setBackgroundColor(QColor(0xE9, 0xEA, 0xEE));
        layers::embedLayer(*host.rootLayer(), rings);
        ops->setBounds(QRectF(0, 0, 2400, 2400));
        ops->setPosition(QPointF(280, 90));
        host.rootLayer()->addSublayer(ops);
        disc->setBounds(QRectF(0, 0, 70, 70));
        disc->setPosition(QPointF(280, 90));
        host.rootLayer()->addSublayer(disc);
        rings->setMainCircleXCenterMultiplier(1);
        rings->setCirclesPosition(QNMainCirclePositionRegular, false);
    }
    // The rings take their places at once: springing, they would repaint the whole window.
    void setType(std::int64_t type) {
        rings->setMainCircleProgressType(type, false);
        ops->setMainCircleProgressType(type, true, [] {});
    }

    layers::fixtures::LayerTestClock t;
    layers::fixtures::ImageBackedHost host;
    std::shared_ptr<QNConcentricCirclesLayer> rings = std::make_shared<QNConcentricCirclesLayer>(t.animator);
    std::shared_ptr<QNOperationsProgressLayer> ops = std::make_shared<QNOperationsProgressLayer>(
        t.animator, mainCircleImages(app::applicationNamedImages(), 1), maincircle_testing::scriptedRandom({3, 1, 4, 1, 5, 9, 2, 6}));
    std::shared_ptr<QNMainCircleLayer> disc = QNMainCircleLayer::layer(t.animator);
};

// The largest difference of one channel between two images of one size. Qt draws under a clip of
// several rectangles by other means than under one, and these round an edge's pixel by a level
// now and then: 1 is that; what a paint left out differs by far more.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(a.bytesPerLine())) == 0) continue;
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
        }
    }
    return largest;
}

}  // namespace

TEST(MainCirclePartialPaintTests, WhatItsPartialPaintsLeaveIsWhatAWholeDrawingShows) {
    struct Stage {
        double seconds;
        std::function<void(CircleWindow&)> change;
    };
    struct Case {
        const char* name;
        const char* shot;
        std::vector<Stage> stages;  // each change, then its seconds frame by frame
    };
    const std::vector<Case> cases = {
        {"a scan's ring filling and its gradients turning, then its ending", "partial-paints-scan",
         {{0.3, [](CircleWindow& w) { w.setType(QNMainCircleProgressTypeScanning); }},
          {0.3, [](CircleWindow& w) { w.ops->setProgressValue(0.6); }},
          {0.3, [](CircleWindow& w) { w.setType(QNMainCircleProgressTypeScanningFinishing); }}}},
        {"the radar's sweep and dots, then its closing turn", "partial-paints-radar",
         {{0.5 + 0.5, [](CircleWindow& w) { w.setType(QNMainCircleProgressTypeEstimation); }},
          {0.5, [](CircleWindow& w) { w.setType(QNMainCircleProgressTypeEstimationFinishing); }}}},
        {"the disc growing 6.3 times with its shadow and border", "partial-paints-grown-disc",
         {{0.35, [](CircleWindow& w) {
               w.disc->setBordered(true);
               layers::BasicAnimation grow("transform.scale");
               grow.from = 1.0;
               grow.to = 6.3;
               grow.duration = 0.3;
               w.disc->add(grow, "grow");
               w.disc->setTransform(layers::Transform3D::scale(6.3, 6.3, 6.3));
           }}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CircleWindow w;
        w.t.settle();
        w.host.paintRequested();
        bool partial = false;
        int frame = 0;
        for (const Stage& stage : c.stages) {
            stage.change(w);
            const double origin = w.t.animator->now();
            while (w.t.animator->now() - origin < stage.seconds - 1e-9) {
                w.t.advance(1 / 60.0);
                const QRegion painted = w.host.paintRequested();
                partial = partial || (!painted.isEmpty() && painted != QRegion(w.host.rect()));
                // Every fourth frame against a whole drawing: the others still build on what it left.
                if (++frame % 4 == 0) ASSERT_LE(largestDifference(w.host.pixels(), w.host.paintWhole()), 1) << "frame " << frame;
            }
        }
        EXPECT_LE(largestDifference(w.host.pixels(), w.host.paintWhole()), 1) << "at the end";
        testkit::saveScreenshot(w.host.pixels(), QString::fromLatin1(c.shot));
        EXPECT_TRUE(partial);
    }
}

}  // namespace quorin
