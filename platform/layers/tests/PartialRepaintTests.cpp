// A host paints only where what its layers show changed: what those partial paints leave, frame by
// frame, must be what a whole drawing shows, and the parts asked for must stay small.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/layers/LayerAnimations.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/tests/ImageBackedHost.h"
#include "platform/layers/tests/LayerTestClock.h"

using namespace quorin::layers;

namespace partial {

// One frame at 60 per second. The pixel test runs twelve of them, 0.2 seconds in all, the same
// length as the slide and the stroke animation in the cases below.
constexpr double kFrame = 1.0 / 60;
constexpr QSize kHostSize(120, 90);

// How many device pixels differ, and the first of them.
struct Difference {
    // Zero means the images agree. Then `first` stays at its default (0, 0), so look at the count
    // before the position.
    int pixels = 0;
    QPoint first;
};

// Goes row by row, so the pixel it reports is the leftmost one in the topmost differing row. Only
// the size of `a` is read, so `b` has to be at least as large.
Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            if (d.pixels++ == 0) d.first = QPoint(x, y);
        }
    }
    return d;
}

// A picture larger than 512 x 512 pixels, clear but for a blob near one corner (what a sweep or a
// glow looks like to the host).
ImageRef cornerBlob() {
    auto image = std::make_shared<QImage>(600, 600, QImage::Format_ARGB32_Premultiplied);
    // A newly made QImage holds uninitialised pixels, so it has to be cleared before the ellipse
    // is drawn.
    image->fill(Qt::transparent);
    QPainter p(image.get());
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 160, 90));
    p.setPen(Qt::NoPen);
    // The ellipse takes up x 380 to 540 and y 60 to 180 of the 600 x 600 pixels and the rest stays
    // clear.
    p.drawEllipse(QRectF(380, 60, 160, 120));
    return image;
}

// What one run of a case works on. Steps reach layers by their index here, so the order in which a
// build registers them matters.
struct Scene {
    // Declared first, so it is destroyed after the layers that were made with its animator.
    fixtures::LayerTestClock t;
    LayerPtr root;
    std::vector<LayerPtr> layers;  // what a case's steps change
};

// One scenario of the pixel test: `build` runs once, before the first paint, and `step` once per
// frame.
struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    // Null where an animation alone makes the changes. The test checks for that before calling.
    std::function<void(Scene&, int frame)> step;  // before each frame's clock move
};

// Makes a filled layer and registers it in `layers`, but does not put it in the tree. The caller
// still has to add it as a sublayer or set it as a mask.
LayerPtr box(Scene& s, QRectF frame, QColor color, double radius = 0) {
    auto layer = fixtures::filledLayer(s.t.animator, frame, color, radius);
    s.layers.push_back(layer);
    return layer;
}

// One full turn about z, over and over. With 0.5 seconds a turn takes 30 frames, so the twelve
// frames of the test end in the middle of one.
BasicAnimation turning(double seconds) {
    BasicAnimation turn("transform.rotation.z");
    turn.to = 2 * std::numbers::pi;
    turn.duration = seconds;
    turn.repeatCount = kRepeatForever;
    return turn;
}

// The lambdas capture nothing and keep all their state in the Scene, so a case can be built afresh
// for each flipping. Several steps start from the value the build set: the first box begins at
// centre (5 + 20 / 2, 5 + 14 / 2) = (15, 12), which is where frame 0 puts it, and it first moves
// in frame 1, to (21.3, 15.7). Such fractional places give soft edges that a repaint has to cover
// too.
std::vector<Case> cases() {
    return {
        {"a box set to new places leaves none of itself behind",
         [](Scene& s) { s.root->addSublayer(box(s, {5, 5, 20, 14}, Qt::red)); },
         [](Scene& s, int f) { s.layers[0]->setPosition(QPointF(15 + f * 6.3, 12 + f * 3.7)); }},
        {"a box sliding by an animation in flight",
         [](Scene& s) {
             s.root->addSublayer(box(s, {4, 60, 16, 16}, Qt::blue, 5));
             // Lasts 0.2 seconds, so the box is under way through the twelve frames.
             movePosition(*s.layers[0], "slide", {100, 20}, 0.2);
         },
         nullptr},
        {"a large, mostly clear image turning in empty bounds",
         [](Scene& s) {
             auto sweep = std::make_shared<Layer>(s.t.animator);
             // Reaches 30 points past the host's side edge and 60 past its horizontal one, so part
             // of what turns lies outside the host.
             sweep->setFrame(QRectF(-30, -60, 150, 150));
             sweep->setContents(cornerBlob());
             sweep->add(turning(0.5), "turn");
             s.root->addSublayer(sweep);
         },
         nullptr},
        {"a mask moving over the layer it masks",
         [](Scene& s) {
             auto content = box(s, {10, 10, 100, 70}, QColor(200, 120, 20));
             // Becomes layers[1], the one the step moves. The content's own values stay as they
             // are, so what has to be repainted follows from the mask alone.
             auto mask = box(s, {0, 0, 30, 30}, Qt::black, 15);
             content->setMask(mask);
             s.root->addSublayer(content);
         },
         [](Scene& s, int f) { s.layers[1]->setPosition(QPointF(15 + f * 5.5, 15 + f * 2.5)); }},
        {"a blurred shadow moving and fading with its layer",
         [](Scene& s) {
             auto disc = box(s, {20, 40, 30, 30}, Qt::white, 15);
             disc->setShadowOpacity(0.8);
             disc->setShadowRadius(4);
             // The offset and the blur put the shadow partly outside the disc's frame. Repainting
             // the frame alone would leave bits of shadow behind.
             disc->setShadowOffset(QSizeF(0, -8));
             s.root->addSublayer(disc);
         },
         [](Scene& s, int f) {
             s.layers[0]->setPosition(QPointF(35 + f * 4, 55 - f * 2));
             // Falls from 0.8 to 0.25 at frame 11, so the shadow is still visible at the end.
             s.layers[0]->setShadowOpacity(0.8 - f * 0.05);
         }},
        {"sublayers of a parent that turns and fades as a group",
         [](Scene& s) {
             auto parent = box(s, {35, 20, 50, 50}, QColor(90, 90, 200, 200));
             // Spans x 30 to 70 in a parent 50 wide, so it sticks out by 20 and sweeps over pixels
             // the parent itself does not reach. It has no animation of its own: its pixels change
             // through the parent.
             parent->addSublayer(box(s, {30, 30, 40, 10}, Qt::yellow));
             parent->add(turning(1), "turn");
             fadeOpacity(*parent, "fade", 0.3, 0.3);
             s.root->addSublayer(parent);
         },
         nullptr},
        {"a clip that shrinks over a larger sublayer",
         [](Scene& s) {
             auto clip = std::make_shared<Layer>(s.t.animator);
             // With the anchor in the corner, the step's smaller bounds leave that corner in place
             // and pull in the opposite edges. Frame 11 still leaves 100 - 77 = 23 by 70 - 44 =
             // 26.
             clip->setAnchorPoint(QPointF(0, 0));
             clip->setFrame(QRectF(10, 10, 100, 70));
             clip->setMasksToBounds(true);
             clip->addSublayer(box(s, {-10, -10, 140, 100}, Qt::darkGreen));
             // Registered after the box inside it, so the clip is layers[1].
             s.layers.push_back(clip);
             s.root->addSublayer(clip);
         },
         [](Scene& s, int f) { s.layers[1]->setBounds(QRectF(0, 0, 100 - f * 7, 70 - f * 4)); }},
        {"layers hidden, removed, added back and reordered",
         [](Scene& s) {
             s.root->addSublayer(box(s, {10, 10, 40, 40}, Qt::red));
             s.root->addSublayer(box(s, {30, 30, 40, 40}, Qt::green));
             s.root->addSublayer(box(s, {50, 20, 40, 40}, Qt::blue));
         },
         [](Scene& s, int f) {
             s.layers[0]->setHidden(f % 2 == 1);
             // Runs in a cycle of three: frame 1 takes the green box out, frame 2 adds it back,
             // frame 3 leaves it in. `layers` shares ownership, so the box lives on while it is
             // out of the tree.
             if (f % 3 == 1) s.layers[1]->removeFromSuperlayer();
             if (f % 3 == 2) s.root->addSublayer(s.layers[1]);
             // Comes after the removal and the adding back, so the index counts the sublayers as
             // they stand in this frame. In frame 1 those are red and blue alone.
             s.root->insertSublayer(s.layers[2], std::size_t(f % 2));
         }},
        {"plain containers of overlapping boxes swapping places in the drawing order",
         [](Scene& s) {
             for (QColor color : {QColor(Qt::red), QColor(Qt::blue)}) {
                 auto container = std::make_shared<Layer>(s.t.animator);
                 container->setFrame(QRectF(0, 0, 120, 90));
                 // The boxes share x 45 to 70 and y 35 to 60, and only there does the drawing
                 // order show.
                 container->addSublayer(box(s, color == Qt::red ? QRectF(20, 20, 50, 40) : QRectF(45, 35, 50, 40), color));
                 // Each box registers itself before its container does, so indices 0 and 2 are the
                 // boxes and 1 and 3 the containers.
                 s.layers.push_back(container);
                 s.root->addSublayer(container);
             }
         },
         [](Scene& s, int f) {
             s.root->insertSublayer(s.layers[f % 2 == 0 ? 1 : 3], 0);
             // A second way to change the order, besides the index. In frame 2 the red container
             // goes to index 0 while the blue one drops to z -1.
             s.layers[3]->setZPosition(f % 3 == 2 ? -1 : 0);
         }},
        {"a plain clipping layer whose corners round and straighten",
         [](Scene& s) {
             auto clip = std::make_shared<Layer>(s.t.animator);
             clip->setFrame(QRectF(15, 10, 90, 70));
             // The clip has no colour of its own and its sublayer reaches 5 past it on each side,
             // so a new corner radius shows only in what is cut from the sublayer. The radius goes
             // 4, 6, 8, then 0 at frame 3, then 12.
             clip->setMasksToBounds(true);
             clip->addSublayer(box(s, {-5, -5, 100, 80}, Qt::darkCyan));
             s.layers.push_back(clip);
             s.root->addSublayer(clip);
         },
         [](Scene& s, int f) { s.layers[1]->setCornerRadius(f % 4 == 3 ? 0 : 4 + f * 2); }},
        {"a shape whose stroke end animates",
         [](Scene& s) {
             auto ring = std::make_shared<ShapeLayer>(s.t.animator);
             ring->setFrame(QRectF(20, 10, 70, 70));
             QPainterPath path;
             // The 6 wide stroke reaches 3 to either side of the path, from 2 to 68, and so stays
             // within the 70 wide frame.
             path.addEllipse(QRectF(5, 5, 60, 60));
             ring->setPath(path);
             ring->setFillColor(QColor());
             ring->setStrokeColor(Qt::magenta);
             ring->setLineWidth(6);
             BasicAnimation grow("strokeEnd");
             grow.from = 0.0;
             grow.to = 1.0;
             grow.duration = 0.2;
             ring->add(grow, "grow");
             s.root->addSublayer(ring);
         },
         nullptr},
    };
}

}  // namespace partial

// Keeps one host going by partial paints and compares its pixels after each frame with a whole
// drawing of the same tree. An area that changed without being asked for keeps its old pixels and
// shows up as a difference.
TEST(PartialRepaintTests, WhatPartialPaintsLeaveIsWhatAWholeDrawingShowsFrameByFrame) {
    for (auto flipping : {HostFlipping::Unflipped, HostFlipping::Flipped}) {
        for (const partial::Case& c : partial::cases()) {
            SCOPED_TRACE(std::string(c.name) + (flipping == HostFlipping::Flipped ? " (flipped)" : " (unflipped)"));
            // Declared before the host, so the clock and its animator outlive it.
            partial::Scene s;
            fixtures::ImageBackedHost host(s.t.animator, flipping, partial::kHostSize, 2);
            s.root = host.rootLayer();
            s.root->setBackgroundColor(QColor(233, 234, 238));
            c.build(s);
            s.t.settle();
            // The frames below paint parts over this picture, so it has to be complete to begin
            // with.
            ASSERT_EQ(host.paintRequested(), QRegion(QRect(QPoint(), partial::kHostSize))) << "the first paint is whole";
            // A host that repainted everything each time would pass the pixel comparison. This
            // shows that partial paints took place.
            bool anyPartial = false;
            for (int f = 0; f < 12; ++f) {
                if (c.step) c.step(s, f);
                s.t.advance(partial::kFrame);
                const QRegion painted = host.paintRequested();
                // Neither an empty request nor a whole one counts. One frame in between is enough
                // for the case.
                anyPartial = anyPartial || (!painted.isEmpty() && painted != QRegion(QRect(QPoint(), partial::kHostSize)));
                const partial::Difference d = partial::compare(host.pixels(), host.paintWhole());
                ASSERT_EQ(d.pixels, 0) << "frame " << f << ": first at device pixel " << d.first.x() << ", " << d.first.y();
            }
            EXPECT_TRUE(anyPartial) << "some frame painted less than the whole host";
        }
    }
}

// Moves one of two layers and checks the requested region against places worked out by hand. The
// new centre (60, 40) puts the layer at y 30 to 50, which is widget rows 90 - 50 = 40 to 60.
TEST(PartialRepaintTests, AMoveAsksForWhereTheLayerWasAndIsAndNothingElse) {
    // Unflipped, y grows upwards: a layer at y 10 to 30 lies at widget rows 60 to 80.
    fixtures::LayerTestClock t;
    fixtures::ImageBackedHost host(t.animator, HostFlipping::Unflipped, partial::kHostSize, 2);
    auto moving = fixtures::filledLayer(t.animator, {10, 10, 20, 20}, Qt::red);
    auto still = fixtures::filledLayer(t.animator, {80, 60, 20, 20}, Qt::blue);
    host.rootLayer()->addSublayer(moving);
    host.rootLayer()->addSublayer(still);
    t.settle();
    // Uses up the first, whole paint, so that the next region holds the move alone.
    host.paintRequested();

    moving->setPosition(QPointF(60, 40));
    t.settle();
    const QRegion asked = host.paintRequested();
    EXPECT_TRUE(asked.contains(QRect(10, 60, 20, 20))) << "where it was";
    EXPECT_TRUE(asked.contains(QRect(50, 40, 20, 20))) << "where it is";
    // The still layer lies at columns 80 to 100 and rows 10 to 30. The rectangle is 2 smaller on
    // each side, so a small margin around a repaint elsewhere is no failure.
    EXPECT_FALSE(asked.intersects(QRect(82, 12, 16, 16))) << "the still layer";
    EXPECT_FALSE(asked.intersects(QRect(0, 0, 40, 20))) << "a corner nothing touched";

    t.advance(0.5);
    EXPECT_TRUE(host.paintRequested().isEmpty()) << "nothing changed: nothing to paint";
}

// Animates a value without visible effect over a frame and expects no paint, then gives the same
// layer a background and a fade and expects one.
TEST(PartialRepaintTests, AValueOnlyDisplayReadsAsksForNoPaint) {
    // A custom value that only drives display() (no kAffectsContent) changes no pixel by itself.
    class Ticking : public Layer {
    public:
        explicit Ticking(std::shared_ptr<Animator> animator) : Layer(std::move(animator)) {
            // Declared in the constructor, so the property is known before an animation is added
            // for it.
            declareProperty({"phase", 0.0, kAnimatable | kNeedsDisplay});
        }
    };
    fixtures::LayerTestClock t;
    fixtures::ImageBackedHost host(t.animator, HostFlipping::Flipped, partial::kHostSize, 1);
    auto ticking = std::make_shared<Ticking>(t.animator);
    ticking->setFrame(QRectF(0, 0, 120, 90));
    host.rootLayer()->addSublayer(ticking);
    BasicAnimation phase("phase");
    phase.to = 1.0;
    phase.duration = 1;
    ticking->add(phase, "phase");
    t.settle();
    host.paintRequested();
    t.advance(partial::kFrame);
    EXPECT_TRUE(host.paintRequested().isEmpty());
    // Its background is drawn: the same animation now shows.
    ticking->setBackgroundColor(Qt::red);
    // Opacity changes pixels now that there is a background to fade, while the phase animation
    // goes on running.
    BasicAnimation fade("opacity");
    fade.to = 0.5;
    fade.duration = 1;
    ticking->add(fade, "fade");
    t.advance(partial::kFrame);
    // Drops the paint that the new background brought about. The region checked next comes from
    // one more frame of the fade, and the layer is as large as the host.
    host.paintRequested();
    t.advance(partial::kFrame);
    EXPECT_EQ(host.paintRequested(), QRegion(QRect(QPoint(), partial::kHostSize)));
}

namespace partial {

// The regions of the paint events a widget receives.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        // Lets the event through, so the widget still paints.
        return false;
    }
    std::vector<QRegion> regions;
};

// Several rounds, because one event leads to the next: a change posts a look at the tree, the look
// calls update(), and that brings the paint.
void deliverEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Lets the event loop run (a second at most) until a paint covers `rect`.
bool waitForPaintOf(const PaintRegions& paints, const QRect& rect) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000) {
        // Looks before it waits, so paints recorded earlier count too. A caller that wants a new
        // one clears `regions` first.
        for (const QRegion& region : paints.regions) {
            if (region.contains(rect)) return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A short rest between rounds, so that waiting for a timer does not keep the processor
        // busy.
        QThread::msleep(2);
    }
    return false;
}

}  // namespace partial

// Runs a real widget through the event loop, in two halves: an ordinary move, then a move that a
// grab sees before the window does.
TEST(PartialRepaintTests, AShownWindowRepaintsTheChangedPartAndAGrabLeavesItThatRepaint) {
    fixtures::LayerTestClock t;
    LayerHostWidget host(t.animator, HostFlipping::Flipped);
    host.resize(partial::kHostSize);
    auto moving = fixtures::filledLayer(t.animator, {10, 10, 20, 20}, Qt::red);
    host.rootLayer()->addSublayer(moving);
    host.show();
    partial::deliverEvents();
    t.settle();
    partial::deliverEvents();
    // Installed after the window has shown and settled, so the first paints are not counted.
    partial::PaintRegions paints(host);

    moving->setPosition(QPointF(70, 50));
    t.settle();
    partial::deliverEvents();
    ASSERT_EQ(paints.regions.size(), 1u);
    EXPECT_TRUE(paints.regions[0].contains(QRect(10, 10, 20, 20)));
    EXPECT_TRUE(paints.regions[0].contains(QRect(60, 40, 20, 20)));
    EXPECT_FALSE(paints.regions[0].intersects(QRect(90, 0, 30, 20)));

    // A grab paints elsewhere before the window looked at the change: the window still repaints it.
    paints.regions.clear();
    moving->setPosition(QPointF(20, 70));
    t.settle();
    // Comes before the queued look has run, so the grab's paint is the one that takes the change
    // from the damage record. As it does not paint on the window's backing store, the host keeps
    // the whole change as left over and asks for it later.
    host.grab();
    // The grab sends a paint event of its own, which must not pass for the window's.
    paints.regions.clear();
    EXPECT_TRUE(partial::waitForPaintOf(paints, QRect(10, 60, 20, 20)));
}

namespace partial {

// A host whose paints move its box on (as an animation moves on between the frame that asked for
// a paint and the paint).
class MovingWhilePainting : public LayerHostWidget {
public:
    MovingWhilePainting(std::shared_ptr<Animator> animator, LayerPtr box) : LayerHostWidget(std::move(animator), HostFlipping::Flipped), box_(std::move(box)) {}
    bool moving = false;
    using LayerHostWidget::setLeftoverDelay;

protected:
    void prepareToDraw(double) override {
        // Runs inside the paint, before its commit. The host ignores display requests at that
        // point, so the move can reach the window only through what the paint leaves over. Each
        // paint adds another 30 while `moving` is set.
        if (moving) box_->setPosition(box_->position() + QPointF(30, 0));
    }

private:
    LayerPtr box_;
};

}  // namespace partial

// The fade asks for the box's place at x 0 to 20, and the paint itself moves the box to x 30 to
// 50. That new place has to wait for the leftover timer, or each paint would bring on the next.
TEST(PartialRepaintTests, WhatChangesDuringAPaintOutsideItsRegionIsPaintedLaterNotAtOnce) {
    fixtures::LayerTestClock t;
    auto box = fixtures::filledLayer(t.animator, {0, 0, 20, 20}, Qt::red);
    partial::MovingWhilePainting host(t.animator, box);
    host.resize(partial::kHostSize);
    host.rootLayer()->addSublayer(box);
    host.show();
    partial::deliverEvents();
    t.settle();
    partial::deliverEvents();
    partial::PaintRegions paints(host);

    // Long enough that only a paint asked for at once could come while the events are delivered,
    // however slow the machine.
    host.setLeftoverDelay(std::chrono::minutes(1));
    host.moving = true;
    box->setOpacity(0.5);
    t.settle();
    partial::deliverEvents();
    ASSERT_EQ(paints.regions.size(), 1u) << "a paint that moved the box asks for no paint at once";
    EXPECT_FALSE(paints.regions[0].intersects(QRect(40, 0, 10, 20)));
    // Switched off before the wait, so the later paint finds the box where the first one put it.
    host.moving = false;
    // Setting the interval of a running QTimer starts it again with the new one, so the minute
    // already under way is cut short.
    host.setLeftoverDelay(std::chrono::milliseconds(33));
    EXPECT_TRUE(partial::waitForPaintOf(paints, QRect(30, 0, 20, 20))) << "where the paint moved it";
}
