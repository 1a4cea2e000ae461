/*
 * Covers a button drawn with layers: where title and icon go, how colours follow the on state, and
 * how mouse, keyboard and the disabled state behave. Placement is first checked as a plain
 * function, then through a real button in a shown window. Colour checks keep two values apart: the
 * model value, which jumps to its target, and the presented value, which moves with the test
 * clock. Actions without a target travel up to the window, which counts them.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "SpecificTools/UI/Buttons/FlatButton.h"
#include "SpecificTools/UI/Buttons/FlatButtonLayout.h"
#include "SpecificTools/UI/tests/UITestSupport.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

using layers::fixtures::LayerTestClock;

QImage square(int side, QColor color = Qt::black) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Reads the colour drawn at the clock's current time, whereas model() below reads the target
// already set. Both dereference the value and expect a QColor, so the key path must hold one.
QColor shown(const layers::Layer& layer, const char* keyPath) { return std::get<QColor>(*layer.presentation()->value(keyPath)); }
QColor model(const layers::Layer& layer, const char* keyPath) { return std::get<QColor>(*layer.value(keyPath)); }

void moveWithButtonHeld(QWidget& widget, QPoint to) {
    // For a move, Qt names no button as the cause and reports the held one in the buttons mask.
    // Sending the event straight to the widget lets it see points outside its own rectangle.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), widget.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&widget, &move);
}

TEST(FlatButtonTests, TitleAndImageArePlacedByTheImagePosition) {
    const QSizeF bounds(100, 30), title(40, 14);
    const QRectF icon(3, 4, 16, 16);
    const struct {
        ImagePosition position;
        QPointF title, image;
    } cases[] = {
        {ImagePosition::left, {54, 8}, {15, 7}},       // g = round(44 / 3) = 15
        {ImagePosition::right, {2, 8}, {69, 7}},       // 100 − 16 − 15
        {ImagePosition::below, {30, 2}, {42, 14}},     // v = round(0 / 3): the image at the bottom
        {ImagePosition::above, {30, 14}, {42, 0}},     // the title at the bottom
        {ImagePosition::overlaps, {30, 8}, {3, 4}},    // the image stays
        {ImagePosition::noImage, {30, 8}, {3, 4}},
    };
    // Centred values halve the free space: title x is (100 − 40) / 2 = 30 and y is (30 − 14) / 2 =
    // 8; image x is (100 − 16) / 2 = 42 and y is 7. For overlaps and noImage the image keeps the
    // origin it came with, (3, 4).
    for (const auto& c : cases) {
        const FlatButtonPlacement p = flatButtonPlacement(bounds, title, icon, c.position);
        EXPECT_EQ(p.title, QRectF(c.title, title)) << int(c.position);
        EXPECT_EQ(p.image, QRectF(c.image, icon.size())) << int(c.position);
    }
    // Halves go away from zero, also below zero: a title taller than the button.
    EXPECT_EQ(flatButtonPlacement({100, 31}, title, icon, ImagePosition::left).title.y(), 9);    // 8.5
    // (10 − 13) / 2 is −1.5 and goes to −2; adding a half and flooring would give −1 instead.
    EXPECT_EQ(flatButtonPlacement({100, 10}, {40, 13}, icon, ImagePosition::left).title.y(), -2);  // −1.5
    EXPECT_EQ(flatButtonPlacement({100, 10}, {40, 13}, icon, ImagePosition::left).image.y(), -3);   // −3
}

// A shown window with one button at (10, 10), 100 by 30. The window is declared first because the
// button is built as its child, and it deletes the button as well. The clock is the caller's and
// has to outlive both.
struct Flat {
    explicit Flat(LayerTestClock& clock) : button(new FlatButton(clock.animator, &window)) {
        window.resize(200, 80);
        // The responder reports the sender by this name, which the keyboard test expects as
        // "reveal from flat".
        button->setObjectName(QStringLiteral("flat"));
        button->setTitle(QStringLiteral("Scan"));
        button->setGeometry(10, 10, 100, 30);
        window.show();
        // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        clock.settle();
    }
    uitest::RefreshingPanel window;
    FlatButton* button;
};

TEST(FlatButtonTests, TheButtonLaysItsLayersOutByThePlacement) {
    LayerTestClock clock;
    Flat f(clock);
    FlatButton& b = *f.button;
    EXPECT_EQ(b.imagePosition(), ImagePosition::noImage) << "a title alone is centred";
    b.setImagePosition(ImagePosition::left);
    b.setImage(square(16));
    // The expected frames come from the placement function itself, so the comparison shows that
    // the layers use it; the numbers are settled by the table in the placement test.
    const FlatButtonPlacement expected = flatButtonPlacement({100, 30}, b.titleSize(), QRectF(0, 0, 16, 16), ImagePosition::left);
    EXPECT_EQ(b.iconLayer().frame(), expected.image);
    EXPECT_EQ(b.alternateIconLayer().frame(), expected.image);
    EXPECT_EQ(b.titleLayer().frame(), expected.title);
    EXPECT_EQ(b.titleLayer().string(), QStringLiteral("Scan"));
    ASSERT_NE(b.iconLayer().mask(), nullptr) << "the image's alpha shapes the icon";
    // The mask is placed in the icon's own coordinates, hence the origin at zero while the icon
    // itself sits further in.
    EXPECT_EQ(b.iconLayer().mask()->frame(), QRectF(0, 0, 16, 16));

    b.resize(160, 40);
    EXPECT_EQ(b.titleLayer().frame(), flatButtonPlacement({160, 40}, b.titleSize(), expected.image, ImagePosition::left).title)
        << "a new size places them again";
    const QSize withImage = b.sizeHint();
    b.setImage(QImage());
    EXPECT_LT(b.sizeHint().width(), withImage.width()) << "the size hint follows the image";
    // Even without an image the hint keeps some room around the title.
    EXPECT_GT(b.sizeHint().width(), b.titleSize().width());
    b.setTitle(QStringLiteral("A much longer title"));
    EXPECT_GT(b.sizeHint().width(), withImage.width()) << "and the title";
}

TEST(FlatButtonTests, OnChangesAtOnceOffFadesAndAnEqualColourStartsNothing) {
    LayerTestClock clock;
    Flat f(clock);
    FlatButton& b = *f.button;
    layers::Layer& layer = b.buttonLayer();
    b.setButtonColor(Qt::white);
    b.setActiveButtonColor(QColor(0, 0, 200));
    // Half a second lets the fades started by the two colour setters run out before the on state
    // is looked at.
    clock.advance(0.5);

    b.setOn(true);
    EXPECT_TRUE(b.isOn());
    EXPECT_TRUE(layer.animationKeys().empty()) << "a duration of 0 changes at once";
    clock.settle();
    EXPECT_EQ(shown(layer, "backgroundColor"), QColor(0, 0, 200));

    b.setOn(false);
    EXPECT_EQ(layer.animationKeys().size(), 2u) << "background and border";
    ASSERT_NE(layer.animation("backgroundColor"), nullptr);
    EXPECT_EQ(model(layer, "backgroundColor"), QColor(Qt::white)) << "the model holds the target";
    clock.settle();
    // Times are measured from this moment, so 0.05 s is the middle of the 0.1 s fade and 0.11 s is
    // just past its end.
    const double start = clock.animator->now();
    clock.advanceTo(start, 0.05);
    const QColor midway = shown(layer, "backgroundColor");
    // Halfway from (0, 0, 200) to white, red is 255 / 2 = 127.5 and blue is (200 + 255) / 2 =
    // 227.5.
    EXPECT_NEAR(midway.red(), 127, 3);
    EXPECT_NEAR(midway.blue(), 227, 3);
    clock.advanceTo(start, 0.11);
    EXPECT_EQ(shown(layer, "backgroundColor"), QColor(Qt::white)) << "off over 0.1 s";
    // A finished animation stays attached, so finding one under a key does not mean that anything
    // still moves.
    EXPECT_NE(layer.animation("backgroundColor"), nullptr) << "kept, holding its end";

    // Setting the colour already in use also drops the finished animations, which leaves the layer
    // bare for the next check.
    b.setButtonColor(Qt::white);
    EXPECT_TRUE(layer.animationKeys().empty()) << "the same colour again: nothing runs";
    b.setButtonColor(Qt::red);
    EXPECT_NE(layer.animation("backgroundColor"), nullptr) << "another one fades in the off state";
    EXPECT_EQ(layer.animation("borderColor"), nullptr) << "the border did not change";

    b.setOffAnimationDuration(0);
    b.setButtonColor(Qt::green);
    // With a duration of 0 the red fade still attached is removed as well, so it cannot cover the
    // new green.
    EXPECT_TRUE(layer.animationKeys().empty());
    EXPECT_EQ(model(layer, "backgroundColor"), QColor(Qt::green));
}

TEST(FlatButtonTests, TheTitleChangesColourAtOnceAndTheAlternateIconCrossFades) {
    LayerTestClock clock;
    Flat f(clock);
    FlatButton& b = *f.button;
    b.setImage(square(16));
    b.setAlternateImage(square(16, Qt::red));
    b.setTextColor(Qt::gray);
    b.setActiveTextColor(Qt::yellow);
    b.setIconColor(Qt::darkGray);
    b.setActiveIconColor(Qt::blue);
    b.setOnAnimationDuration(0.2);
    b.setOn(true);
    EXPECT_EQ(b.titleLayer().value("foregroundColor"), layers::Value(QColor(Qt::yellow)));
    // The two icons lie on top of each other and trade places by colour: one goes transparent
    // while the other takes the active colour, and turning off reverses this.
    EXPECT_EQ(model(b.iconLayer(), "backgroundColor"), QColor(Qt::transparent));
    EXPECT_EQ(model(b.alternateIconLayer(), "backgroundColor"), QColor(Qt::blue));
    EXPECT_NE(b.iconLayer().animation("backgroundColor"), nullptr) << "over the on duration";
    b.setOn(false);
    EXPECT_EQ(model(b.iconLayer(), "backgroundColor"), QColor(Qt::darkGray));
    EXPECT_EQ(model(b.alternateIconLayer(), "backgroundColor"), QColor(Qt::transparent));
}

TEST(FlatButtonTests, TheGlowOnlyFollowsWhenItsRadiusAndOpacityAreAboveZero) {
    LayerTestClock clock;
    Flat f(clock);
    FlatButton& b = *f.button;
    b.setActiveIconColor(Qt::cyan);
    const QColor before = model(b.containerLayer(), "shadowColor");
    // Each pair sets one of the two values to zero, which shows that either zero alone keeps the
    // glow from following.
    for (auto [radius, opacity] : {std::pair(0.0, 0.8f), std::pair(4.0, 0.0f)}) {
        b.setGlowRadius(radius);
        b.setGlowOpacity(opacity);
        b.setOn(true);
        EXPECT_EQ(model(b.containerLayer(), "shadowColor"), before) << radius << " " << opacity;
        // Turned off again so that the next round makes a real change from off to on.
        b.setOn(false);
    }
    b.setGlowRadius(4);
    b.setGlowOpacity(0.8f);
    b.setOn(true);
    EXPECT_EQ(model(b.containerLayer(), "shadowColor"), QColor(Qt::cyan));
    b.setOn(false);
    // Off ends at transparent and is not compared with the colour read at the start.
    EXPECT_EQ(model(b.containerLayer(), "shadowColor"), QColor(Qt::transparent));
}

TEST(FlatButtonTests, APressTurnsItOnTheReleaseSendsTheActionAndLeavingAbandonsThePress) {
    LayerTestClock clock;
    Flat f(clock);
    FlatButton& b = *f.button;
    b.action().setAction("refresh");
    QSignalSpy clicks(&b, &QAbstractButton::clicked);
    // The button is 100 wide, so x = 150 is past its right edge, yet at 160 in the window it is
    // still inside the 200 wide panel.
    const QPoint inside(50, 15), outside(150, 15);

    QTest::mousePress(&b, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(b.isOn());
    QTest::mouseRelease(&b, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(b.isOn()) << "momentary";
    EXPECT_EQ(f.window.refreshes, 1) << "no target: up the responder chain";
    EXPECT_EQ(clicks.count(), 1);

    QTest::mousePress(&b, Qt::LeftButton, {}, inside);
    moveWithButtonHeld(b, QPoint(60, 20));
    EXPECT_TRUE(b.isOn()) << "moves inside change nothing";
    moveWithButtonHeld(b, outside);
    EXPECT_FALSE(b.isOn()) << "turned back on the way out";
    // Coming back does not arm the press again, unlike a plain QAbstractButton, which goes down
    // once more while the mouse button is held.
    moveWithButtonHeld(b, inside);
    EXPECT_FALSE(b.isOn()) << "the press was abandoned";
    QTest::mouseRelease(&b, Qt::LeftButton, {}, inside);
    EXPECT_EQ(f.window.refreshes, 1) << "press, exit, release sends nothing";
    EXPECT_EQ(clicks.count(), 1);

    // A leave the window system does deliver during a press counts the same.
    QTest::mousePress(&b, Qt::LeftButton, {}, inside);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    EXPECT_FALSE(b.isOn());
    QTest::mouseRelease(&b, Qt::LeftButton, {}, inside);
    EXPECT_EQ(f.window.refreshes, 1);

    b.setMomentary(false);
    QTest::mouseClick(&b, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(b.isOn()) << "a toggle stays on";
    QTest::mouseClick(&b, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(b.isOn());
    // Both toggle clicks send the action, on and off alike: 1 from the first press plus 2 makes 3.
    EXPECT_EQ(f.window.refreshes, 3);
    QTest::mouseClick(&b, Qt::RightButton, {}, inside);
    EXPECT_EQ(f.window.refreshes, 3) << "only the left button presses";
}

TEST(FlatButtonTests, SpaceClicksItOnceAndATargetTakesTheAction) {
    LayerTestClock clock;
    Flat f(clock);
    FlatButton& b = *f.button;
    uitest::ActionResponder responder;
    b.action().setTarget(&responder);
    b.action().setAction("revealInFinder");
    // Keyboard focus takes effect only in an active window, so activation is awaited before the
    // focus is set.
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    b.setFocus(Qt::TabFocusReason);
    QTest::keyPress(&b, Qt::Key_Space);
    EXPECT_TRUE(b.isOn());
    // The last argument marks this key press as an auto-repeat. It must not count as a second
    // press, or the responder would receive two entries.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), true);
    QApplication::sendEvent(&b, &repeat);
    QTest::keyRelease(&b, Qt::Key_Space);
    EXPECT_FALSE(b.isOn());
    EXPECT_EQ(responder.received, QStringList{QStringLiteral("reveal from flat")}) << "once, with the button as sender";
    // With a target set, the action does not reach the window as well.
    EXPECT_EQ(f.window.refreshes, 0);
}

TEST(FlatButtonTests, ADisabledButtonIsHalfSeenAndLetsTheClickThrough) {
    LayerTestClock clock;
    Flat f(clock);
    auto* below = new QPushButton(QStringLiteral("below"), &f.window);
    below->setGeometry(f.button->geometry());
    below->show();
    // A sibling with the same geometry directly underneath is the next widget in line for a click
    // the flat button does not take.
    below->stackUnder(f.button);
    FlatButton& b = *f.button;
    b.action().setAction("refresh");
    QSignalSpy underneath(below, &QPushButton::clicked);
    // The click goes to the native window, so Qt's own hit test picks the receiver; sent to the
    // button itself, it could not fall through. (60, 25) in the window is (50, 15) in the button,
    // its centre.
    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 25));
    EXPECT_EQ(f.window.refreshes, 1) << "enabled, it takes the click";
    EXPECT_EQ(underneath.count(), 0);

    b.setEnabled(false);
    EXPECT_EQ(b.buttonLayer().opacity(), 0.5);
    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 25));
    EXPECT_EQ(underneath.count(), 1) << "the view underneath gets it";
    EXPECT_EQ(f.window.refreshes, 1);
    b.setEnabled(true);
    EXPECT_EQ(b.buttonLayer().opacity(), 1.0);
}

}  // namespace
}  // namespace quorin
