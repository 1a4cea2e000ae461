/*
 * Tests a control that shows two values with a separator between them and opens a menu beneath
 * itself. Layout is checked through free functions that take a state and a font, without a widget.
 * Behaviour is checked on a button in a shown window with a one-entry menu. For colours, the
 * button's state is painted onto a transparent picture and read back at the places its layout
 * names. Layout depends on the visible segments and the button's size, so a button is resized to
 * its size hint after its visibility changes and before its layout is read.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNSegmentedPopUpButton.h"

namespace quorin {
namespace {

using testkit::colorAt;
using testkit::renderWidget;

// A button in a window on screen, with values 2 and 3 and a menu. The window owns the button as
// its child, so the plain pointer is good for as long as this object lives; the menu is a member
// and has no parent.
struct Shown {
    Shown() {
        window.resize(200, 60);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        button = new QNSegmentedPopUpButton(&window);
        button->setLeftSegmentValue(2);
        button->setRightSegmentValue(3);
        // Comes after the values, since the size hint depends on the width of their texts.
        button->setGeometry(QRect(QPoint(10, 10), button->sizeHint()));
        menu.addAction(QStringLiteral("Keep newest"));
        button->setMenu(&menu);
        // The result of the wait that follows is dropped, so a window that is not exposed in time
        // does not fail the test at this point.
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    QWidget window;
    QNSegmentedPopUpButton* button = nullptr;
    QMenu menu;
};

TEST(QNSegmentedPopUpButtonTests, EachVisibilityHasOneLayoutWithFourPixelMarginsAndTheSeparatorOnlyForBoth) {
    SegmentedPopUpState state{QStringLiteral("12"), QStringLiteral("340")};
    const QFont font = segmentedPopUpFont();
    const double leftWidth = segmentLabelWidth(state.left, font), rightWidth = segmentLabelWidth(state.right, font);
    // The width is the texts plus fixed gaps. For both values that is a margin of 4, the left
    // text, 4, the 1 pixel separator, 4, the right text and a margin of 4: 17 in all. A single
    // value has just its two margins, 8.
    struct Case {
        SegmentVisibility visibility;
        bool left, right, separator;
        double width;
    } cases[] = {
        {SegmentVisibility::both, true, true, true, leftWidth + rightWidth + 17},
        {SegmentVisibility::leftOnly, true, false, false, leftWidth + 8},
        {SegmentVisibility::rightOnly, false, true, false, rightWidth + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.visibility));
        state.visibility = c.visibility;
        EXPECT_DOUBLE_EQ(segmentedPopUpFittingWidth(state, font), c.width);
        const QRectF bounds(0, 0, c.width, kSegmentedPopUpHeight);
        const SegmentedPopUpLayout layout = segmentedPopUpLayout(bounds, state, font);
        EXPECT_EQ(layout.left.has_value(), c.left);
        EXPECT_EQ(layout.right.has_value(), c.right);
        EXPECT_EQ(layout.separator.has_value(), c.separator);
        // With one value visible, first and last are the same rectangle, so the margin checks hold
        // for all three visibilities without a branch.
        const QRectF first = layout.left ? *layout.left : *layout.right;
        const QRectF last = layout.right ? *layout.right : *layout.left;
        EXPECT_DOUBLE_EQ(first.left(), 4);
        EXPECT_DOUBLE_EQ(bounds.right() - last.right(), 4);
        // In a control 20 pixels high the middle is 10, so the text's centre lies at 9.5.
        EXPECT_DOUBLE_EQ(first.center().y(), bounds.center().y() - 0.5) << "half a pixel above the middle";
        if (layout.separator) {
            EXPECT_DOUBLE_EQ(layout.separator->width(), 1);
            EXPECT_DOUBLE_EQ(layout.separator->left() - layout.left->right(), 4);
            EXPECT_DOUBLE_EQ(layout.right->left() - layout.separator->right(), 4);
            // Starting at 4 and 12 high, the line ends at 16 and leaves the same 4 pixels below it
            // in a height of 20.
            EXPECT_EQ(*layout.separator, QRectF(layout.separator->left(), 4, 1, 12));
        }
    }
}

TEST(QNSegmentedPopUpButtonTests, SwitchingVisibilityBackAndForthGivesTheSameLayoutEachTime) {
    Shown s;
    // The first layout and size are the reference for the way back, and the first one-value layout
    // is the reference for the second switch.
    const SegmentedPopUpLayout both = s.button->currentLayout();
    const QSize bothSize = s.button->sizeHint();
    s.button->setSegmentVisibility(SegmentVisibility::leftOnly);
    // A visibility change alters the size hint but does not resize a widget without a layout
    // manager, so the test does it before reading the layout.
    s.button->resize(s.button->sizeHint());
    const SegmentedPopUpLayout leftOnly = s.button->currentLayout();
    EXPECT_FALSE(leftOnly.separator);
    EXPECT_FALSE(leftOnly.right);
    EXPECT_EQ(s.button->accessibleName(), QStringLiteral("2"));
    s.button->setSegmentVisibility(SegmentVisibility::both);
    s.button->resize(s.button->sizeHint());
    EXPECT_EQ(s.button->sizeHint(), bothSize);
    EXPECT_EQ(s.button->currentLayout(), both) << "nothing of the one-value layout is left over";
    s.button->setSegmentVisibility(SegmentVisibility::leftOnly);
    s.button->resize(s.button->sizeHint());
    EXPECT_EQ(s.button->currentLayout(), leftOnly);
}

TEST(QNSegmentedPopUpButtonTests, AClickOnAValueOpensTheMenuBelowAndMarksItAttached) {
    for (const bool onRight : {false, true}) {
        SCOPED_TRACE(onRight);
        // Built anew for each side, so the menu starts closed and the second press cannot profit
        // from the first.
        Shown s;
        const SegmentedPopUpLayout layout = s.button->currentLayout();
        const QPoint at = (onRight ? *layout.right : *layout.left).center().toPoint();
        // Only a press, with no release: the menu has to open on mouse down, and opening it must
        // return at once for the checks below to run.
        QTest::mousePress(s.button, Qt::LeftButton, {}, at);
        EXPECT_TRUE(s.menu.isVisible());
        EXPECT_TRUE(s.button->isPopUpAttached());
        // Both positions are in screen coordinates; the menu may overlap the control's lower edge
        // by one pixel.
        EXPECT_GE(s.menu.geometry().top(), s.button->mapToGlobal(QPoint(0, s.button->height())).y() - 1) << "below the control";
        // Closing the menu from outside has to clear the attached mark as well, or the control
        // would go on looking pressed.
        s.menu.hide();
        EXPECT_FALSE(s.button->isPopUpAttached());
        EXPECT_FALSE(s.button->isHighlighted());
    }
}

TEST(QNSegmentedPopUpButtonTests, SpaceAndDownOpenTheMenuFromTheKeyboard) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Down}) {
        Shown s;
        // The control takes focus by the Tab key and not by a click, so the keyboard is a way in
        // of its own.
        EXPECT_EQ(s.button->focusPolicy(), Qt::TabFocus);
        QTest::keyClick(s.button, key);
        EXPECT_TRUE(s.menu.isVisible()) << key;
    }
}

// What the painter draws for the button's state, on a transparent picture.
QImage paintedState(const QNSegmentedPopUpButton& button) {
    // One picture pixel for each widget pixel, so rectangles from the layout serve as picture
    // coordinates without scaling.
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Calls the painter directly, so the window's white background is not mixed in and alpha shows
    // just what the control itself drew.
    paintSegmentedPopUp(painter, QRectF(button.rect()), button.state(), button.font());
    return image;
}

// The most opaque pixel's colour in a rectangle.
QColor inkIn(const QImage& image, const QRectF& rect) {
    // Text edges are smoothed and only partly opaque; the most opaque pixel comes closest to the
    // pen's true colour. A rectangle without any ink gives back this transparent start value.
    QColor ink(0, 0, 0, 0);
    for (int y = int(rect.top()); y < int(rect.bottom()); ++y) {
        for (int x = int(rect.left()); x < int(rect.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > ink.alpha()) ink = c;
        }
    }
    return ink;
}

TEST(QNSegmentedPopUpButtonTests, ColoursFollowTheStateAndTheLastBackgroundSetterWins) {
    Shown s;
    const SegmentedPopUpLayout layout = s.button->currentLayout();
    // The steps build on one another, with nothing reset in between. Ending the hover clears the
    // tint although the pop-up is still marked attached: the last setter decides, and no state has
    // precedence.
    struct Step {
        const char* name;
        std::function<void()> apply;
        // Out of 255, so 26 is about a tenth and 51 a fifth.
        int backgroundAlpha;  // of the black tint
        bool highlighted;
    } steps[] = {
        {"plain", [] {}, 0, false},
        {"hovered", [&] { s.button->setHovered(true); }, 26, false},
        {"attached", [&] { s.button->setPopUpAttached(true); }, 51, false},
        {"hover ends last", [&] { s.button->setHovered(false); }, 0, false},
        {"highlighted", [&] { s.button->setHighlighted(true); }, 0, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply();
        const QImage image = paintedState(*s.button);
        // Two pixels in from the right edge lies within the 4 pixel margin, where no text is
        // drawn, so this pixel shows the background alone.
        const QColor corner = image.pixelColor(s.button->width() - 2, 10);
        EXPECT_NEAR(corner.alpha(), step.backgroundAlpha, 1);
        if (step.backgroundAlpha > 0) EXPECT_EQ(corner.red(), 0) << "black";
        const QColor left = inkIn(image, *layout.left), right = inkIn(image, *layout.right);
        const QColor separator = image.pixelColor(int(layout.separator->left()), int(layout.separator->center().y()));
        // Ink colours are compared only where no tint lies beneath them. rgb() leaves alpha out,
        // so a partly transparent stroke still matches its colour.
        if (step.highlighted) {
            for (const QColor& c : {left, right, separator}) EXPECT_EQ(c.rgb(), QColor(Qt::white).rgb());
        } else if (step.backgroundAlpha == 0) {
            EXPECT_EQ(left.rgb(), SegmentedPopUpColors::left().rgb());
            EXPECT_EQ(right.rgb(), SegmentedPopUpColors::right().rgb());
            EXPECT_EQ(separator.rgb(), SegmentedPopUpColors::separator().rgb());
        }
    }
}

TEST(QNSegmentedPopUpButtonTests, TheAccessibleNameIsBothValuesAndTheHeightIsTwenty) {
    Shown s;
    EXPECT_EQ(s.button->accessibleName(), QStringLiteral("2 | 3"));
    // The setter takes text as well as numbers, and the accessible name follows at once.
    s.button->setRightSegmentValue(QStringLiteral("17"));
    EXPECT_EQ(s.button->accessibleName(), QStringLiteral("2 | 17"));
    s.button->setSegmentVisibility(SegmentVisibility::rightOnly);
    // A hidden segment is left out of the name together with the bar.
    EXPECT_EQ(s.button->accessibleName(), QStringLiteral("17"));
    EXPECT_EQ(s.button->sizeHint().height(), 20);
    QNSegmentedPopUpButton fresh;
    EXPECT_EQ(fresh.accessibleName(), QStringLiteral("5 | 10")) << "placeholders until values come";
}

TEST(QNSegmentedPopUpButtonTests, Gallery) {
    QWidget strip;
    strip.setAutoFillBackground(true);
    strip.setPalette(QPalette(QColor(0xF4, 0xF4, 0xF4)));
    // A provisional width; the strip is cut to its contents once the buttons have been placed.
    strip.resize(300, 36);
    const char* names[] = {"plain", "hovered", "attached", "highlighted", "left", "right"};
    int x = 6;
    for (int i = 0; i < 6; ++i) {
        auto* b = new QNSegmentedPopUpButton(&strip);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setLeftSegmentValue(2);
        b->setRightSegmentValue(14);
        if (i == 1) b->setHovered(true);
        if (i == 2) b->setPopUpAttached(true);
        if (i == 3) {
            // Sets both states in this order, so the highlight is the last background setter and
            // its look is the one pictured.
            b->setPopUpAttached(true);
            b->setHighlighted(true);
        }
        if (i == 4) b->setSegmentVisibility(SegmentVisibility::leftOnly);
        if (i == 5) b->setSegmentVisibility(SegmentVisibility::rightOnly);
        // Placed only after its state and visibility are set, since a button with one value is
        // narrower and the next x is counted from its width.
        b->setGeometry(QRect(QPoint(x, 8), b->sizeHint()));
        x += b->width() + 6;
    }
    // x already includes the gap after the last button, so the right margin is 6 pixels like the
    // left.
    strip.resize(x, 36);
    const QImage image = renderWidget(strip, 2);
    // Rendering at scale 2 doubles both sides: 36 pixels of height become 72.
    EXPECT_EQ(image.size(), QSize(x * 2, 72));
    testkit::saveGallery(strip, QStringLiteral("segmented-pop-up-states"));
}

}  // namespace
}  // namespace quorin
