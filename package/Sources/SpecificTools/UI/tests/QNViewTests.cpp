/*
 * Checks three kinds of view: a rounded view with background and border, an event catcher that
 * shields what lies beneath it, and a container that turns its layer content. The drawing tests
 * render a view to an image, mostly at scales 1 and 2, and compare single pixels. The catcher test
 * works on a real window with a button and a text field, and sends input before and after covering
 * them. PointerEventCounter shows there whether any pointer event escapes to the parent.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "SpecificTools/UI/Views/QNEventCatcherView.h"
#include "SpecificTools/UI/Views/QNLayerHostingContainerView.h"
#include "SpecificTools/UI/Views/QNView.h"
#include "SpecificTools/UI/tests/UITestSupport.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

using testkit::colorAt;
using testkit::renderWidget;

// Counts the mouse presses and wheel turns that reach a widget itself, propagated ones included.
class PointerEventCounter : public QObject {
public:
    // The filter sees each event before the widget does and returns false, so counting does not
    // change how the event is handled.
    explicit PointerEventCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel) ++count;
        return false;
    }
    int count = 0;
};

TEST(QNViewTests, ARoundedViewClipsItsSubviewsAndDrawsItsBorderOverThem) {
    QNView view;
    view.resize(40, 40);
    view.setCornerRadius(8);
    view.setBorderWidth(0.5);
    // A widget mask is a region of whole pixels and cuts without antialiasing, so the view sets
    // none while it has no subviews to clip.
    EXPECT_TRUE(view.mask().isEmpty()) << "with nothing to clip the rounded drawing keeps its soft edge";
    view.setBorderWidth(0);
    auto* child = new QWidget(&view);
    child->setAutoFillBackground(true);
    child->setPalette(QPalette(Qt::red));
    // Covers the view right into its corners, so a transparent corner in the image can only come
    // from clipping.
    child->setGeometry(0, 0, 40, 40);
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage shot = renderWidget(view, ratio);
        // This point is about 10.6 px from the centre of the corner's circle at (8, 8), beyond the
        // radius of 8.
        EXPECT_EQ(colorAt(shot, {0.5, 0.5}).alpha(), 0) << "the corner lies outside the rounded shape";
        EXPECT_EQ(colorAt(shot, {20, 20}), QColor(Qt::red));
        EXPECT_EQ(colorAt(shot, {20, 0.5}), QColor(Qt::red)) << "the straight edge is not clipped";
    }
    view.setBorderColor(Qt::blue);
    view.setBorderWidth(4);
    new QWidget(&view);  // added later, still under the border
    const QImage bordered = renderWidget(view, 1);
    EXPECT_EQ(colorAt(bordered, {20, 1}), QColor(Qt::blue));
    EXPECT_EQ(colorAt(bordered, {20, 20}), QColor(Qt::red));
}

TEST(QNViewTests, ABackgroundChangeShowsAtTheNextPaintWithoutAnimating) {
    QNView view;
    view.resize(10, 10);
    view.setBackgroundColor(Qt::green);
    // No time passes between setting the colour and rendering, so a colour still in transition
    // would fail the exact comparison.
    EXPECT_EQ(colorAt(renderWidget(view, 1), {5, 5}), QColor(Qt::green));
    view.setBackgroundColor(Qt::blue);
    EXPECT_EQ(colorAt(renderWidget(view, 1), {5, 5}), QColor(Qt::blue));
}

TEST(QNViewTests, AnEventCatcherOverAButtonSwallowsTheClickButNotTheKeys) {
    QWidget window;
    window.resize(120, 60);
    auto* button = new QPushButton(QStringLiteral("Press"), &window);
    button->setGeometry(10, 10, 100, 30);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 40, 100, 18);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(button, &QPushButton::clicked);
    // Proves that the position hits the button, so the missing click later on is due to the
    // catcher.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 20));
    ASSERT_EQ(clicks.count(), 1) << "the click reaches an uncovered button";

    auto* catcher = new QNEventCatcherView(&window);
    catcher->setGeometry(window.rect());
    // A child added to a window that is already visible stays hidden until it is shown.
    catcher->show();
    // Installed after the first click, so it counts just what gets past the catcher.
    PointerEventCounter reachingWindow(window);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 20));
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 20));
    QWheelEvent wheel(QPointF(50, 20), catcher->mapToGlobal(QPointF(50, 20)), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // Qt passes a wheel event that nobody accepts on to the parent widget, where the counter would
    // see it.
    QCoreApplication::sendEvent(catcher, &wheel);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(reachingWindow.count, 0) << "nothing goes on up to the window";
    EXPECT_FALSE(catcher->hasFocus());

    field->setFocus();
    // Keys go to the widget with the focus, whatever covers it, so the field still receives its
    // text.
    QTest::keyClicks(field, QStringLiteral("ok"));
    EXPECT_EQ(field->text(), QStringLiteral("ok"));
    for (auto type : {QEvent::KeyPress, QEvent::KeyRelease, QEvent::FocusIn}) EXPECT_FALSE(QNEventCatcherView::catches(type));
    for (auto type : {QEvent::Wheel, QEvent::TabletPress, QEvent::HoverMove, QEvent::MouseMove}) EXPECT_TRUE(QNEventCatcherView::catches(type));
}

TEST(QNViewTests, ALayerHostingContainerTurnsItsContentAboutItsCentre) {
    layers::fixtures::LayerTestClock clock;
    QNLayerHostingContainerView view(clock.animator);
    view.resize(100, 100);
    // A box in the lower left quarter (y grows upwards in the tree) and a dot in the middle.
    view.rootLayer()->addSublayer(layers::fixtures::filledLayer(clock.animator, {0, 0, 50, 50}, Qt::red));
    // The dot is centred on (50, 50) and looks the same after a quarter turn about that point. A
    // turn about a corner would carry it away.
    view.rootLayer()->addSublayer(layers::fixtures::filledLayer(clock.animator, {45, 45, 10, 10}, Qt::blue));
    QImage before = renderWidget(view, 1);
    EXPECT_EQ(colorAt(before, {25, 75}), QColor(Qt::red));
    EXPECT_EQ(colorAt(before, {75, 75}).alpha(), 0);

    // Turns by 90°. The box seen at (25, 75) in the lower left has to appear at (75, 75) in the
    // lower right, leaving its old place empty.
    view.setLayerTransform(layers::Transform3D::rotation(std::numbers::pi / 2));
    for (double ratio : {1.0, 2.0}) {
        const QImage turned = renderWidget(view, ratio);
        EXPECT_EQ(colorAt(turned, {50, 50}), QColor(Qt::blue)) << "the centre stays where it was";
        EXPECT_EQ(colorAt(turned, {75, 75}), QColor(Qt::red)) << "a quarter turn counter-clockwise on screen";
        EXPECT_EQ(colorAt(turned, {25, 75}).alpha(), 0);
    }
    EXPECT_EQ(view.rootLayer()->anchorPoint(), QPointF(0.5, 0.5));
}

}  // namespace
}  // namespace quorin
