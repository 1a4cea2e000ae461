/*
 * Puts a push button inside an AccessibilityHiddenView in a shown window and looks at it from two
 * sides. A mouse click must still reach the button, while the accessible tree must end at the
 * view: no children, no focus, marked invisible. The window has to be exposed before the click is
 * sent.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "SpecificTools/UI/Accessibility/AccessibilityHiddenView.h"

namespace quorin {
namespace {

TEST(AccessibilityHiddenViewTests, ItsButtonTakesClicksWhileTheViewListsNoChildren) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* hidden = new AccessibilityHiddenView(&window);
    layout->addWidget(hidden);
    auto* hiddenLayout = new QVBoxLayout(hidden);
    auto* button = new QPushButton(QStringLiteral("Inside"), hidden);
    hiddenLayout->addWidget(button);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QSignalSpy clicks(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(hidden);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_EQ(accessible->child(0), nullptr);
    EXPECT_EQ(accessible->indexOfChild(QAccessible::queryAccessibleInterface(button)), -1);
    // Takes a point just inside the button's corner in screen coordinates, which childAt expects,
    // so a hit test over the button must also come back empty.
    EXPECT_EQ(accessible->childAt(button->mapToGlobal(QPoint(2, 2)).x(), button->mapToGlobal(QPoint(2, 2)).y()), nullptr);
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_FALSE(accessible->state().focusable);
    // Walking down from the window never reaches the button.
    QAccessibleInterface* windowAccessible = QAccessible::queryAccessibleInterface(&window);
    for (int i = 0; i < windowAccessible->childCount(); ++i) {
        QAccessibleInterface* child = windowAccessible->child(i);
        EXPECT_NE(child->object(), button);
        // A child count of 0 rules out the button sitting one level further down.
        EXPECT_EQ(child->childCount(), 0);
    }
}

}  // namespace
}  // namespace quorin
