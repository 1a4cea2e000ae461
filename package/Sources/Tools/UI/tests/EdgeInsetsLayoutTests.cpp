/*
 * Checks the inset arithmetic on its own and through real widgets, then alignment, replaced
 * placements, size hints and stacking. The windows are not shown, so the geometry tests resize the
 * window and activate its layout by hand before they read any frame. The children live on the
 * stack after their window, so they are destroyed first and the window does not delete them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "Tools/UI/EdgeInsetsLayout.h"
#include "Tools/UI/ViewExtensions.h"

namespace quorin {
namespace {

TEST(EdgeInsetsLayoutTests, InsetsMoveEachEdgeInwardsOrOutwardsOnTheLeadingSide) {
    const QRect container(0, 0, 200, 100);
    // Insets are listed as top, left, bottom, right. The negative case grows the frame to 200 + 6
    // + 8 = 214 by 100 + 5 + 7 = 112.
    struct Case {
        const char* what;
        EdgeInsets insets;
        Qt::LayoutDirection direction;
        QRect expected;
    } cases[] = {
        // leading = container leading + 20, container trailing = embedded trailing + 40,
        // top = container top + 10, container bottom = embedded bottom + 30.
        {"positive", {10, 20, 30, 40}, Qt::LeftToRight, QRect(20, 10, 140, 60)},
        {"none", {}, Qt::LeftToRight, container},
        {"negative reach outside", {-5, -6, -7, -8}, Qt::LeftToRight, QRect(-6, -5, 214, 112)},
        {"right to left: leading is the right edge", {10, 20, 30, 40}, Qt::RightToLeft, QRect(40, 10, 140, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(insetRect(container, c.insets, c.direction), c.expected);

        QWidget window;
        window.setLayoutDirection(c.direction);
        QWidget child;
        ASSERT_TRUE(embedView(window, child, c.insets));
        window.resize(container.size());
        // Applies the layout at once instead of waiting for the event loop.
        window.layout()->activate();
        EXPECT_EQ(child.parentWidget(), &window);
        EXPECT_EQ(child.geometry(), c.expected);
    }
}

TEST(EdgeInsetsLayoutTests, AnAlignedViewFollowsItsSiblingAndAnEmbeddingAgainReplacesThePlacement) {
    QWidget window;
    QWidget card, badge;
    ASSERT_TRUE(embedView(window, card, {10, 10, 10, 10}));
    ASSERT_TRUE(alignView(window, badge, card, {-2, -2, -2, -2}));
    window.resize(100, 80);
    window.layout()->activate();
    EXPECT_EQ(card.geometry(), QRect(10, 10, 80, 60));
    // The card's 80 by 60 frame grows by 2 on each side, so the badge starts at 8, 8 and measures
    // 84 by 64.
    EXPECT_EQ(badge.geometry(), QRect(8, 8, 84, 64));

    // The card keeps its place ahead of the badge in the list. At 120 by 80 it becomes 120 - 50 =
    // 70 wide and 80 - 40 = 40 high, and the badge follows in the same pass.
    ASSERT_TRUE(embedView(window, card, {0, 0, 40, 50}));
    window.resize(120, 80);
    window.layout()->activate();
    EXPECT_EQ(window.layout()->count(), 2);
    EXPECT_EQ(card.geometry(), QRect(0, 0, 70, 40));
    EXPECT_EQ(badge.geometry(), QRect(-2, -2, 74, 44));
}

TEST(EdgeInsetsLayoutTests, TheContainersSizeHintLeavesRoomForTheInsetsAndAnotherLayoutIsLeftAlone) {
    QWidget window;
    QLabel label(QStringLiteral("Hint"));
    ASSERT_TRUE(embedView(window, label, {1, 2, 3, 4}));
    const QSize hint = label.sizeHint();
    // Left 2 and right 4 add 6 to the width; top 1 and bottom 3 add 4 to the height.
    EXPECT_EQ(window.layout()->sizeHint(), hint + QSize(6, 4));

    QWidget other;
    auto* grid = new QGridLayout(&other);
    QWidget child;
    EXPECT_FALSE(embedView(other, child));
    EXPECT_EQ(other.layout(), grid);
    // The refusal comes before any reparenting, so the child still has no parent.
    EXPECT_EQ(child.parentWidget(), nullptr);
}

TEST(EdgeInsetsLayoutTests, EmbeddingStacksAboveOrBelowASibling) {
    QWidget window;
    QWidget a, b, c;
    ASSERT_TRUE(embedView(window, a));
    ASSERT_TRUE(embedView(window, b));
    ASSERT_TRUE(embedView(window, c, {}, ViewOrdering::above, &a));
    // Reads the stacking order from the window's child list, bottom first.
    auto order = [&] {
        QString names;
        for (QObject* child : window.children())
            if (child == &a) names += 'a'; else if (child == &b) names += 'b'; else if (child == &c) names += 'c';
        return names;
    };
    EXPECT_EQ(order(), QStringLiteral("acb"));
    // Already embedded and with no sibling named, b moves beneath all the others.
    ASSERT_TRUE(embedView(window, b, {}, ViewOrdering::below));
    EXPECT_EQ(order(), QStringLiteral("bac"));
}

}  // namespace
}  // namespace quorin
