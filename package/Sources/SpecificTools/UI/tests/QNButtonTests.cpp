/*
 * Tests QNButton through what it exposes: its fill layer, title field, image view and side
 * containers. Most cases put a button into a shown window, change a property or send input, then
 * compare the layer and palette values with the expected look. Style, enabled state, press, hover
 * and window activity together decide that look, so the cases often step through several states on
 * one button and depend on the order of the steps. Two small subclasses replace the logger and the
 * title field to reach those hooks.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "SpecificTools/UI/Buttons/QNButton.h"
#include "SpecificTools/UI/Buttons/QNButtonImageView.h"
#include "SpecificTools/UI/Controls/QNLabel.h"
#include "base/ui/ColorExtensions.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/tests/LayerTestClock.h"

namespace quorin {
namespace {

using layers::fixtures::LayerTestClock;

// A 16 × 16 image: an opaque black disc on a transparent ground.
QImage disc() {
    // The circle spans 2 to 14 on both axes, so pixel (8, 8) is opaque and the corner (0, 0) is
    // clear. The tint test reads exactly these two.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    return image;
}

// An empty vector means a clear fill. std::get throws if the "colors" value holds another type,
// which fails the test.
std::vector<QColor> fillColors(const QNButton& button) {
    return std::get<std::vector<QColor>>(*button.fillLayer().value("colors"));
}

// A titled button in an exposed window. The button is a child of the window, which deletes it, so
// the raw pointer is valid as long as this fixture lives. The clock is only borrowed and must
// outlive it.
struct Shown {
    explicit Shown(LayerTestClock& clock) : button(new QNButton(clock.animator, &window)) {
        window.resize(200, 60);
        button->setObjectName(QStringLiteral("button"));
        button->setTitle(QStringLiteral("Remove"));
        button->setGeometry(10, 10, 140, 32);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Must stay declared before button: members are initialised in this order, and the button
    // takes the window as its parent.
    QWidget window;
    QNButton* button;
};

TEST(QNButtonTests, WithoutAStyleTheFillIsClearAndTheTitleDimsItself) {
    LayerTestClock clock;
    Shown s(clock);
    QNButton& b = *s.button;
    b.setImage(disc());
    EXPECT_EQ(b.buttonStyle(), QNButton::kNoStyle);
    EXPECT_FALSE(b.currentStyle());
    EXPECT_TRUE(fillColors(b).empty());
    // Each row starts from the state the row before left behind. Pressed wins over disabled: both
    // together give 0.7, not 0.6.
    const struct {
        const char* what;
        bool enabled, down;
        float alpha;
    } cases[] = {{"enabled", true, false, 1.0f}, {"pressed", true, true, 0.7f}, {"disabled", false, false, 0.6f},
                 {"disabled and pressed", false, true, 0.7f}, {"enabled again", true, false, 1.0f}};
    for (const auto& c : cases) {
        b.setEnabled(c.enabled);
        b.setDown(c.down);
        // Delivers events the state change may have posted, and the repaint then runs at once, so
        // the checks see the settled look.
        QCoreApplication::sendPostedEvents();
        b.repaint();
        EXPECT_EQ(b.titleAlpha(), c.alpha) << c.what;
        // QColor stores alpha as an integer, so 0.7 does not come back exactly and a small
        // tolerance is needed.
        EXPECT_NEAR(b.textField()->palette().color(QPalette::WindowText).alphaF(), c.alpha, 0.01) << "the title is drawn so";
        EXPECT_EQ(b.imageAlpha(), c.alpha) << c.what;
        EXPECT_EQ(b.imageView()->alpha(), c.alpha) << "the image is drawn so";
    }
}

TEST(QNButtonTests, EachStateAppliesItsDescriptor) {
    LayerTestClock clock;
    Shown s(clock);
    QNButton& b = *s.button;
    // The centre of the 140 × 32 button, in its own coordinates.
    const QPoint middle(70, 16);
    // Raw values 0 to 9 are the known styles; 10 is the first one the logging test expects to be
    // rejected.
    for (std::int64_t style = 0; style < 10; ++style) {
        SCOPED_TRACE(style);
        b.setButtonStyle(style);
        b.setEnabled(true);
        // Each leave undoes its enter, so the next state begins from the normal look. The press is
        // held while the checks run and released only afterwards.
        const struct {
            QNButtonState state;
            std::function<void()> enter, leave;
        } states[] = {
            {QNButtonState::normal, [] {}, [] {}},
            {QNButtonState::highlighted, [&] { QTest::mousePress(&b, Qt::LeftButton, {}, middle); },
             [&] { QTest::mouseRelease(&b, Qt::LeftButton, {}, middle); }},
            {QNButtonState::disabled, [&] { b.setEnabled(false); }, [&] { b.setEnabled(true); }},
        };
        for (const auto& st : states) {
            st.enter();
            // The expectation comes from the descriptor itself, so this loop proves that a look is
            // applied, not that its numbers are right. The literals after the loop pin some of
            // those.
            const QNButtonStyleDescriptor expected(*buttonStyleFromRawValue(style), st.state);
            ASSERT_TRUE(b.currentStyle());
            EXPECT_EQ(*b.currentStyle(), expected) << int(st.state);
            EXPECT_EQ(fillColors(b), (std::vector<QColor>{colorWithDeviceRGBHex(std::uint32_t(expected.backgroundColors()[0])),
                                                           colorWithDeviceRGBHex(std::uint32_t(expected.backgroundColors()[1]))}));
            EXPECT_EQ(b.fillLayer().opacity(), double(expected.backgroundOpacity()));
            EXPECT_EQ(b.textColor(), colorWithDeviceRGBHex(std::uint32_t(expected.textColor())));
            const QColor drawn = b.textField()->palette().color(QPalette::WindowText);
            EXPECT_EQ(drawn.rgb(), b.textColor().rgb());
            EXPECT_EQ(b.titleAlpha(), expected.textOpacity());
            EXPECT_NEAR(drawn.alphaF(), expected.textOpacity(), 0.01);
            st.leave();
        }
    }
    // Fixed numbers for one style: disabling it halves both the fill opacity, 0.5 to 0.25, and the
    // title alpha, 1 to 0.5, and enabling brings both back.
    b.setButtonStyle(1);
    b.setEnabled(false);
    EXPECT_EQ(b.fillLayer().opacity(), double(0.25f));
    EXPECT_EQ(b.titleAlpha(), 0.5f);
    b.setEnabled(true);
    EXPECT_EQ(b.fillLayer().opacity(), double(0.5f));
    EXPECT_EQ(b.titleAlpha(), 1.0f);
}

// Sends the button's log to a vector, so a test can count and read the lines.
class LoggedButton : public QNButton {
public:
    using QNButton::QNButton;
    Logger& logger() const override { return log; }
    // Declared before log, whose output callback appends here, so the vector is built first and
    // destroyed last.
    std::vector<std::string> lines;
    // Mutable because the const logger() hands out a non-const reference.
    mutable Logger log{[this] {
        Logger::Options options;
        options.standardOutput = [this](std::string_view line) { lines.emplace_back(line); };
        return options;
    }()};
};

TEST(QNButtonTests, AStyleOutsideTheCasesIsLoggedAndActsAsNone) {
    LayerTestClock clock;
    LoggedButton b(clock.animator);
    // Starts from a valid style, so the first rejected value has a look to clear and does not
    // merely leave the button as it was.
    b.setButtonStyle(4);
    ASSERT_TRUE(b.currentStyle());
    for (std::int64_t raw : {10, -2, 1000}) {
        b.lines.clear();
        b.setButtonStyle(raw);
        EXPECT_EQ(b.buttonStyle(), QNButton::kNoStyle) << raw;
        EXPECT_FALSE(b.currentStyle());
        EXPECT_TRUE(fillColors(b).empty());
        ASSERT_EQ(b.lines.size(), 1u) << raw;
        EXPECT_NE(b.lines[0].find("QNButton:  Button style " + std::to_string(raw) + " names no look"), std::string::npos) << b.lines[0];
    }
    b.lines.clear();
    b.setButtonStyle(QNButton::kNoStyle);
    EXPECT_TRUE(b.lines.empty()) << "no style is no fault";
}

TEST(QNButtonTests, TheFillShowsOnHoverOnlyInTheActiveWindowAndComesBackWhenTheOptionIsOff) {
    LayerTestClock clock;
    Shown s(clock);
    QNButton& b = *s.button;
    b.setButtonStyle(int(QNButtonStyle::paleYellow));
    b.setShouldShowBackgroundOnHover(true);
    // With the option on and no pointer over the button, the fill is hidden although a style is
    // set.
    EXPECT_EQ(b.fillLayer().opacity(), 0);

    // A second window takes the activation away, so the first enter event reaches a button in an
    // inactive window.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // sendEvent does not take ownership, so both events can be sent several times.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &enter);
    EXPECT_EQ(b.fillLayer().opacity(), 0) << "not in an inactive window";

    s.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
    QApplication::sendEvent(&b, &enter);
    EXPECT_EQ(b.fillLayer().opacity(), 1.0) << "the normal look's opacity";
    QApplication::sendEvent(&b, &leave);
    EXPECT_EQ(b.fillLayer().opacity(), 0);
    // Hover shows the fill again first, so the zero after disabling comes from the state change
    // and not from the leave above.
    QApplication::sendEvent(&b, &enter);
    b.setEnabled(false);
    EXPECT_EQ(b.fillLayer().opacity(), 0) << "gone at the next state change";

    b.setShouldShowBackgroundOnHover(false);
    EXPECT_EQ(b.fillLayer().opacity(), 0.5) << "the disabled look's opacity again";
    b.setEnabled(true);
    EXPECT_EQ(b.fillLayer().opacity(), 1.0);
}

TEST(QNButtonTests, AnImageTakesItsSideAndTheOtherSideCloses) {
    LayerTestClock clock;
    Shown s(clock);
    QNButton& b = *s.button;
    auto widths = [&] {
        // Layout changes are applied lazily; activating the layout makes the widths current
        // without waiting for the event loop.
        b.layout()->activate();
        return std::pair(b.leftContainerView()->width(), b.rightContainerView()->width());
    };
    // Equal to the pixel: an odd spare pixel goes to one side.
    auto equalSides = [](std::pair<int, int> sides) { return std::abs(sides.first - sides.second) <= 1; };
    const auto [left0, right0] = widths();
    EXPECT_TRUE(equalSides({left0, right0})) << "no image: " << left0 << " and " << right0;
    EXPECT_GT(left0, 0);

    b.setImageInsets({0, 6, 0, 2});
    b.setImage(disc());
    ASSERT_NE(b.imageView(), nullptr);
    EXPECT_EQ(b.imageView()->parentWidget(), b.leftContainerView());
    auto [left, right] = widths();
    EXPECT_EQ(right, 0);
    // The side is as wide as the image plus its horizontal insets: 16 + 6 + 2 = 24.
    EXPECT_EQ(left, 16 + 6 + 2);

    b.setImagePosition(ImagePosition::right);
    EXPECT_EQ(b.imageView()->parentWidget(), b.rightContainerView());
    std::tie(left, right) = widths();
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 24);

    // This position has no container, so the view is kept but hidden and both sides share the
    // space as if there were no image.
    b.setImagePosition(ImagePosition::above);
    ASSERT_NE(b.imageView(), nullptr);
    EXPECT_FALSE(b.imageView()->isVisibleTo(&b)) << "not placed";
    EXPECT_TRUE(equalSides(widths()));

    b.setImagePosition(ImagePosition::left);
    // A null image removes the view altogether, unlike the unplaced position above, which only
    // hides it.
    b.setImage(QImage());
    EXPECT_EQ(b.imageView(), nullptr);
    EXPECT_TRUE(equalSides(widths()));
    b.setImage(disc());
    ASSERT_NE(b.imageView(), nullptr) << "made again";
    EXPECT_EQ(widths().second, 0);
}

// The fill frame takes its sides from the alignment insets of the control size and its top and
// bottom from separate edge insets.
TEST(QNButtonTests, TheFillIsInsetByTheAlignmentInsetsAndOnlyTopAndBottomMove) {
    LayerTestClock clock;
    Shown s(clock);
    QNButton& b = *s.button;
    auto fillFrame = [&] {
        b.repaint();
        return b.fillLayer().frame();
    };
    // Sides of 10 leave 140 - 20 = 120 of the width; a top inset of 1 and none at the bottom leave
    // 31 of the height 32.
    EXPECT_EQ(fillFrame(), QRectF(10, 1, 120, 31));
    const struct {
        ControlSize size;
        layers::EdgeInsets insets;
    } sizes[] = {{ControlSize::regular, {2, 10, 4, 10}}, {ControlSize::small, {1, 10, 2, 10}}, {ControlSize::mini, {1, 4, 2, 4}},
                 {ControlSize::large, {2, 10, 4, 10}}};
    for (const auto& c : sizes) {
        b.setControlSize(c.size);
        const auto insets = b.alignmentRectInsets();
        EXPECT_EQ(std::tuple(insets.top, insets.left, insets.bottom, insets.right),
                  std::tuple(c.insets.top, c.insets.left, c.insets.bottom, c.insets.right));
        // Only the sides follow the control size: mini has insets of 4, so the fill is 140 - 8 =
        // 132 wide, still starting at 1 and 31 high.
        EXPECT_EQ(fillFrame(), QRectF(c.insets.left, 1, 140 - 2 * c.insets.left, 31));
    }
    b.setControlSize(ControlSize::regular);
    // Top 4 and bottom 2 leave 32 - 6 = 26 of the height. The 30s would leave a width of 80 if
    // they were used, so 120 shows that they are ignored.
    b.updateFillLayerEdgeInsets({4, 30, 2, 30});
    EXPECT_EQ(fillFrame(), QRectF(10, 4, 120, 26)) << "the sides stay the alignment insets";
}

TEST(QNButtonTests, AnAdjustedImageTakesTheTextColourWhereItIsOpaque) {
    LayerTestClock clock;
    Shown s(clock);
    QNButton& b = *s.button;
    b.setImage(disc());
    b.setTextColor(Qt::red);
    EXPECT_EQ(b.image().pixelColor(8, 8), QColor(Qt::black)) << "nothing without the option";
    b.setShouldAdjustImage(true);
    EXPECT_EQ(b.image().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(b.image().pixelColor(0, 0).alpha(), 0) << "the ground stays clear";
    b.setButtonStyle(int(QNButtonStyle::green));
    EXPECT_EQ(b.image().pixelColor(8, 8), colorWithDeviceRGBHex(0x2A4E00)) << "the style's text colour";
    // Disabling changes the style's text colour, and the image has to be tinted again to follow
    // it.
    b.setEnabled(false);
    EXPECT_EQ(b.image().pixelColor(8, 8), colorWithDeviceRGBHex(0x71717D));
    // Sets the black disc afresh while the button is disabled, so the tint must be applied on
    // setting and not only on a change of colour.
    b.setImage(disc());
    EXPECT_EQ(b.image().pixelColor(8, 8), colorWithDeviceRGBHex(0x71717D)) << "a new image is tinted too";
}

TEST(QNButtonTests, TheFocusRingShowsForKeyboardFocusOnlyAndTheTitleIsTheAccessibleName) {
    LayerTestClock clock;
    Shown s(clock);
    QNButton& b = *s.button;
    auto* next = new QNButton(clock.animator, &s.window);
    next->setTitle(QStringLiteral("Next"));
    // Sits just below the first button, which ends at y = 42, and inside the window's height of
    // 60, so real clicks reach it.
    next->setGeometry(10, 44, 100, 14);
    next->show();
    s.window.activateWindow();
    // Keyboard focus needs an active window; without this wait the hasFocus checks could fail at
    // random.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(70, 16));
    ASSERT_TRUE(b.hasFocus());
    EXPECT_FALSE(b.showsFocusRing()) << "a click gives focus without a ring";
    QTest::keyClick(&b, Qt::Key_Tab);
    ASSERT_TRUE(next->hasFocus());
    EXPECT_TRUE(next->showsFocusRing()) << "Tab brings the ring";
    EXPECT_FALSE(b.showsFocusRing());
    // Backtab is Shift+Tab: focus goes back to the button that was clicked earlier, which now
    // shows a ring because it got focus by keyboard.
    QTest::keyClick(next, Qt::Key_Backtab);
    EXPECT_TRUE(b.showsFocusRing());
    EXPECT_FALSE(next->showsFocusRing());
    // The click moves focus by mouse, so the ring leaves the old button and does not appear on the
    // new one.
    QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(50, 7));
    EXPECT_FALSE(next->showsFocusRing());
    EXPECT_FALSE(b.showsFocusRing());

    // Qt's own buttons read a single ampersand as a mnemonic marker; here it must survive in both
    // the shown text and the accessible name.
    b.setTitle(QStringLiteral("Save & Quit"));
    EXPECT_EQ(b.textField()->text(), QStringLiteral("Save & Quit"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&b)->text(QAccessible::Name), QStringLiteral("Save & Quit"));
    QSignalSpy clicks(&b, &QAbstractButton::clicked);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(70, 16));
    EXPECT_EQ(clicks.count(), 1) << "it clicks like a push button";
}

// Swaps in a title field with wider kerning and an object name the test can recognise.
class KernedTitleButton : public QNButton {
public:
    using QNButton::QNButton;

protected:
    // A virtual call from the base constructor would not reach this override, so the test also
    // proves that the field is made after construction. It is returned without a parent; the
    // button places it in its middle container.
    QNLabel* makeTextField() override {
        auto* field = new QNLabel;
        field->setObjectName(QStringLiteral("kerned"));
        field->setFontKerning(2);
        return field;
    }
};

TEST(QNButtonTests, ASubclassSuppliesItsOwnTitleField) {
    LayerTestClock clock;
    KernedTitleButton b(clock.animator);
    b.setTitle(QStringLiteral("Share"));
    EXPECT_EQ(b.textField()->objectName(), QStringLiteral("kerned"));
    EXPECT_EQ(b.textField()->text(), QStringLiteral("Share"));
    EXPECT_EQ(b.textField()->parentWidget(), b.middleContainerView());
    QNButton plain(clock.animator);
    plain.setTitle(QStringLiteral("Share"));
    // Both buttons have the same title and differ only in their field, so the extra width must
    // come from the kerning.
    EXPECT_GT(b.sizeHint().width(), plain.sizeHint().width()) << "the kerning widens the button";
}

}  // namespace
}  // namespace quorin
