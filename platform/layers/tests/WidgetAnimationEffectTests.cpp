/*
 * Checks what an effect makes of a widget by reading pixels from a grab of its window. Each test
 * changes the effect's motion layer, lets the test clock settle or advance, and then looks at
 * points that should be black where the widget shows and white where the window does.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "platform/layers/LayerAnimations.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

using namespace quorin::layers;

namespace {

// A white 100 × 100 window holding a black 50 × 50 widget at its top left that the effect drives.
struct EffectFixture {
    // The window owns the child and the child owns the effect once it is set, so the plain
    // pointers need no cleanup. The clock is declared before the window and so outlives them all.
    explicit EffectFixture(HostFlipping flipping) {
        window.resize(100, 100);
        paint(window, Qt::white);
        child = new QWidget(&window);
        child->setGeometry(0, 0, 50, 50);
        paint(*child, Qt::black);
        effect = new WidgetAnimationEffect(t.animator, flipping);
        child->setGraphicsEffect(effect);
        t.settle();
        start = t.animator->now();
    }
    static void paint(QWidget& widget, QColor color) {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, color);
        widget.setPalette(palette);
        // Without this a child widget would not fill itself with its palette's window colour.
        widget.setAutoFillBackground(true);
    }
    QColor shownAt(int x, int y) {
        const QImage shot = window.grab().toImage();
        // A grab has the screen's pixel ratio, so logical points are scaled before a pixel is
        // read.
        const double r = shot.devicePixelRatio();
        return shot.pixelColor(int(x * r), int(y * r));
    }
    fixtures::LayerTestClock t;
    QWidget window;
    QWidget* child = nullptr;
    WidgetAnimationEffect* effect = nullptr;
    double start = 0;
};

}  // namespace

TEST(WidgetAnimationEffectTests, FadesTheWholeWidget) {
    EffectFixture f(HostFlipping::Flipped);
    EXPECT_EQ(f.shownAt(25, 25), QColor(Qt::black));
    f.effect->motion().setOpacity(1);
    fadeOpacity(f.effect->motion(), "fade", 0, 1);
    f.t.advanceTo(f.start, 0.5);
    // Black at half opacity over white gives 255 · 0.5, about 128.
    EXPECT_NEAR(f.shownAt(25, 25).red(), 128, 3);
    f.t.advanceTo(f.start, 1.1);
    EXPECT_EQ(f.shownAt(25, 25), QColor(Qt::white));
}

TEST(WidgetAnimationEffectTests, MovesTheWidgetTheWayItsHostIsFlipped) {
    for (auto flipping : {HostFlipping::Flipped, HostFlipping::Unflipped}) {
        EffectFixture f(flipping);
        // The position is an offset from the widget's own place. The widget then covers x 30 to
        // 80, and y 20 to 70 when flipped or -20 to 30 when not, so (70, 25) is black both ways.
        f.effect->motion().setPosition({30, 20});
        f.t.settle();
        const bool flipped = flipping == HostFlipping::Flipped;
        EXPECT_EQ(f.shownAt(10, 25), QColor(Qt::white)) << "moved right";
        EXPECT_EQ(f.shownAt(70, 25), QColor(Qt::black));
        // +20 is down where y grows downwards, up where it grows upwards.
        EXPECT_EQ(f.shownAt(70, flipped ? 65 : 5), QColor(Qt::black)) << flipped;
        EXPECT_EQ(f.shownAt(70, flipped ? 5 : 45), QColor(Qt::white)) << flipped;
    }
}

TEST(WidgetAnimationEffectTests, ScalesAboutTheWidgetsCentre) {
    EffectFixture f(HostFlipping::Flipped);
    // Half of 50 about the centre (25, 25) leaves 12.5 to 37.5, so (14, 14) is just inside.
    f.effect->motion().setTransform(Transform3D::scale(0.5, 0.5));
    f.t.settle();
    EXPECT_EQ(f.shownAt(25, 25), QColor(Qt::black));
    EXPECT_EQ(f.shownAt(5, 5), QColor(Qt::white)) << "the corner drew in towards the centre";
    EXPECT_EQ(f.shownAt(14, 14), QColor(Qt::black));
}
