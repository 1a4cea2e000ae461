/*
 * Pins down the small shared controls: font helpers, the label, the common spring and the lookup
 * of a toolbar item's widget. The label takes most of the room. One table runs setter sequences
 * and compares the attributes left at the end, and the tests after it measure line rectangles to
 * show that those attributes reach the layout. Natural sizes are measured first and used as the
 * baseline, so the checks do not depend on the installed font.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "SpecificTools/UI/Controls/CommonAnimations.h"
#include "SpecificTools/UI/Controls/QNFonts.h"
#include "SpecificTools/UI/Controls/QNLabel.h"
#include "SpecificTools/UI/Controls/ToolbarItemViewer.h"

namespace quorin {
namespace {

TEST(ControlsTests, WeightsMapToQtsHundredsAndSizesAreLogicalPixels) {
    struct Case {
        QFont font;
        int weight;
    } cases[] = {{tzUltraLightFont(13), 100}, {tzThinFont(13), 200}, {tzLightFont(13), 300},
                 {tzRegularFont(13), 400},    {tzMediumFont(13), 500}, {tzSemiboldFont(13), 600},
                 {tzBoldFont(13), 700},       {tzHeavyFont(13), 800},  {tzBlackFont(13), 900}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.font.weight(), c.weight);
        EXPECT_EQ(c.font.pixelSize(), 13);
    }
    // Sizes are rounded to whole pixels and kept at 1 or more: 12.6 becomes 13, while 0.2 would
    // round to 0, which QFont refuses as a pixel size.
    EXPECT_EQ(systemFont(12.6, FontWeight::regular).pixelSize(), 13);
    EXPECT_EQ(systemFont(0.2, FontWeight::regular).pixelSize(), 1);
    EXPECT_EQ(systemFont(15, FontWeight::bold).family(), QGuiApplication::font().family());
}

TEST(ControlsTests, TheLabelReappliesItsSpacingByTheFieldsRules) {
    using Steps = std::function<void(QNLabel&)>;
    // The fields are line spacing, minimum height and maximum height, in that order, as the cases
    // with 20 and 30 show.
    const QNParagraphStyle spacing3{3, 0, 0};
    // New text runs a pass that rebuilds the attributes, and the heights take part only when a
    // line spacing is set. So a minimum of 20 alone shows at once but is gone after setText(),
    // while 20, 30 and a spacing of 2 together give {2, 20, 30}.
    struct Case {
        const char* what;
        Steps steps;
        QNTextAttributes expected;
    } cases[] = {
        {"kerning survives a new string", [](QNLabel& l) { l.setFontKerning(1.5); l.setText("again"); }, {1.5, std::nullopt}},
        {"kerning 0 leaves 1.5", [](QNLabel& l) { l.setFontKerning(1.5); l.setFontKerning(0); l.setText("x"); }, {1.5, std::nullopt}},
        {"line spacing on an empty label", [](QNLabel& l) { l.setLineSpacing(3); }, {std::nullopt, spacing3}},
        {"line spacing 0 is ignored", [](QNLabel& l) { l.setLineSpacing(3); l.setLineSpacing(0); l.setText("x"); }, {std::nullopt, spacing3}},
        {"a minimum height alone applies at once", [](QNLabel& l) { l.setMinimumLineHeight(20); }, {std::nullopt, QNParagraphStyle{0, 20, 0}}},
        {"a minimum height alone is lost on a new value", [](QNLabel& l) { l.setMinimumLineHeight(20); l.setText("x"); }, {}},
        {"heights not above 0 are ignored", [](QNLabel& l) { l.setMaximumLineHeight(-1); l.setMinimumLineHeight(0); }, {}},
        {"heights go with the line spacing",
         [](QNLabel& l) { l.setMinimumLineHeight(20); l.setMaximumLineHeight(30); l.setLineSpacing(2); l.setText("x"); },
         {std::nullopt, QNParagraphStyle{2, 20, 30}}},
        {"a number skips the pass", [](QNLabel& l) { l.setFontKerning(2); l.setObjectValue(42); }, {}},
        {"a string value runs it", [](QNLabel& l) { l.setFontKerning(2); l.setObjectValue(QStringLiteral("42")); }, {2.0, std::nullopt}},
    };
    // A fresh label for each case keeps settings from leaking into the next one. The whole
    // attribute set is compared, so an attribute too many fails as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QNLabel label;
        c.steps(label);
        EXPECT_EQ(label.appliedAttributes(), c.expected);
    }
    QNLabel number;
    // Skipping the attribute pass does not skip the text: the number is still shown as a string.
    number.setObjectValue(42);
    EXPECT_EQ(number.text(), QStringLiteral("42"));
}

TEST(ControlsTests, TheLabelLaysItsLinesOutWithTheAppliedSpacing) {
    QNLabel label(QStringLiteral("one\ntwo"));
    label.setFont(systemFont(13, FontWeight::regular));
    const auto plain = label.lineRects(200);
    ASSERT_EQ(plain.size(), 2u);
    const double natural = plain[1].top() - plain[0].top();
    EXPECT_GT(natural, 0);

    label.setLineSpacing(4);
    auto spaced = label.lineRects(200);
    ASSERT_EQ(spaced.size(), 2u);
    // Line spacing widens the distance from one line's top to the next by exactly its value.
    EXPECT_NEAR(spaced[1].top() - spaced[0].top(), natural + 4, 0.01);

    label.setMinimumLineHeight(40);
    spaced = label.lineRects(200);
    // The minimum height replaces the smaller natural one and the spacing is added on top, giving
    // 44 from top to top.
    EXPECT_NEAR(spaced[1].top() - spaced[0].top(), 40 + 4, 0.01);
    // Two lines of 40 with one gap of 4 between them make 84.
    EXPECT_GE(label.heightForWidth(200), 84);

    const double plainWidth = QNLabel(QStringLiteral("kerned")).sizeHint().width();
    QNLabel kerned(QStringLiteral("kerned"));
    kerned.setFontKerning(2);
    // Six letters at 2 pixels each add 12, the last letter included; the tolerance covers the
    // rounding of size hints.
    EXPECT_NEAR(kerned.sizeHint().width(), plainWidth + 6 * 2, 2.0) << "2 pixels after each of 6 letters";
}

TEST(ControlsTests, TheLabelAlignsItsLinesAndASingleLineNeverWraps) {
    QNLabel label(QStringLiteral("middle"));
    const double natural = label.lineRects(200)[0].width();
    label.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ASSERT_EQ(label.lineRects(200).size(), 1u);
    // The free width is split evenly, so a text 40 wide in 200 would start at 80.
    EXPECT_NEAR(label.lineRects(200)[0].left(), (200 - natural) / 2, 1.0);
    label.setAlignment(Qt::AlignRight);
    EXPECT_NEAR(label.lineRects(200)[0].right(), 200, 1.0);

    QNLabel wrapping(QStringLiteral("several words that do not fit"));
    EXPECT_GT(wrapping.lineRects(40).size(), 1u);
    wrapping.setSingleLine(true);
    EXPECT_EQ(wrapping.lineRects(40).size(), 1u);
    // A single line ignores the width offered, so its height is that of the size hint even at 40
    // pixels.
    EXPECT_EQ(wrapping.heightForWidth(40), wrapping.sizeHint().height());
}

TEST(ControlsTests, TheCommonSpringLastsAsLongAsItTakesToSettle) {
    const auto spring = scanLocationsAnimationForKeyPath("position");
    EXPECT_EQ(spring.keyPath, "position");
    EXPECT_EQ(spring.damping, 100);
    EXPECT_EQ(spring.stiffness, 400);
    EXPECT_EQ(spring.mass, 1.8);
    EXPECT_EQ(spring.duration, spring.settlingDuration());
    EXPECT_GT(spring.duration, 0);

    layers::SpringAnimation undamped("opacity");
    // A spring without damping swings for ever and has no finite settling time, so the backup
    // value is returned.
    undamped.damping = 0;
    EXPECT_EQ(settlingDurationSafe(undamped, kSpringSettlingBackup), kSpringSettlingBackup);
    EXPECT_EQ(kSpringSettlingBackup, double(0.7f));
    // 0.7f widened to double is about 0.699999988, so the constant must stay a float literal to
    // keep its exact value.
    EXPECT_NE(kSpringSettlingBackup, 0.7) << "the single-precision 0.7, widened";
}

TEST(ControlsTests, AToolbarItemsViewerIsTheWidgetThatDrawsIt) {
    QToolBar toolbar;
    QAction* item = toolbar.addAction(QStringLiteral("General"));
    QWidget* viewer = tzItemViewer(toolbar, item);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), &toolbar);
    // An action that was not added to this toolbar has no widget there, and the lookup answers
    // null, as it does for a null action.
    QAction elsewhere(QStringLiteral("Other"));
    EXPECT_EQ(tzItemViewer(toolbar, &elsewhere), nullptr);
    EXPECT_EQ(tzItemViewer(toolbar, nullptr), nullptr);
}

}  // namespace
}  // namespace quorin
