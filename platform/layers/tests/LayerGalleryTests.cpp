// Scenes of layers drawn at fixed clock times, side by side, at pixel ratios 1 and 2; saved as PNG
// into QUORIN_SCREENSHOT_DIR when it is set. Each strip must show the same picture at both ratios.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <cmath>
#include <functional>
#include <numbers>

#include "platform/layers/BezierPath.h"
#include "platform/layers/CustomLayer.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/LayerAnimations.h"
#include "platform/layers/LayerHelpers.h"
#include "platform/layers/LayerRenderer.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;

namespace {

// The size of one picture in layer units. A strip is this wide for each of the scene's times, so
// three times give 480 × 120.
constexpr QSize kFrame(160, 120);

// One row of the gallery. strip() builds it afresh for each ratio, so build must not keep state
// between calls.
struct Scene {
    const char* name;
    bool flipped;
    // In rising order: strip() carries one tree forward through them, and an animation removed at
    // its end would not come back for an earlier time.
    std::vector<double> times;  // seconds after the scene's animations were committed
    // Builds the scene's layers under the root and adds its animations.
    std::function<void(Layer& root, fixtures::LayerTestClock& t)> build;
};

// A filled rectangle, or a disc when the radius is half the side, as with the 80 × 80 box of
// radius 40 in the spring scene.
LayerPtr box(fixtures::LayerTestClock& t, QRectF frame, QColor color, double radius = 0) {
    return fixtures::filledLayer(t.animator, frame, color, radius);
}

LayerPtr label(fixtures::LayerTestClock& t, QRectF frame, const QString& text, double size, QColor color) {
    auto layer = std::make_shared<TextLayer>(t.animator);
    layer->setFrame(frame);
    layer->setString(text);
    layer->setFontSize(size);
    layer->setForegroundColor(color);
    layer->setAlignmentMode(TextLayer::Alignment::Center);
    return layer;
}

QPainterPath circlePath(QPointF center, double radius) {
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

// Shared by a flipped and an unflipped scene. The label sits at y = 4, which is near the top on
// screen in the first and near the bottom in the second, so it stays with the first colour in
// both.
void gradientCard(Layer& root, fixtures::LayerTestClock& t) {
    auto gradient = std::make_shared<GradientLayer>(t.animator);
    gradient->setFrame({20, 10, 120, 100});
    gradient->setColors({QColor(0xff, 0x3b, 0x30), QColor(0x00, 0x7a, 0xff)});
    gradient->setCornerRadius(10);
    // Clips the gradient card's content to its rounded corners.
    gradient->setMasksToBounds(true);
    gradient->addSublayer(label(t, {0, 4, 120, 24}, QStringLiteral("first colour"), 14, Qt::white));
    root.addSublayer(gradient);
}

// Returns fresh scenes by value. The animated ones follow one order: build the layers, settle,
// then add the animation, so that it starts from layers already committed.
std::vector<Scene> scenes() {
    return {
        {"fade", false, {0, 0.125, 0.25},
         [](Layer& root, auto& t) {
             auto card = box(t, {30, 25, 100, 70}, QColor(0x18, 0x88, 0xff), 12);
             card->addSublayer(label(t, {0, 20, 100, 30}, QStringLiteral("0.3 → 1"), 18, Qt::white));
             // Set before settle(), because the fade starts from the opacity that is shown and
             // would otherwise have no 0.3 to begin at.
             card->setOpacity(0.3);
             root.addSublayer(card);
             t.settle();
             fadeOpacity(*card, "opacity", 1, 0.25);
         }},
        {"wobble", false, {0, 0.25, 0.35, 0.6},
         [](Layer& root, auto& t) {
             auto badge = box(t, {40, 30, 80, 60}, QColor(0xff, 0x9f, 0x0a), 14);
             badge->addSublayer(label(t, {0, 15, 80, 30}, QStringLiteral("Rate"), 20, Qt::black));
             root.addSublayer(badge);
             t.settle();
             // The swing takes 0.6 s of each round, so the last picture shows the badge level
             // again; the 1.6 s pause is not reached by the scene's times.
             addWobbleAnimation(*badge, "wobble", 20, 1.6);
         }},
        {"circle", false, {0, 0.25, 0.5, 0.75},
         [](Layer& root, auto& t) {
             auto guide = std::make_shared<ShapeLayer>(t.animator);
             guide->setFrame({0, 0, 160, 120});
             // The circle the dot should follow. The dot's centre starts at (80, 60), and a radius
             // of 20 puts the middle of its orbit at (60, 60); a change to either has to be made
             // to both.
             guide->setPath(circlePath({60, 60}, 20));
             guide->setFillColor(QColor());
             guide->setStrokeColor(QColor(0, 0, 0, 60));
             guide->setLineDashPattern({3, 3});
             root.addSublayer(guide);
             // Marks the starting point: 78 + 2 and 58 + 2 give the same centre (80, 60) as the
             // dot's.
             auto start = box(t, {78, 58, 4, 4}, QColor(0, 0, 0, 90), 2);
             root.addSublayer(start);
             auto dot = box(t, {74, 54, 12, 12}, QColor(0xe0, 0x30, 0x30), 6);
             root.addSublayer(dot);
             t.settle();
             addCircleAnimation(*dot, true, "circle", 1, 20);
         }},
        {"spring", false, {0, 0.1, 0.25, 1.7},
         [](Layer& root, auto& t) {
             auto disc = box(t, {40, 20, 80, 80}, QColor(0x30, 0xb0, 0x60), 40);
             root.addSublayer(disc);
             t.settle();
             SpringAnimation spring("transform.scale");
             // The damping is above the critical value 2 × √(400 × 1.8) ≈ 53.7, so the disc grows
             // towards its full size without swinging past it.
             spring.damping = 100;
             spring.stiffness = 400;
             spring.mass = 1.8;
             spring.from = 0.2;
             // Read after damping, stiffness and mass are set, since the settling time is worked
             // out from them.
             spring.duration = spring.settlingDuration();
             disc->add(spring, "transformAnimation");
         }},
        {"progress", false, {0, 0.5, 1},
         [](Layer& root, auto& t) {
             auto ring = std::make_shared<CustomLayer>(t.animator);
             ring->setFrame({40, 20, 80, 80});
             // Declares a property of the layer's own with the value 1. The returned id is what
             // the painter captures to read the value being shown.
             const PropertyId progress = ring->declareKey("progress", 1.0);
             ring->setPainter([progress](QPainter& p, const PresentedView& v, bool) {
                 // The presented value and not the model's, so the arc grows while the model stays
                 // at 1.
                 const double value = v.number(progress);
                 p.setPen(QPen(QColor(0, 0, 0, 40), 8));
                 // The rectangle is inset by 8 and the pen is 8 wide, so the stroke reaches from 4
                 // to 76 and stays inside the 80 × 80 layer. The arc below uses the same
                 // rectangle. Qt counts its angles in sixteenths of a degree and
                 // counter-clockwise, hence the minus: at 0.5 the sweep is −2880, half a turn.
                 p.drawEllipse(QRectF(8, 8, 64, 64));
                 p.setPen(QPen(QColor(0x18, 0x88, 0xff), 8, Qt::SolidLine, Qt::RoundCap));
                 // From the top, clockwise on screen in this unflipped tree.
                 p.drawArc(QRectF(8, 8, 64, 64), 90 * 16, int(-value * 360 * 16));
             });
             root.addSublayer(ring);
             t.settle();
             BasicAnimation fill("progress");
             // Without a target the animation runs to the model's value, the 1 declared above.
             fill.from = 0.0;
             fill.duration = 1;
             ring->add(fill, "progress");
         }},
        {"stroke-end", true, {0, 0.5, 1},
         [](Layer& root, auto& t) {
             auto ring = std::make_shared<ShapeLayer>(t.animator);
             ring->setFrame({0, 0, 160, 120});
             BezierPath path;
             // In this flipped tree y grows downwards, so 270° is the top of the ring, at (80,
             // 20), and the stroke starts there for a full turn.
             path.appendArc({80, 60}, 40, 270, 270 + 360, false);
             ring->setPath(*path.cgPath());
             ring->setFillColor(QColor());
             ring->setStrokeColor(QColor(0x8e, 0x44, 0xad));
             ring->setLineWidth(6);
             ring->setLineCap(ShapeLayer::LineCap::Round);
             root.addSublayer(ring);
             t.settle();
             BasicAnimation draw("strokeEnd");
             draw.from = 0.0;
             draw.duration = 1;
             // This curve is symmetrical, so at 0.5 half of the ring is drawn.
             draw.timingFunction = CubicBezier::easeInEaseOut();
             ring->add(draw, "draw");
         }},
        {"masked-gradient", false, {0, 0.5},
         [](Layer& root, auto& t) {
             auto gradient = std::make_shared<GradientLayer>(t.animator);
             gradient->setFrame({30, 10, 100, 100});
             gradient->setColors({QColor(0xff, 0x3b, 0x30), QColor(0xff, 0xcc, 0x00), QColor(0x34, 0xc7, 0x59)});
             auto ring = std::make_shared<ShapeLayer>(t.animator);
             ring->setFrame({0, 0, 100, 100});
             // Two circles about the middle of the 100 × 100 layer. Under the even-odd rule a
             // point inside both is outside the shape, which leaves a ring between radius 30 and
             // 46.
             QPainterPath annulus = circlePath({50, 50}, 46);
             annulus.addPath(circlePath({50, 50}, 30));
             ring->setPath(annulus);
             ring->setFillRule(ShapeLayer::FillRule::EvenOdd);
             // The mask belongs to the gradient layer and turns with it. As the ring is centred on
             // that layer its outline looks still, and the turn shows in the colours.
             gradient->setMask(ring);
             root.addSublayer(gradient);
             t.settle();
             BasicAnimation turn("transform.rotation.z");
             turn.from = 0.0;
             turn.to = std::numbers::pi;
             turn.duration = 1;
             gradient->add(turn, "turn");
         }},
        // The same gradient in a flipped and in an unflipped host: the first colour at the top, then
        // at the bottom.
        {"gradient-flipped", true, {0}, gradientCard},
        {"gradient-unflipped", false, {0}, gradientCard},
        {"frame-and-shadow", false, {0},
         [](Layer& root, auto& t) {
             auto tile = box(t, {30, 25, 100, 70}, Qt::white, 8);
             tile->setBorderColor(QColor(0x18, 0x88, 0xff));
             tile->setBorderWidth(3);
             tile->setShadowOpacity(0.5);
             // The tree is not flipped, so a negative y moves the shadow down on screen.
             tile->setShadowOffset({0, -2});
             tile->setShadowRadius(4);
             auto frame = std::make_shared<ShapeLayer>(t.animator);
             frame->setFrame({0, 0, 100, 70});
             QPainterPath path;
             path.addRect(20, 15, 60, 40);
             // Lies within the first rectangle and becomes a hole under the even-odd rule, with a
             // border of 12 at the sides and 10 above and below.
             path.addRect(32, 25, 36, 20);
             frame->setPath(path);
             frame->setFillRule(ShapeLayer::FillRule::EvenOdd);
             frame->setFillColor(QColor(0x55, 0x55, 0x55));
             tile->addSublayer(frame);
             root.addSublayer(tile);
         }},
    };
}

// The scene's frames side by side, at `ratio`.
QImage strip(const Scene& scene, double ratio) {
    // Each strip has its own clock and tree, so nothing carries over from the other ratio or from
    // another scene.
    fixtures::LayerTestClock t;
    auto root = std::make_shared<Layer>(t.animator);
    root->setFrame(QRectF(QPointF(), QSizeF(kFrame)));
    root->setGeometryFlipped(scene.flipped);
    auto background = box(t, root->frame(), QColor(0xf4, 0xf4, 0xf6));
    // Added before the scene's layers, so that it lies behind them.
    root->addSublayer(background);
    scene.build(*root, t);
    t.settle();
    // Taken after the last settle(), which commits the scene's animations; the scene's times count
    // from here.
    const double start = t.animator->now();
    const QSize size(kFrame.width() * int(scene.times.size()), kFrame.height());
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Lets the painter work in layer units at both ratios: at ratio 2 the image has twice the
    // pixels each way, while the drawing code stays the same.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (std::size_t i = 0; i < scene.times.size(); ++i) {
        t.advanceTo(start, scene.times[i]);
        // The clock alone does not update the tree: the flush brings the animations to the new
        // time and the layout settles the frames before anything is drawn.
        t.animator->flush();
        root->layoutIfNeeded();
        painter.save();
        // In layer units, so the third picture starts at x = 320 at either ratio.
        painter.translate(double(i) * kFrame.width(), 0);
        renderLayerTree(painter, *root, QSizeF(kFrame));
        painter.restore();
    }
    return image;
}

// The mean difference per channel (0–255) between `small` and `large` drawn at its size.
double meanDifference(const QImage& small, const QImage& large) {
    // Brought to the smaller image's pixel size with smoothing, which averages neighbouring
    // pixels, so that pixels can be compared one to one.
    QImage reduced = large.scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QColor a = small.pixelColor(x, y), b = reduced.pixelColor(x, y);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        }
    }
    // Three channels for each pixel; alpha is left out. If red alone were off by 12 everywhere,
    // the result would be 12 / 3 = 4.
    return sum / (3.0 * small.width() * small.height());
}

}  // namespace

TEST(LayerGalleryTests, ScenesLookAlikeAtBothRatios) {
    const QString dir = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
    for (const Scene& scene : scenes()) {
        const QImage one = strip(scene, 1), two = strip(scene, 2);
        // QImage::size() counts device pixels, so the second strip is exactly twice as large each
        // way. This is asserted before the two are compared.
        ASSERT_EQ(two.size(), one.size() * 2) << scene.name;
        // The bound leaves room for edges that are smoothed differently at the two ratios; it is a
        // mean over the whole strip, so a small local difference weighs little.
        EXPECT_LT(meanDifference(one, two), 4.0) << scene.name;
        // Without the variable the strings are empty and nothing is written; the comparison above
        // runs either way.
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(one.save(dir + QStringLiteral("/layers-%1@1x.png").arg(QLatin1String(scene.name))));
            EXPECT_TRUE(two.save(dir + QStringLiteral("/layers-%1@2x.png").arg(QLatin1String(scene.name))));
        }
    }
}
