/*
 * Renders small layer trees into images and checks chosen pixels: masks, gradients, shadows, group
 * opacity, text, image contents and strokes. Most tests run at two pixel ratios, and several with
 * y growing either way. Sample points are given in points from the top left of the screen, while
 * frames use the root's own coordinates, so under an unflipped root a layer's y shows at 100 - y.
 * The tests of reused drawing count calls to a custom painter instead, and their steps build on
 * each other in order.
 */
#include <gtest/gtest.h>

#include <QFont>

#include "platform/layers/CustomLayer.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/LayerAnimations.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/tests/RenderProbe.h"

using namespace quorin::layers;
using fixtures::alphaAt;
using fixtures::at;
using fixtures::render;

namespace {

// At ratio 1 points and pixels are the same number, so a mix-up between them shows only at ratio
// 2.
constexpr double kRatios[] = {1.0, 2.0};

// A 100 × 100 root filling the host.
LayerPtr rootLayer(fixtures::LayerTestClock& t, bool flipped) {
    auto root = std::make_shared<Layer>(t.animator);
    root->setFrame({0, 0, 100, 100});
    // Flipped puts y 0 at the top of the screen, unflipped at the bottom. Expected rows in the
    // tests follow from this.
    root->setGeometryFlipped(flipped);
    return root;
}

QPainterPath circle(QPointF center, double radius) {
    QPainterPath path;
    // With a centre given, addEllipse takes radii, so the outline is twice `radius` across.
    path.addEllipse(center, radius, radius);
    return path;
}

}  // namespace

TEST(LayerRendererTests, ARingMaskCutsItsLayerByAlpha) {
    for (double ratio : kRatios) {
        fixtures::LayerTestClock t;
        auto root = rootLayer(t, true);
        auto content = fixtures::filledLayer(t.animator, {0, 0, 100, 100}, Qt::red);
        auto ring = std::make_shared<ShapeLayer>(t.animator);
        ring->setFrame({0, 0, 100, 100});
        ring->setPath(circle({50, 50}, 40));
        // A default QColor is invalid and means no fill here. With a fill, the mask would let the
        // middle of the content through as well.
        ring->setFillColor(QColor());
        ring->setStrokeColor(Qt::black);
        // The stroke lies half on each side of the path, so the ring reaches from 35 to 45 points
        // from the centre. The samples at (90, 50) and (50, 11) are 40 and 39 away, on the ring;
        // (75, 50) is only 25 away, in the hole. The red stays red under a black ring because only
        // the mask's alpha counts.
        ring->setLineWidth(10);
        content->setMask(ring);
        root->addSublayer(content);
        const QImage image = render(*root, {100, 100}, ratio);
        EXPECT_EQ(at(image, 90, 50), QColor(Qt::red)) << ratio;
        EXPECT_EQ(at(image, 50, 11), QColor(Qt::red)) << ratio;
        EXPECT_EQ(alphaAt(image, 50, 50), 0) << "the hole, at " << ratio;
        EXPECT_EQ(alphaAt(image, 75, 50), 0) << ratio;
        EXPECT_EQ(alphaAt(image, 3, 3), 0) << "outside the ring, at " << ratio;
    }
}

TEST(LayerRendererTests, AGradientStartsAtTheTopOfAFlippedHostAndTheBottomOfAnUnflippedOne) {
    for (double ratio : kRatios) {
        for (bool flipped : {true, false}) {
            fixtures::LayerTestClock t;
            auto root = rootLayer(t, flipped);
            auto gradient = std::make_shared<GradientLayer>(t.animator);
            gradient->setFrame({0, 0, 100, 100});
            gradient->setColors({Qt::red, Qt::blue});
            root->addSublayer(gradient);
            const QImage image = render(*root, {100, 100}, ratio);
            // The samples lie 1 and 1.5 points inside the edges, where the other colour has mixed
            // in by only one or two percent. That is about 4 of 255, well within the limits of 240
            // and 15 below.
            const QColor top = at(image, 50, 1), bottom = at(image, 50, 98.5);
            const QColor& first = flipped ? top : bottom;
            const QColor& last = flipped ? bottom : top;
            EXPECT_GT(first.red(), 240) << flipped << " " << ratio;
            EXPECT_LT(first.blue(), 15);
            EXPECT_GT(last.blue(), 240);
            EXPECT_LT(last.red(), 15);
            EXPECT_NEAR(at(image, 50, 50).red(), 128, 8) << "halfway";
        }
    }
}

TEST(LayerRendererTests, AGradientKeepsInsideTheCornerRadiusAndItsShadowFollows) {
    for (double ratio : kRatios) {
        fixtures::LayerTestClock t;
        auto root = rootLayer(t, true);
        auto gradient = std::make_shared<GradientLayer>(t.animator);
        gradient->setFrame({10, 10, 80, 80});
        // Both stops are red, so red always means the gradient and blue the shadow.
        gradient->setColors({Qt::red, Qt::red});
        gradient->setCornerRadius(20);
        gradient->setShadowOpacity(1);
        // Without blur the shadow has a hard edge, which lets the cut corner be tested for an
        // alpha of exactly 0.
        gradient->setShadowRadius(0);
        gradient->setShadowOffset({0, 10});
        gradient->setShadowColor(Qt::blue);
        root->addSublayer(gradient);
        const QImage image = render(*root, {100, 100}, ratio);
        // The corner's arc is centred on (30, 30) with radius 20. The point (11, 11) is about 27
        // away from it, so it is outside the arc although inside the frame.
        EXPECT_EQ(alphaAt(image, 11, 11), 0) << "the corner is cut, at " << ratio;
        EXPECT_GT(at(image, 50, 50).red(), 240);
        // The layer ends at y 90 and its shadow, moved down by 10, at y 100, so row 95 shows the
        // shadow alone.
        EXPECT_GT(at(image, 50, 95).blue(), 240) << "the shadow below";
        // The shadow's lower left arc is centred on (30, 80), about 26 from this point. A shadow
        // cast by the plain rectangle would cover it.
        EXPECT_EQ(alphaAt(image, 11, 98), 0) << "with the corner cut too";
    }
}

TEST(LayerRendererTests, AnEvenOddPathLeavesItsMiddleOpen) {
    for (double ratio : kRatios) {
        for (auto rule : {ShapeLayer::FillRule::EvenOdd, ShapeLayer::FillRule::NonZero}) {
            fixtures::LayerTestClock t;
            auto root = rootLayer(t, true);
            auto frame = std::make_shared<ShapeLayer>(t.animator);
            frame->setFrame({0, 0, 100, 100});
            QPainterPath path;
            path.addRect(10, 10, 80, 80);
            path.addRect(30, 30, 40, 40);  // the same direction: only even-odd opens it
            frame->setPath(path);
            frame->setFillRule(rule);
            frame->setFillColor(Qt::green);
            root->addSublayer(frame);
            const QImage image = render(*root, {100, 100}, ratio);
            EXPECT_EQ(at(image, 20, 50), QColor(Qt::green));
            // The outer rectangle ends at 90, so this samples the last half point inside its far
            // corner.
            EXPECT_EQ(at(image, 89.5, 89.5), QColor(Qt::green));
            // Both rectangles wind the same way, so the middle has a winding count of 2. That is
            // even, hence open under even-odd, but not zero, hence filled under the other rule.
            EXPECT_EQ(alphaAt(image, 50, 50), rule == ShapeLayer::FillRule::EvenOdd ? 0 : 255) << ratio;
            EXPECT_EQ(alphaAt(image, 5, 50), 0);
        }
    }
}

TEST(LayerRendererTests, EdgesLandOnDevicePixelsAtEveryRatio) {
    for (double ratio : kRatios) {
        fixtures::LayerTestClock t;
        auto root = rootLayer(t, true);
        auto line = fixtures::filledLayer(t.animator, {0, 10, 100, 1}, Qt::black);
        root->addSublayer(line);
        const QImage image = render(*root, {100, 100}, ratio);
        // The line from y 10 to 11 is row 10 alone at ratio 1, and rows 20 and 21 at ratio 2. The
        // rows are read directly as device pixels because a half-covered neighbour is what the
        // test looks for.
        const int first = int(10 * ratio), rows = int(ratio);
        for (int row = first; row < first + rows; ++row) EXPECT_EQ(image.pixelColor(40, row).alpha(), 255) << ratio;
        EXPECT_EQ(image.pixelColor(40, first - 1).alpha(), 0) << "no smear above, at " << ratio;
        EXPECT_EQ(image.pixelColor(40, first + rows).alpha(), 0) << "nor below";
    }
}

TEST(LayerRendererTests, GroupOpacityFadesALayerAndItsSublayersAsOne) {
    for (double ratio : kRatios) {
        fixtures::LayerTestClock t;
        auto root = rootLayer(t, true);
        auto group = std::make_shared<Layer>(t.animator);
        group->setFrame({0, 0, 100, 100});
        // The opacity belongs to the group and both sublayers stay opaque, so the group has to be
        // put together first and faded afterwards.
        group->setOpacity(0.5);
        auto red = fixtures::filledLayer(t.animator, {0, 0, 60, 60}, Qt::red);
        auto blue = fixtures::filledLayer(t.animator, {40, 40, 60, 60}, Qt::blue);
        group->addSublayer(red);
        group->addSublayer(blue);
        root->addSublayer(group);
        const QImage image = render(*root, {100, 100}, ratio);
        // The squares overlap from 40 to 60. Faded one by one they would leave an alpha of 1 - 0.5
        // × 0.5 = 0.75, about 191, with some red in it; faded together they give 0.5, about 128,
        // in pure blue.
        const QColor overlap = at(image, 50, 50);
        EXPECT_NEAR(overlap.alpha(), 128, 2) << ratio;
        EXPECT_EQ(overlap.red(), 0) << "the red below does not show through the blue";
        EXPECT_NEAR(at(image, 10, 10).alpha(), 128, 2);
    }
}

TEST(LayerRendererTests, ShadowsFollowTheHostsDirectionOfY) {
    for (double ratio : kRatios) {
        for (bool flipped : {false, true}) {
            fixtures::LayerTestClock t;
            auto root = rootLayer(t, flipped);
            auto box = fixtures::filledLayer(t.animator, {30, 30, 40, 40}, Qt::white);
            box->setShadowOpacity(1);
            box->setShadowOffset({0, -10});
            // No blur at first, so the shadow is either fully there or absent at the sampled rows.
            box->setShadowRadius(0);
            root->addSublayer(box);
            const QImage image = render(*root, {100, 100}, ratio);
            // A negative offset is downwards on screen where y grows upwards.
            const double shadowRow = flipped ? 25 : 75, clearRow = flipped ? 75 : 25;
            // The box spans y 30 to 70 and its shadow 20 to 60, so only y 20 to 30 shows shadow
            // alone. Its middle, y 25, is row 25 when flipped and row 75 when not. No shadow
            // colour is set, so black is the default.
            EXPECT_EQ(at(image, 50, shadowRow), QColor(Qt::black)) << flipped << " " << ratio;
            EXPECT_EQ(alphaAt(image, 50, clearRow), 0);
            EXPECT_EQ(at(image, 50, 50), QColor(Qt::white)) << "the layer above its shadow";

            box->setShadowRadius(6);
            const QImage soft = render(*root, {100, 100}, ratio);
            // This is the shadow's own edge, y 20, where a blur leaves a middling alpha. A hard
            // shadow would give nearly 0 or 255, which the wide bounds below rule out.
            const int edge = alphaAt(soft, 50, flipped ? 20 : 80);
            EXPECT_GT(edge, 30) << "a blurred edge";
            EXPECT_LT(edge, 225);
        }
    }
}

TEST(LayerRendererTests, TextStaysUprightInEitherHost) {
    for (double ratio : kRatios) {
        for (bool flipped : {true, false}) {
            fixtures::LayerTestClock t;
            auto root = rootLayer(t, flipped);
            auto text = std::make_shared<TextLayer>(t.animator);
            // The top half of the screen either way.
            text->setFrame(flipped ? QRectF(0, 0, 100, 50) : QRectF(0, 50, 100, 50));
            text->setString(QStringLiteral("T"));
            text->setFontSize(40);
            text->setForegroundColor(Qt::black);
            text->setAlignmentMode(TextLayer::Alignment::Center);
            root->addSublayer(text);
            const QImage image = render(*root, {100, 100}, ratio);
            int top = -1, bottom = -1;
            auto inkWidth = [&](int row) {
                int n = 0;
                // Counts only pixels more than half covered, so faint antialiased edges do not add
                // to the width.
                for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, row).alpha() > 128;
                return n;
            };
            // Finds the first and last rows with ink, whatever the font's metrics are, so the
            // checks don't depend on exact glyph positions.
            for (int row = 0; row < image.height(); ++row) {
                if (inkWidth(row) == 0) continue;
                if (top < 0) top = row;
                bottom = row;
            }
            ASSERT_GE(top, 0) << "some ink";
            EXPECT_LT(bottom, image.height() / 2) << "in the layer, at its top";
            // Steps one point inwards from each end, as the outermost rows may be only partly
            // covered. An upside-down T would have its narrow stem at the top and fail.
            EXPECT_GT(inkWidth(top + int(ratio)), 3 * inkWidth(bottom - int(ratio))) << "the bar of the T on top";
        }
    }
}

TEST(LayerRendererTests, NinePartContentsKeepTheirCornersAndStayUpright) {
    QImage image(9, 9, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);  // the middle
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            // Cuts the 9 × 9 image into nine 3 × 3 parts: green edges, yellow corners and one red
            // corner. The single red corner at the top left gives away any flip or mirroring.
            const bool edgeX = x < 3 || x >= 6, edgeY = y < 3 || y >= 6;
            if (edgeX != edgeY) image.setPixelColor(x, y, Qt::green);
            if (edgeX && edgeY) image.setPixelColor(x, y, y < 3 && x < 3 ? Qt::red : Qt::yellow);
        }
    }
    auto frame = std::make_shared<const QImage>(image);
    for (double ratio : kRatios) {
        for (bool flipped : {true, false}) {
            fixtures::LayerTestClock t;
            auto root = rootLayer(t, flipped);
            auto panel = std::make_shared<Layer>(t.animator);
            panel->setFrame({0.0, flipped ? 0.0 : 70.0, 60.0, 30.0});  // the top left of the screen either way
            panel->setContents(frame);
            // The centre is given in fractions of the image: a third of 9 is 3, so pixels 3 to 6
            // are the part that stretches both ways.
            panel->setContentsCenter({1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3});
            root->addSublayer(panel);
            const QImage shown = render(*root, {100, 100}, ratio);
            EXPECT_EQ(at(shown, 1, 1), QColor(Qt::red)) << "the first row on top, at " << ratio << " " << flipped;
            EXPECT_EQ(at(shown, 2.5, 2.5), QColor(Qt::red)) << "a 3-point corner";
            // The bottom right corner covers x 57 to 60 and y 27 to 30, so this point is inside
            // it.
            EXPECT_EQ(at(shown, 58, 28), QColor(Qt::yellow));
            EXPECT_EQ(at(shown, 30, 1), QColor(Qt::green)) << "the top edge stretched";
            EXPECT_EQ(at(shown, 30, 15), QColor(Qt::blue));
        }
    }
}

TEST(LayerRendererTests, NearestMagnificationKeepsEachImagePixelSquareWhereLinearBlendsThem) {
    // Two pixels side by side give exactly one seam to look at.
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(1, 0, Qt::blue);
    auto pixels = std::make_shared<const QImage>(image);
    for (double ratio : kRatios) {
        for (ContentsFilter filter : {ContentsFilter::Nearest, ContentsFilter::Linear}) {
            fixtures::LayerTestClock t;
            auto root = rootLayer(t, true);
            auto stretched = std::make_shared<Layer>(t.animator);
            stretched->setFrame({0, 0, 40, 10});
            stretched->setContents(pixels);
            stretched->setMagnificationFilter(filter);
            root->addSublayer(stretched);
            const QImage shown = render(*root, {100, 100}, ratio);
            // Stretched over 40 points, each image pixel is 20 wide and the seam is at x 20. These
            // samples sit half a point to either side of it.
            const QColor left = at(shown, 19.5, 5), right = at(shown, 20.5, 5);
            if (filter == ContentsFilter::Nearest) {
                EXPECT_EQ(left, QColor(Qt::red)) << ratio;
                EXPECT_EQ(right, QColor(Qt::blue)) << ratio;
            } else {
                EXPECT_GT(left.blue(), 0) << "blended next to the seam, at " << ratio;
                EXPECT_GT(right.red(), 0) << ratio;
            }
            // Linear blending runs between the two pixel centres, at x 10 and 30. Left of 10 there
            // is only red, so x 2 is the same under both filters.
            EXPECT_EQ(at(shown, 2, 5), QColor(Qt::red)) << "far from the seam both filters agree";
        }
    }
}

TEST(LayerRendererTests, ACircleAQuarterRoundIsBelowItsStartOnAnUnflippedScreen) {
    fixtures::LayerTestClock t;
    auto root = rootLayer(t, false);
    auto dot = std::make_shared<Layer>(t.animator);
    dot->setBounds({0, 0, 4, 4});
    dot->setPosition({50, 50});
    dot->setBackgroundColor(Qt::black);
    root->addSublayer(dot);
    t.settle();
    // Read after settling, at the same clock time as the animation is added, so the 0.25 s below
    // is measured from its start.
    const double start = t.animator->now();
    addCircleAnimation(*dot, true, "circle", 1, 10);
    t.advanceTo(start, 0.25);
    const QImage image = render(*root, {100, 100}, 2);
    // The dot starts at (50, 50) and goes round (40, 50) at a distance of 10. A quarter round
    // takes it to (40, 40) in layer coordinates, which is row 60 on screen because y grows
    // upwards.
    EXPECT_EQ(alphaAt(image, 40, 60), 255) << "round the centre (40, 50), below it on screen";
    EXPECT_EQ(alphaAt(image, 40, 40), 0);
    EXPECT_EQ(alphaAt(image, 50, 50), 0) << "no longer at its start";
}

TEST(LayerRendererTests, AStrokeCutToAPartOfItsLength) {
    for (double ratio : kRatios) {
        fixtures::LayerTestClock t;
        auto root = rootLayer(t, true);
        auto line = std::make_shared<ShapeLayer>(t.animator);
        line->setFrame({0, 0, 100, 100});
        QPainterPath path;
        path.moveTo(0, 50);
        path.lineTo(100, 50);
        path.moveTo(0, 80);
        path.lineTo(100, 80);
        line->setPath(path);
        line->setFillColor(QColor());
        line->setStrokeColor(Qt::black);
        line->setLineWidth(4);
        line->setStrokeStart(0.25);  // along both lines: 200 points, from 50 to 150
        line->setStrokeEnd(0.75);
        root->addSublayer(line);
        const QImage image = render(*root, {100, 100}, ratio);
        // The part from 50 to 150 is the right half of the first line and the left half of the
        // second. If each line were cut by itself, both would keep x 25 to 75 and the points at x
        // 40 and 60 would all be inked.
        EXPECT_EQ(alphaAt(image, 40, 50), 0) << ratio;
        EXPECT_EQ(alphaAt(image, 60, 50), 255);
        EXPECT_EQ(alphaAt(image, 40, 80), 255);
        EXPECT_EQ(alphaAt(image, 60, 80), 0);
    }
}

TEST(LayerRendererTests, ABlurredShadowIsMadeOncePerGeometry) {
    fixtures::LayerTestClock t;
    auto root = rootLayer(t, false);
    auto card = std::make_shared<CustomLayer>(t.animator);
    card->setFrame({20, 20, 40, 40});
    card->setShadowOpacity(0.6);
    card->setShadowRadius(5);
    int drawings = 0;
    card->setPainter([&](QPainter& p, const PresentedView& v, bool) {
        // Each call counts, whether the painter draws the layer itself or the shape for its
        // shadow, so the count tells whether the shadow was reused.
        ++drawings;
        p.fillRect(v.get<QRectF>(LayerProperty::Bounds), Qt::white);
    });
    root->addSublayer(card);
    struct Step {
        const char* what;
        std::function<void()> change;
        int drawingsPerFrame;  // the layer itself, and once more when its shadow is made again
    };
    // The steps run in order on one layer, each starting from what the last one left. Moving and
    // fading keep the shadow's shape, so it is reused; a new size or a redraw may change the
    // shape, so it is made again.
    const Step steps[] = {
        {"first frame", [] {}, 2},
        {"unchanged", [] {}, 1},
        {"moved", [&] { card->setPosition({60, 50}); }, 1},
        {"faded", [&] { card->setOpacity(0.5); }, 1},
        {"resized", [&] { card->setBounds({0, 0, 50, 40}); }, 2},
        {"redrawn", [&] { card->setNeedsDisplay(); }, 2},
        {"unchanged again", [] {}, 1},
    };
    for (const auto& step : steps) {
        step.change();
        // Cleared after the change and just before rendering, so only this frame's drawings are
        // counted.
        drawings = 0;
        render(*root, {100, 100}, 2);
        EXPECT_EQ(drawings, step.drawingsPerFrame) << step.what;
    }
}

TEST(LayerRendererTests, ARasterizedLayerRedrawsOnlyWhenItsSubtreeChangesAnimatesOrMoves) {
    fixtures::LayerTestClock t;
    auto root = rootLayer(t, false);
    auto group = std::make_shared<Layer>(t.animator);
    group->setFrame({10, 10, 60, 60});
    // The group keeps a picture of its whole subtree. While that picture holds, the card's painter
    // is not called, which is what the counts below measure.
    group->setShouldRasterize(true);
    auto card = std::make_shared<CustomLayer>(t.animator);
    card->setFrame({5, 5, 30, 30});
    int drawings = 0;
    // The painter reads this variable by reference, but a new colour alone does not reach the
    // picture. The step that changes it must also call setNeedsDisplay().
    QColor fill(Qt::red);
    card->setPainter([&](QPainter& p, const PresentedView& v, bool) {
        ++drawings;
        p.fillRect(v.get<QRectF>(LayerProperty::Bounds), fill);
    });
    // Has no painter of its own. Its changes are noticed through the card, which has to be drawn
    // again whenever the group's picture is remade.
    auto other = std::make_shared<Layer>(t.animator);
    other->setFrame({40, 40, 10, 10});
    other->setBackgroundColor(Qt::blue);
    group->addSublayer(card);
    group->addSublayer(other);
    root->addSublayer(group);
    t.settle();
    const double start = t.animator->now();
    struct Step {
        const char* what;
        std::function<void()> change;
        int drawings;
    };
    const Step steps[] = {
        {"first frame", [] {}, 1},
        {"unchanged: the picture", [] {}, 0},
        {"a sublayer's own drawing changed", [&] { fill = Qt::green; card->setNeedsDisplay(); }, 1},
        {"a sibling moved", [&] { other->setPosition({20, 50}); }, 1},
        {"unchanged again", [] {}, 0},
        {"the layer moved on the device", [&] { group->setPosition({50, 45}); }, 1},
        {"a sublayer fades: every frame while it runs",
         [&] {
             // Without a `to` the fade ends at the layer's own opacity, which is 1.
             BasicAnimation fade("opacity");
             fade.from = 0.0;
             fade.duration = 1;
             other->add(fade, "fade");
         },
         1},
        {"still fading", [&] { t.advanceTo(start, 0.5); }, 1},
        {"faded in", [&] { t.advanceTo(start, 2); }, 1},
        {"still again", [] {}, 0},
    };
    for (const auto& step : steps) {
        step.change();
        drawings = 0;
        const QImage shot = render(*root, {100, 100}, 2);
        EXPECT_EQ(drawings, step.drawings) << step.what;
        // What shows is the subtree as it is now, cached or not.
        const QPointF cardMiddle = group->frame().topLeft() + QPointF(20, 20);
        // The card's middle is (20, 20) in the group. With the group at (10, 10) that is (30, 30)
        // in the root, read at row 70 because the root is not flipped.
        EXPECT_EQ(at(shot, cardMiddle.x(), 100 - cardMiddle.y()).rgb(), fill.rgb()) << step.what;
    }
    // Removing a sublayer shows at once.
    group->setShouldRasterize(true);
    other->removeFromSuperlayer();
    const QImage without = render(*root, {100, 100}, 1);
    const QPointF otherMiddle = group->frame().topLeft() + QPointF(25, 55);
    EXPECT_EQ(alphaAt(without, otherMiddle.x(), 100 - otherMiddle.y()), 0);
}

TEST(LayerRendererTests, ALargeMostlyClearImageShowsItsVisiblePartWhereTheWholeImageWouldPutIt) {
    // 600 × 600 pixels, clear but for a red square in its top left quarter and a blue one at the
    // bottom right, drawn into a 60 × 60 layer: each lands where it would with the whole image.
    auto image = std::make_shared<QImage>(600, 600, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    {
        // The painter's scope ends before the image is handed to a layer, so all drawing into it
        // is finished by then.
        QPainter p(image.get());
        p.fillRect(QRect(100, 100, 100, 100), Qt::red);
        p.fillRect(QRect(450, 500, 50, 50), Qt::blue);
    }
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        fixtures::LayerTestClock t;
        auto root = rootLayer(t, flipped);
        auto picture = std::make_shared<Layer>(t.animator);
        // The frame runs from 20 to 80 and is centred in the root, so it covers the same screen
        // area in either host and the samples need no conversion.
        picture->setFrame({20, 20, 60, 60});
        picture->setContents(image);
        root->addSublayer(picture);
        // The same layer is drawn at ratio 1 and then at 2, so anything kept from the first
        // rendering must not spoil the second.
        for (double ratio : kRatios) {
            const QImage shot = render(*root, {100, 100}, ratio);
            // Upright in either host: the image's top row is at the top on screen.
            EXPECT_EQ(at(shot, 20 + 15, 20 + 15).rgb(), QColor(Qt::red).rgb()) << ratio;
            // Ten image pixels make one point. The blue square at pixels 450 to 500 across and 500
            // to 550 down therefore has its middle at (47.5, 52.5) in the layer.
            EXPECT_EQ(at(shot, 20 + 47.5, 20 + 52.5).rgb(), QColor(Qt::blue).rgb()) << ratio;
            // These two points are pixels (50, 50) and (300, 300), outside both squares. A visible
            // part stretched over the whole frame would put its colours in the wrong places.
            EXPECT_EQ(alphaAt(shot, 20 + 5, 20 + 5), 0);
            EXPECT_EQ(alphaAt(shot, 20 + 30, 20 + 30), 0);
        }
    }
}
