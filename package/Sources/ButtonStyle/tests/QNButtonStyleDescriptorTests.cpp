/*
 * Checks the table of looks against a second, hand-written copy of its values, keyed by raw style
 * and state numbers. Each row passes through the raw-value conversions into a descriptor, whose
 * getters are then compared with the row. Numbers outside the enumerations are tested apart: the
 * conversions refuse them, while a descriptor built from a cast falls back. A changed colour or
 * opacity has to be entered both in the table and here.
 */
#include "ButtonStyle/Sources/QNButtonStyleDescriptor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quorin {
namespace {

// "#RRGGBB" → 0xRRGGBB.
std::int64_t hex(const std::string& text) { return std::strtoll(text.c_str() + 1, nullptr, 16); }

TEST(QNButtonStyleDescriptorTests, EveryStyleInEveryStateHasItsLook) {
    // Style, state (0 normal, 1 highlighted, 2 disabled), first and second stop, text, background
    // and text opacity, as the looks were drawn up.
    struct Row {
        int style, state;
        const char *top, *bottom, *text;
        // Floats on purpose: 0.71 as a double is not equal to the nearest float, so the exact
        // comparison below would fail.
        float background, title;
    } rows[] = {
        {0, 0, "#C3FF74", "#A7E556", "#2A4E00", 1.0f, 1.0f},  {0, 1, "#A4EE43", "#89CB30", "#2A4E00", 1.0f, 1.0f},
        {0, 2, "#A6A7AE", "#90919A", "#71717D", 1.0f, 1.0f},  {1, 0, "#191F41", "#191F41", "#FFFFFF", 0.5f, 1.0f},
        {1, 1, "#191F41", "#191F41", "#CDCFDB", 0.71f, 1.0f}, {1, 2, "#191F41", "#191F41", "#FFFFFF", 0.25f, 0.5f},
        {2, 0, "#000000", "#000000", "#FFFFFF", 1.0f, 1.0f},  {2, 1, "#000000", "#000000", "#FFFFFF", 1.0f, 1.0f},
        {2, 2, "#000000", "#000000", "#FFFFFF", 1.0f, 1.0f},  {3, 0, "#000000", "#000000", "#FFFFFF", 1.0f, 1.0f},
        {3, 1, "#000000", "#000000", "#FFFFFF", 1.0f, 1.0f},  {3, 2, "#000000", "#000000", "#FFFFFF", 1.0f, 1.0f},
        {4, 0, "#4EA2FC", "#3F93FE", "#FFFFFF", 1.0f, 1.0f},  {4, 1, "#458FE0", "#3883E1", "#FFFFFF", 1.0f, 1.0f},
        {4, 2, "#C1C9D1", "#C0C7D1", "#FFFFFF", 1.0f, 1.0f},  {5, 0, "#000000", "#000000", "#FFFFFF", 1.0f, 1.0f},
        {5, 1, "#000000", "#000000", "#FFFFFF", 1.0f, 1.0f},  {5, 2, "#000000", "#000000", "#FFFFFF", 1.0f, 1.0f},
        {6, 0, "#191F41", "#191F41", "#FBE67C", 0.5f, 1.0f},  {6, 1, "#191F41", "#191F41", "#EAD04F", 0.71f, 1.0f},
        {6, 2, "#191F41", "#191F41", "#FBE67C", 0.25f, 1.0f}, {7, 0, "#FFF4CD", "#FDE9A5", "#5A5861", 1.0f, 1.0f},
        {7, 1, "#FFF4CD", "#FDE9A5", "#5A5861", 0.71f, 1.0f}, {7, 2, "#FFF4CD", "#FDE9A5", "#5A5861", 0.5f, 1.0f},
        {8, 0, "#CBF0FF", "#ACE4FF", "#364250", 1.0f, 1.0f},  {8, 1, "#9ADDFE", "#76C9FD", "#364250", 1.0f, 1.0f},
        {8, 2, "#CACACA", "#CACACA", "#71717D", 1.0f, 1.0f},  {9, 0, "#6CB3FA", "#087EFF", "#FFFFFF", 1.0f, 1.0f},
        {9, 1, "#5B98D4", "#056BD9", "#D9E5F2", 1.0f, 1.0f},  {9, 2, "#FFFFFF", "#FFFFFF", "#B1B1B1", 0.6f, 1.0f},
    };
    // Ten styles in three states make 30 rows. List each pair once, since the count cannot tell a
    // repeated row from a missing one.
    ASSERT_EQ(std::size(rows), std::size_t(kButtonStyleCount * kButtonStateCount));
    for (const Row& row : rows) {
        // Adds the style and state to a failure's message, as all the rows share the same checks.
        SCOPED_TRACE(testing::Message() << "style " << row.style << " state " << row.state);
        // The conversions are dereferenced unchecked, so rows must stay within styles 0 to 9 and
        // states 0 to 2.
        const QNButtonStyleDescriptor d(*buttonStyleFromRawValue(row.style), *buttonStateFromRawValue(row.state));
        EXPECT_EQ(d.backgroundColors()[0], hex(row.top));
        EXPECT_EQ(d.backgroundColors()[1], hex(row.bottom));
        EXPECT_EQ(d.textColor(), hex(row.text));
        // Exactly the single-precision values.
        EXPECT_EQ(d.backgroundOpacity(), row.background);
        // Only style 1 in state 2 expects 0.5; the other rows expect 1.
        EXPECT_EQ(d.textOpacity(), row.title);
    }
}

TEST(QNButtonStyleDescriptorTests, RawValuesOutsideTheCasesNameNothing) {
    // 10 is the first number past the last style, and -1 the last one before the first.
    for (std::int64_t raw : {-1, 10, 11, -100}) EXPECT_EQ(buttonStyleFromRawValue(raw), std::nullopt) << raw;
    for (std::int64_t raw = 0; raw < 10; ++raw) EXPECT_EQ(rawValue(*buttonStyleFromRawValue(raw)), raw);
    for (std::int64_t raw : {-1, 3, 4}) EXPECT_EQ(buttonStateFromRawValue(raw), std::nullopt) << raw;
    EXPECT_EQ(buttonStateFromRawValue(2), QNButtonState::disabled);
    EXPECT_EQ(buttonStyleFromRawValue(7), QNButtonStyle::paleYellow);

    // A cast that bypasses the enumerations gets the fallback look, not a read past the table.
    const QNButtonStyleDescriptor fallback(QNButtonStyle::fallback3, QNButtonState::normal);
    // The enumeration has a fixed underlying type, so holding 42 is well defined in C++. Equality
    // compares both stops, the text colour and both opacities.
    EXPECT_EQ(QNButtonStyleDescriptor(QNButtonStyle(42), QNButtonState::normal), fallback);
    EXPECT_EQ(QNButtonStyleDescriptor(QNButtonStyle(-7), QNButtonState::highlighted), fallback);
    // A bad state is enough to lose the look, even though green has an entry of its own.
    EXPECT_EQ(QNButtonStyleDescriptor(QNButtonStyle::green, QNButtonState(9)), fallback);
}

}  // namespace
}  // namespace quorin
