/*
 * Checks how the field picks its font size, first through fittingFontSize alone and then through a
 * shown field that gets new texts and widths. Expected widths are measured with the same kind of
 * font metrics at run time, so no width of a particular font is written down.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/AFXAutoscalingTextField.h"

namespace quorin {
namespace {

double textWidth(const QString& text, QFont font, int pixels) {
    font.setPixelSize(pixels);
    return QFontMetricsF(font).horizontalAdvance(text);
}

TEST(AFXAutoscalingTextFieldTests, ShrinksAPixelAtATimeToFitAndStopsAtTheMinimum) {
    const QString text = QStringLiteral("1,234 duplicates found");
    QFont font;
    // Widths at which the text fits exactly at 16, 12 and 9 px (plus the 4-px allowance).
    const double at16 = textWidth(text, font, 16) + 4, at12 = textWidth(text, font, 12) + 4;
    struct Case {
        const char* name;
        double width;
        int expected;
    } cases[] = {
        {"fits at the maximum", at16 + 20, 16},
        {"fits exactly at the maximum", at16, 16},
        {"first fits at 12", at12, 12},
        {"just short of 12", at12 - 0.5, 11},
        {"never fits: the minimum", 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 4 px added to the measured widths come off again here, so at16 leaves exactly the
        // text's width at 16 px. Half a pixel less than at12 must already give 11, and a width of
        // 10 leaves 6 px, too little even at 9, so the minimum is returned.
        EXPECT_EQ(AFXAutoscalingTextField::fittingFontSize(text, font, c.width - 4, 9, 16), c.expected);
    }
}

TEST(AFXAutoscalingTextFieldTests, AdjustsOnNewTextAndResizeAndSetsTheFontOnlyWhenTheSizeChanges) {
    AFXAutoscalingTextField field;
    field.setMinimumFontSize(8);
    field.setMaximumFontSize(14);
    field.resize(400, 20);
    field.show();  // a hidden widget hears of its resizes only when shown
    field.setText(QStringLiteral("short"));
    EXPECT_EQ(field.font().pixelSize(), 14);
    // Taken as a baseline, so font changes made during the setup above do not count.
    const int changes = field.fontChanges();
    field.setText(QStringLiteral("still short"));
    EXPECT_EQ(field.fontChanges(), changes) << "same size: the font is left alone";

    field.resize(40, 20);
    // Only a range is checked, since the exact size at 40 px depends on the font.
    EXPECT_LT(field.font().pixelSize(), 14) << "a resize shrinks it";
    EXPECT_GE(field.font().pixelSize(), 8);
    field.setText(QStringLiteral("a very long title that cannot fit"));
    EXPECT_EQ(field.font().pixelSize(), 8);
    field.resize(800, 20);
    EXPECT_EQ(field.font().pixelSize(), 14) << "it grows back from the maximum";
}

}  // namespace
}  // namespace quorin
