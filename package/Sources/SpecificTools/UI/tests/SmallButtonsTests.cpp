/*
 * Drives three small buttons with hand-made events and checks what they send, count or report. The
 * mouse events carry chosen positions, timestamps and held buttons, so a series of presses or a
 * drag does not depend on real time or a real mouse. They are sent synchronously, which lets the
 * checks follow directly. The hover test differs: it needs a window on screen and a pointer that
 * the platform lets it move.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "SpecificTools/UI/Buttons/DoubleClickButton.h"
#include "SpecificTools/UI/Buttons/RecessedButton.h"
#include "SpecificTools/UI/Buttons/WindowMovableButton.h"
#include "SpecificTools/UI/tests/UITestSupport.h"

namespace quorin {
namespace {

void send(QWidget& widget, QEvent::Type type, QPoint at, quint64 timestamp, Qt::MouseButtons held) {
    // No button causes a move, so only `held` tells that the left one is down. `held` is the state
    // after the event, hence empty for a release.
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
    event.setTimestamp(timestamp);
    QApplication::sendEvent(&widget, &event);
}

// A press and its release, as the window system reports them (`type`: a press or a double click).
void click(QWidget& widget, QEvent::Type type, quint64 at, QPoint where = QPoint(10, 10)) {
    send(widget, type, where, at, Qt::LeftButton);
    send(widget, QEvent::MouseButtonRelease, where, at + 20, Qt::NoButton);
}

TEST(SmallButtonsTests, ADoubleClickSendsTheActionOnceAtTheSecondPressAndCountsPressesItself) {
    uitest::RefreshingPanel window;
    auto* b = new DoubleClickButton(QStringLiteral("Open"), &window);
    b->resize(80, 24);
    // No target is set, so the action climbs from the button to its parent, the panel that counts
    // refreshes.
    b->action().setAction("refresh");
    QSignalSpy doubles(b, &DoubleClickButton::doubleClicked);
    QSignalSpy clicks(b, &QPushButton::clicked);

    // Qt reports the fourth press of the series as another double click.
    click(*b, QEvent::MouseButtonPress, 1000);
    click(*b, QEvent::MouseButtonDblClick, 1100);
    EXPECT_EQ(window.refreshes, 1) << "the second press sends it";
    EXPECT_EQ(b->clickCount(), 2);
    click(*b, QEvent::MouseButtonPress, 1200);
    click(*b, QEvent::MouseButtonDblClick, 1300);
    EXPECT_EQ(b->clickCount(), 4);
    EXPECT_EQ(window.refreshes, 1) << "presses 3 and 4: nothing";
    EXPECT_EQ(doubles.count(), 1);
    EXPECT_EQ(clicks.count(), 3) << "the other presses click as a push button does";

    // With a double-click interval of 400 ms this press comes at 1750, 450 after the one at 1300,
    // so the count restarts at 1.
    click(*b, QEvent::MouseButtonPress, 1300 + QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(b->clickCount(), 1) << "a late press starts a new series";
    click(*b, QEvent::MouseButtonDblClick, 1300 + QApplication::doubleClickInterval() + 100, QPoint(60, 20));
    EXPECT_EQ(b->clickCount(), 1) << "and so does one far away";
    // Near the previous press in both time and place, this is the second of a new series and sends
    // the action again.
    click(*b, QEvent::MouseButtonDblClick, 1300 + QApplication::doubleClickInterval() + 150, QPoint(60, 20));
    EXPECT_EQ(window.refreshes, 2);
}

TEST(SmallButtonsTests, ARecessedButtonIsNotHoveredWhileHiddenAndHoveredAgainWhenShownUnderThePointer) {
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    auto* b = new RecessedButton(QStringLiteral("Select"), &window);
    b->setGeometry(20, 20, 100, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy changes(b, &RecessedButton::hoveredChanged);
    const QPoint over = b->mapToGlobal(QPoint(50, 15));
    QCursor::setPos(over);
    if (QCursor::pos() != over) GTEST_SKIP() << "the platform cannot place the pointer";
    QEnterEvent enter(QPointF(50, 15), QPointF(50, 15), QPointF(over));
    QApplication::sendEvent(b, &enter);
    EXPECT_TRUE(b->isHovered());

    b->hide();
    EXPECT_FALSE(b->isHovered()) << "hidden, the pointer is not over it";
    b->show();
    EXPECT_TRUE(b->isHovered()) << "shown under the pointer";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_FALSE(b->isHovered()) << "the next exit is heard";
    QApplication::sendEvent(b, &enter);
    EXPECT_TRUE(b->isHovered()) << "and the next entry";

    b->hide();
    // This point is outside the button, which covers x 20 to 119 and y 20 to 49 of the window. The
    // test sends no enter or leave here, so the button has to look up the pointer when it is
    // shown.
    QCursor::setPos(window.mapToGlobal(QPoint(190, 90)));
    b->show();
    EXPECT_FALSE(b->isHovered()) << "the pointer went away meanwhile";
    // Enter, hide, show, leave, enter and hide each changed the state; the last show did not.
    EXPECT_EQ(changes.count(), 6) << "one notice per change";
}

class CountingMovableButton : public WindowMovableButton {
public:
    using WindowMovableButton::WindowMovableButton;
    int moves = 0;

protected:
    // Reports a started move without asking the window system, so the test can count the requests.
    bool startWindowMove() override {
        ++moves;
        return true;
    }
};

TEST(SmallButtonsTests, ADragOnAWindowMovableButtonMovesTheWindowInsteadOfClicking) {
    QWidget window;
    auto* b = new CountingMovableButton(QStringLiteral("Drag"), &window);
    b->resize(100, 30);
    QSignalSpy clicks(b, &QPushButton::clicked);
    const int distance = QApplication::startDragDistance();

    send(*b, QEvent::MouseButtonPress, QPoint(10, 10), 1, Qt::LeftButton);
    // With a drag distance of 10, a press at x 10 may wander to 19; 20 is the first point that
    // starts a drag.
    send(*b, QEvent::MouseMove, QPoint(10 + distance - 1, 10), 2, Qt::LeftButton);
    EXPECT_EQ(b->moves, 0) << "within the drag distance";
    EXPECT_TRUE(b->isDown());
    send(*b, QEvent::MouseMove, QPoint(10 + distance, 10), 3, Qt::LeftButton);
    EXPECT_EQ(b->moves, 1);
    EXPECT_FALSE(b->isDown());
    send(*b, QEvent::MouseMove, QPoint(10 + 2 * distance, 10), 4, Qt::LeftButton);
    EXPECT_EQ(b->moves, 1) << "one move per drag";
    // The release is inside the button, so its place is not what prevents the click: the button
    // was already up.
    send(*b, QEvent::MouseButtonRelease, QPoint(12, 10), 5, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 0) << "a drag is no click";

    click(*b, QEvent::MouseButtonPress, 10);
    EXPECT_EQ(clicks.count(), 1) << "a click without a drag clicks";
    EXPECT_EQ(b->moves, 1);
    EXPECT_TRUE(WindowMovableButton::mouseDownCanMoveWindow());
}

}  // namespace
}  // namespace quorin
