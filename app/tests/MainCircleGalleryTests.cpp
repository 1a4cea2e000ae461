#include <gtest/gtest.h>

#include <QImage>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNCircleBackgroundView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNConcentricCirclesLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNOperationsProgressLayer.h"
#include "app/tests/MainCircleTestKit.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {
namespace {

using maincircle_testing::advanceInFrames;
using maincircle_testing::scriptedRandom;

const QColor kBackdrop(0xE9, 0xEA, 0xEE);

// At ratios 1 and 2, saved as "<name>@1x" and "@2x" when screenshots are asked for; answers the
// first. The second ratio only for the pictures: the checks read the first.
QImage shootWidget(QWidget& widget, const QString& name) {
    QImage one = testkit::renderWidget(widget, 1);
    testkit::saveScreenshot(one, name + QStringLiteral("@1x"));
    if (!testkit::screenshotDirectory().isEmpty()) testkit::saveScreenshot(testkit::renderWidget(widget, 2), name + QStringLiteral("@2x"));
    return one;
}

// A scene in an unflipped host (y grows upwards, as the circle's layers are written for).
struct Scene {
    explicit Scene(QSize size) : host(t.animator, layers::HostFlipping::Unflipped) {
        host.resize(size);
        host.rootLayer()->setBackgroundColor(kBackdrop);
    }
    std::shared_ptr<QNMainCircleLayer> disc(QPointF centre, double side, std::int64_t fill, std::int64_t shadow, bool bordered) {
        auto circle = QNMainCircleLayer::layer(t.animator);
        circle->setBounds(QRectF(0, 0, side, side));
        circle->setPosition(centre);
        // The shadow first: the dark fill then takes it away.
        circle->setShadowType(shadow);
        circle->setBackgroundType(fill);
        circle->setBordered(bordered);
        host.rootLayer()->addSublayer(circle);
        return circle;
    }
    QImage shoot(const QString& name) {
        t.settle();
        return shootWidget(host, name);
    }
    // Screen points: y grows downwards from the top, as in the image.
    static QColor at(const QImage& image, double x, double y) { return testkit::colorAt(image, QPointF(x, y)); }

    layers::fixtures::LayerTestClock t;
    layers::LayerHostWidget host;
};

TEST(MainCircleGalleryTests, FillsShadowsAndBorderAsTheyShowOnScreen) {
    struct Fill {
        const char* name;
        std::int64_t type;
    };
    for (const Fill& fill : {Fill{"light", QNMainCircleBackgroundTypeLight}, Fill{"dark", QNMainCircleBackgroundTypeDark},
                             Fill{"pale", QNMainCircleBackgroundTypePale}}) {
        SCOPED_TRACE(fill.name);
        Scene s(QSize(640, 200));
        // Pressed, Normal, Raised, and Normal with the border; discs 110 across centred at y 100.
        s.disc({80, 100}, 110, fill.type, QNMainCircleShadowTypePressed, false);
        s.disc({240, 100}, 110, fill.type, QNMainCircleShadowTypeNormal, false);
        s.disc({400, 100}, 110, fill.type, QNMainCircleShadowTypeRaised, false);
        s.disc({560, 100}, 110, fill.type, QNMainCircleShadowTypeNormal, true);
        const QImage shot = s.shoot(QStringLiteral("main-circle-%1").arg(QLatin1String(fill.name)));
        const bool dark = fill.type == QNMainCircleBackgroundTypeDark;
        const QColor below = Scene::at(shot, 240, 100 + 55 + 8), above = Scene::at(shot, 240, 100 - 55 - 8);
        if (dark) {
            EXPECT_EQ(below.rgb(), kBackdrop.rgb()) << "the dark disc casts no shadow";
        } else {
            EXPECT_LT(below.lightness(), above.lightness() - 6) << "the shadow falls below the disc";
        }
        // The first gradient colour is at the bottom.
        EXPECT_LT(Scene::at(shot, 240, 100 + 45).lightness(), Scene::at(shot, 240, 100 - 45).lightness());
        // The border: a dark line just under the bordered disc, none beside the plain one.
        const QColor bordered = Scene::at(shot, 560, 100 + 55.5), plain = Scene::at(shot, 240, 100 + 55.5);
        if (!dark) EXPECT_LT(bordered.lightness(), plain.lightness()) << "the border shows under the disc";
    }
}

TEST(MainCircleGalleryTests, TheDarkFillShowsItsInnerShadowAlongTheTopInsideTheEdge) {
    Scene s(QSize(200, 200));
    auto circle = s.disc({100, 100}, 160, QNMainCircleBackgroundTypeDark, QNMainCircleShadowTypeNormal, false);
    const QImage withShadow = s.shoot(QStringLiteral("main-circle-dark-inner-shadow"));
    circle->innerShadowLayer()->setHidden(true);
    s.t.settle();
    const QImage without = testkit::renderWidget(s.host, 1);
    // The disc's top edge is at y 20 on screen.
    EXPECT_LT(Scene::at(withShadow, 100, 21).lightness(), Scene::at(without, 100, 21).lightness() - 5)
        << "the shadow reaches inside the top edge";
    EXPECT_EQ(Scene::at(withShadow, 100, 179).rgb(), Scene::at(without, 100, 179).rgb()) << "and not the bottom one";
    EXPECT_EQ(Scene::at(withShadow, 100, 100).rgb(), Scene::at(without, 100, 100).rgb()) << "the middle is untouched";
}

TEST(MainCircleGalleryTests, RingsPerPositionAndTheOperationsParts) {
    const auto images = mainCircleImages(app::applicationNamedImages(), 1);
    struct Position {
        const char* name;
        std::int64_t position;
    };
    for (const Position& p : {Position{"center", QNMainCirclePositionCenter}, Position{"regular", QNMainCirclePositionRegular},
                              Position{"shifted-left", QNMainCirclePositionShiftedLeft}}) {
        SCOPED_TRACE(p.name);
        Scene s(QSize(640, 400));
        auto rings = std::make_shared<QNConcentricCirclesLayer>(s.t.animator);
        layers::embedLayer(*s.host.rootLayer(), rings);
        rings->setMainCircleXCenterMultiplier(0.7);
        rings->setMainCircleProgressType(QNMainCircleProgressTypeEstimation, false);
        rings->setCirclesPosition(p.position, false);
        const QImage shot = s.shoot(QStringLiteral("rings-%1").arg(QLatin1String(p.name)));
        if (p.position == QNMainCirclePositionCenter) {
            // The smallest ring crosses the vertical through the middle 132.5 points above it.
            const QColor onRing = Scene::at(shot, 320, 200 - 132.5), between = Scene::at(shot, 320, 200 - 145);
            EXPECT_NE(onRing.rgb(), between.rgb());
            EXPECT_EQ(between.rgb(), kBackdrop.rgb());
        }
    }

    struct Operation {
        const char* name;
        std::vector<std::int64_t> types;
        double value;
        double seconds;
    };
    for (const Operation& o : {Operation{"scanning-0.4", {QNMainCircleProgressTypeScanning}, 0.4, 1.5},
                               Operation{"radar-mid-turn", {QNMainCircleProgressTypeEstimation}, 0, 0.5 + 1.9},
                               Operation{"nothing-cleaned", {QNMainCircleProgressTypeCleaning, QNMainCircleProgressTypeNothingCleaned}, 1.0, 0.5}}) {
        SCOPED_TRACE(o.name);
        // Drawn with the operation and again without its progress (value 0).
        auto draw = [&](bool withValue) {
            Scene s(QSize(640, 400));
            auto rings = std::make_shared<QNConcentricCirclesLayer>(s.t.animator);
            layers::embedLayer(*s.host.rootLayer(), rings);
            // As the circle view stacks them: the rings, the operation, the disc on top.
            auto ops = std::make_shared<QNOperationsProgressLayer>(s.t.animator, images, scriptedRandom({3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8}));
            ops->setBounds(QRectF(0, 0, 2400, 2400));
            ops->setPosition(QPointF(320, 200));
            s.host.rootLayer()->addSublayer(ops);
            s.disc({320, 200}, 220, QNMainCircleBackgroundTypeLight, QNMainCircleShadowTypeNormal, false);
            rings->setMainCircleXCenterMultiplier(1);
            rings->setCirclesPosition(QNMainCirclePositionRegular, false);
            for (std::int64_t type : o.types) {
                rings->setMainCircleProgressType(type, false);
                ops->setMainCircleProgressType(type, false, [] {});
            }
            ops->setProgressValue(withValue ? o.value : 0);
            advanceInFrames(s.t, o.seconds);
            if (std::string_view(o.name) == "radar-mid-turn") {
                EXPECT_NE(ops->currentRadar(), nullptr);
                if (ops->currentRadar()) EXPECT_GT(ops->currentRadar()->sublayers().size(), 3u) << "the sweep and a few dots";
            }
            return withValue ? s.shoot(QStringLiteral("operations-%1").arg(QLatin1String(o.name))) : (s.t.settle(), testkit::renderWidget(s.host, 1));
        };
        const QImage shot = draw(true);
        if (std::string_view(o.name) == "scanning-0.4") {
            const QImage empty = draw(false);
            // The ring (238 across, inset 15, 28 wide) shows between the disc's edge (radius 110)
            // and its own outer edge (118); it fills clockwise from 12 o'clock: 3 o'clock is filled,
            // 9 o'clock is not.
            const double r = 114;
            EXPECT_GT(std::abs(Scene::at(shot, 320 + r, 200).hue() - Scene::at(empty, 320 + r, 200).hue()) +
                          std::abs(Scene::at(shot, 320 + r, 200).saturation() - Scene::at(empty, 320 + r, 200).saturation()),
                      40)
                << "filled in the ring's colours";
            EXPECT_EQ(Scene::at(shot, 320 - r, 200).rgb(), Scene::at(empty, 320 - r, 200).rgb());
            EXPECT_EQ(Scene::at(shot, 320, 200 - r).rgb() == Scene::at(empty, 320, 200 - r).rgb(), false) << "from 12 o'clock";
        }
    }
}

TEST(MainCircleGalleryTests, TheDiscGrownSixPointThreeTimesKeepsASharpEdge) {
    // Dark and without a border: nothing but the disc's own edge lies along its rim.
    Scene s(QSize(300, 300));
    auto circle = s.disc({150, 150}, 40, QNMainCircleBackgroundTypeDark, QNMainCircleShadowTypeNormal, false);
    circle->setTransform(layers::Transform3D::scale(6.3, 6.3, 6.3));
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        s.t.settle();
        const QImage shot = testkit::renderWidget(s.host, ratio);
        const double edge = 150 + 20 * 6.3;
        EXPECT_EQ(Scene::at(shot, edge + 1.5, 150).rgb(), kBackdrop.rgb()) << "drawn through the whole transform, not magnified";
        EXPECT_GT(std::abs(Scene::at(shot, edge - 1.5, 150).lightness() - kBackdrop.lightness()), 60);
    }
}

TEST(MainCircleGalleryTests, TheGradientBackgroundViewRunsFromDarkAtTheBottomToLightAtTheTop) {
    layers::fixtures::LayerTestClock t;
    QNGradientBackgroundView view(t.animator);
    view.resize(100, 200);
    t.settle();
    const QImage shot = testkit::renderWidget(view, 1);
    EXPECT_LT(std::abs(Scene::at(shot, 50, 199).red() - 0x6A), 3);
    EXPECT_LT(std::abs(Scene::at(shot, 50, 0).red() - 0xAA), 3);
    EXPECT_EQ(Scene::at(shot, 50, 100).alpha(), 255) << "opaque";
}


// The circle view as the detection window shows it, 1000 × 700 on the window's backdrop.
struct CircleScene {
    CircleScene() : view(t.animator, mainCircleImages(app::applicationNamedImages(), 1), &window) {
        window.resize(1000, 700);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kBackdrop);
        window.setPalette(palette);
        view.setGeometry(0, 0, 1000, 700);
        view.setMainCircleXCenterMultiplier(0.6);
    }
    QImage shoot(const QString& name) {
        advanceInFrames(t, 0.5);
        t.settle();
        return shootWidget(window, name);
    }

    layers::fixtures::LayerTestClock t;
    QWidget window;
    QNCircleBackgroundView view;
};

TEST(MainCircleGalleryTests, TheCircleInEachPosition) {
    struct Position {
        const char* name;
        std::int64_t position;
        double centreX;
    };
    for (const Position& p : {Position{"center", QNMainCirclePositionCenter, 500}, Position{"regular", QNMainCirclePositionRegular, 300},
                              Position{"shifted-left", QNMainCirclePositionShiftedLeft, -42}, Position{"background", QNMainCirclePositionBackground, 500}}) {
        SCOPED_TRACE(p.name);
        CircleScene s;
        s.view.setMainCirclePosition(p.position);
        s.view.setMainCircleScale(p.position == QNMainCirclePositionShiftedLeft ? 4.31 : 1.0);
        s.view.setDiagramHidden(true);
        const QImage shot = s.shoot(QStringLiteral("circle-view-%1").arg(QLatin1String(p.name)));
        if (p.centreX > 0) {
            // The light disc's middle, and its edge 110 points to the right.
            EXPECT_GT(Scene::at(shot, p.centreX, 350).lightness(), 225);
            EXPECT_LT(Scene::at(shot, p.centreX + 125, 350).lightness(), Scene::at(shot, p.centreX + 100, 350).lightness());
        } else {
            EXPECT_GT(Scene::at(shot, 300, 350).lightness(), 225) << "the enlarged disc reaches in from the left";
        }
    }
}

TEST(MainCircleGalleryTests, TheDiagramWithFiveCategoriesOneHovered) {
    CircleScene s;
    s.view.setMainCirclePosition(QNMainCirclePositionRegular);
    s.view.setDiagramHidden(false);
    auto statistician = std::make_shared<DuplicatesStatistician>();
    const std::vector<std::pair<FilteringCriterion, std::int64_t>> rows{{FilteringCriterion::images, 5'000'000}, {FilteringCriterion::video, 3'000'000},
                                                                       {FilteringCriterion::audio, 1'500'000}, {FilteringCriterion::documents, 400'000},
                                                                       {FilteringCriterion::archives, 100'000}};
    for (const auto& [criterion, size] : rows)
        statistician->addStatistics(std::make_shared<DuplicatesStatistics>(std::make_shared<FilteringCriterionBox>(criterion), size, 2, 0, 0));
    s.view.setDuplicatesStatistician(statistician);
    const QImage plain = s.shoot(QStringLiteral("diagram-five"));
    // The ring (radius 101, 25 wide, around 300, 350) shows beyond the disc (radius 110) up to 113.5.
    // Just above 3 o'clock: the first, largest category.
    const QColor first = Scene::at(plain, 300 + 112, 348);
    EXPECT_LT(std::abs(first.hue() - QNDiagramDataDescriptor::palette()[0].hue()), 8);
    // The second segment starts past 12 o'clock, since the first takes about half the ring.
    const QColor top = Scene::at(plain, 295, 350 - 112);
    EXPECT_LT(std::abs(top.hue() - QNDiagramDataDescriptor::palette()[0].hue()), 8);

    // Hover the first segment: it grows by a tenth and glows.
    QMouseEvent move(QEvent::MouseMove, QPointF(300 + 101, 345), s.view.mapToGlobal(QPointF(401, 345)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&s.view, &move);
    advanceInFrames(s.t, 0.35);
    QApplication::sendEvent(&s.view, &move);
    const QImage hovered = s.shoot(QStringLiteral("diagram-five-first-hovered"));
    ASSERT_NE(s.view.hoveredSegment(), nullptr);
    EXPECT_EQ(s.view.hoveredSegment()->objectValue->filteringCriterion()->boxed(), FilteringCriterion::images);
    // Beyond the ring's outer edge at rest (113.5), inside it grown by 1.1 (124.85).
    EXPECT_NE(Scene::at(hovered, 300 + 120, 345).rgb(), Scene::at(plain, 300 + 120, 345).rgb());
}

TEST(MainCircleGalleryTests, TheArrowButtonShowsAPlusOrAnArrowOverTheCircle) {
    for (bool arrow : {false, true}) {
        SCOPED_TRACE(arrow);
        CircleScene s;
        s.view.setMainCirclePosition(QNMainCirclePositionCenter);
        s.view.setDiagramHidden(true);
        auto* button = new QNMorphingArrowButton(s.t.animator, &s.window);
        button->setGeometry(500 - 110, 350 - 110, 220, 220);
        button->setHostingLayer(s.view.arrowButtonHost());
        if (arrow) button->morphIn();
        const QImage shot = s.shoot(QStringLiteral("arrow-button-%1").arg(arrow ? QStringLiteral("arrow") : QStringLiteral("plus")));
        const QColor sign = QNMorphingArrowLayer::signColor();
        auto isSign = [&](double x, double y) {
            const QColor c = Scene::at(shot, x, y);
            return std::abs(c.red() - sign.red()) + std::abs(c.green() - sign.green()) + std::abs(c.blue() - sign.blue()) < 40;
        };
        EXPECT_TRUE(isSign(500, 350 - 30)) << "the vertical line";
        // The bar crosses the line two points below the middle; the arrow head's right side runs up
        // from the apex 46 points below the middle.
        EXPECT_EQ(isSign(500 - 30, 350 + 2), !arrow);
        EXPECT_EQ(isSign(513, 384), arrow);
    }
}

}  // namespace
}  // namespace quorin
