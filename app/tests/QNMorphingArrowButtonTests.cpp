/*
 * Drives a morphing button through direct calls, hand-built events and simulated mouse and
 * keyboard input, then checks two results: the scale of its sign and the calls its host received.
 * The tests build a fixture with the button lying over a plain push button in one window, so they
 * can also see which of the two gets a click. The window is shown before any input. The host's log
 * is one ordered list, so the expectations cover the order of the calls as well as their number.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMorphingArrowButton.h"
#include "app/tests/MainCircleTestKit.h"

namespace quorin {
namespace arrow_button_testing {

using maincircle_testing::modelOf;

// Switching off logs "normal" for highlight and hover alike, so only the preceding entry tells
// which state ended.
struct Host : QNMorphingArrowButtonHostingBackgroundLayer {
    std::vector<std::string> calls;
    void morphingArrowButtonDidBecomeHighlighted(QNMorphingArrowButton&, bool on) override { calls.push_back(on ? "pressed" : "normal"); }
    void morphingArrowButtonDidBecomeHovered(QNMorphingArrowButton&, bool on) override { calls.push_back(on ? "hovered" : "normal"); }
    QPainterPath focusRingMaskForMorphingArrowButton(const QNMorphingArrowButton&) override {
        QPainterPath oval;
        oval.addEllipse(QRectF(10, 10, 200, 200));
        return oval;
    }
};

// The window owns both buttons as their Qt parent. The clock is declared before the window, so it
// is destroyed after it and its animator outlives the button that was built with it.
struct Arrow {
    Arrow() {
        window.resize(300, 300);
        below->setGeometry(0, 0, 220, 220);
        // Both buttons have the same rectangle and this one was created later, so it lies on top
        // and covers the other completely.
        button->setGeometry(0, 0, 220, 220);
        button->setHostingLayer(host);
    }
    // Reads the model value, not the animated one, so the target is visible at once: 1.0 at rest,
    // 1.05 hovered, 0.98 pressed.
    double signScale() const { return modelOf<double>(*button->arrowLayer(), "transform.scale.x"); }

    layers::fixtures::LayerTestClock t;
    QWidget window;
    QPushButton* below = new QPushButton(&window);
    QNMorphingArrowButton* button = new QNMorphingArrowButton(t.animator, &window);
    std::shared_ptr<Host> host = std::make_shared<Host>();
};

TEST(QNMorphingArrowButtonTests, HoverScalesTheSignAndTellsTheHostOnlyWhileThePlusShows) {
    Arrow a;
    a.window.show();
    a.button->morphIn();
    EXPECT_DOUBLE_EQ(modelOf<double>(*a.button->arrowLayer()->triangleLayer(), "strokeStart"), 0.56);
    EXPECT_DOUBLE_EQ(modelOf<double>(*a.button->arrowLayer()->triangleLayer(), "strokeEnd"), 0.87);
    a.button->setButtonHovered(true);
    EXPECT_DOUBLE_EQ(a.signScale(), 1.0);
    EXPECT_TRUE(a.host->calls.empty()) << "the arrow shows: hover does nothing";
    a.button->morphOut();
    EXPECT_DOUBLE_EQ(modelOf<double>(*a.button->arrowLayer()->triangleLayer(), "strokeStart"), 0.03);
    EXPECT_DOUBLE_EQ(modelOf<double>(*a.button->arrowLayer()->triangleLayer(), "strokeEnd"), 0.4);
    // Hover is set again because the first call came while the arrow showed and left neither a
    // scale nor a log entry.
    a.button->setButtonHovered(true);
    EXPECT_DOUBLE_EQ(a.signScale(), 1.05);
    a.button->setButtonHovered(false);
    EXPECT_DOUBLE_EQ(a.signScale(), 1.0);
    EXPECT_EQ(a.host->calls, (std::vector<std::string>{"hovered", "normal"}));
    a.button->hide();
    a.button->setButtonHovered(true);
    EXPECT_EQ(a.host->calls.size(), 2u) << "hidden: nothing";
}

TEST(QNMorphingArrowButtonTests, ThePointerEnteringAndLeavingTheButtonHoversIt) {
    Arrow a;
    a.window.show();
    const QPointF inside(110, 110);
    // The event is sent straight to the button, so the result doesn't depend on where the real
    // cursor is.
    QEnterEvent enter(inside, inside, a.button->mapToGlobal(inside));
    QApplication::sendEvent(a.button, &enter);
    EXPECT_DOUBLE_EQ(a.signScale(), 1.05);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(a.button, &leave);
    EXPECT_DOUBLE_EQ(a.signScale(), 1.0);
    EXPECT_EQ(a.host->calls, (std::vector<std::string>{"hovered", "normal"}));
}

TEST(QNMorphingArrowButtonTests, PressingFollowsTheDownStateAndATransparentButtonLetsClicksThrough) {
    Arrow a;
    a.window.show();
    QSignalSpy clicked(a.button, &QAbstractButton::clicked);
    QTest::mousePress(a.button, Qt::LeftButton, {}, QPoint(110, 110));
    EXPECT_DOUBLE_EQ(a.signScale(), 0.98);
    // The point (260, 260) is outside the 220 by 220 button but inside the 300 by 300 window. The
    // left button is passed as still held, since a move without it would not be a drag.
    QMouseEvent out(QEvent::MouseMove, QPointF(260, 260), a.button->mapToGlobal(QPointF(260, 260)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.button, &out);
    EXPECT_DOUBLE_EQ(a.signScale(), 1.0) << "dragged out";
    QMouseEvent back(QEvent::MouseMove, QPointF(100, 100), a.button->mapToGlobal(QPointF(100, 100)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.button, &back);
    EXPECT_DOUBLE_EQ(a.signScale(), 0.98) << "and back";
    QTest::mouseRelease(a.button, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_DOUBLE_EQ(a.signScale(), 1.0);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(a.host->calls, (std::vector<std::string>{"pressed", "normal", "pressed", "normal"}));

    QSignalSpy belowClicked(a.below, &QAbstractButton::clicked);
    a.button->setUserInteractionEnabled(false);
    EXPECT_EQ(a.window.childAt(110, 110), a.below);
    ASSERT_NE(a.window.windowHandle(), nullptr);
    // The click goes to the native window instead of a widget, so Qt's own hit testing picks the
    // receiver. Sent to a widget, it would skip the very step under test.
    QTest::mouseClick(a.window.windowHandle(), Qt::LeftButton, {}, QPoint(110, 110));
    EXPECT_EQ(belowClicked.count(), 1) << "the click reached the button below";
    EXPECT_EQ(clicked.count(), 1);
    a.button->setUserInteractionEnabled(true);
    EXPECT_EQ(a.window.childAt(110, 110), a.button);

    // A host that is gone is not called.
    a.host.reset();
    QTest::mouseClick(a.button, Qt::LeftButton, {}, QPoint(110, 110));
    EXPECT_EQ(clicked.count(), 2);
}

TEST(QNMorphingArrowButtonTests, KeyboardFocusShowsTheCirclesRingAndSpaceOrReturnClicks) {
    Arrow a;
    a.window.show();
    // Keyboard focus needs an active window, so the test stops here if activation fails.
    a.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a.window));
    EXPECT_EQ(a.button->accessibleName(), QStringLiteral("Add Location\u2026"));
    a.below->setFocus(Qt::OtherFocusReason);
    // Tab moves the focus on from the button below, which gives it for a keyboard reason, and that
    // is what brings up the ring.
    QTest::keyClick(&a.window, Qt::Key_Tab);
    ASSERT_TRUE(a.button->hasFocus());
    EXPECT_TRUE(a.button->showsFocusRing());
    // The rectangle is the bounds of the oval the host answers, so the ring's shape comes from the
    // host and not from the button's own 220 by 220 frame.
    EXPECT_EQ(a.button->focusRingPath().boundingRect(), QRectF(10, 10, 200, 200));

    QSignalSpy clicked(a.button, &QAbstractButton::clicked);
    QTest::keyClick(a.button, Qt::Key_Space);
    QTest::keyClick(a.button, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 2);

    // Focus is moved away first, so the click itself has to bring it back.
    a.below->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(a.button, Qt::LeftButton, {}, QPoint(110, 110));
    EXPECT_TRUE(a.button->hasFocus());
    EXPECT_FALSE(a.button->showsFocusRing()) << "a click gives focus without the ring";
}

}  // namespace arrow_button_testing
}  // namespace quorin
