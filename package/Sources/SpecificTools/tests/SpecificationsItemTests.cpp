/*
 * Checks when a line of a specifications list has enough data to be shown, and what text it gives.
 * A table of cases runs text lines through a scripted formatter, while the other kinds of line are
 * each held to their own rule. Two more tests cover the label's names and the list that holds the
 * lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SpecificTools/Sources/Specifications/SpecificationsItem.h"

using namespace quorin;

namespace {

// Writes numbers as they are and answers what the test gives for anything else.
class ScriptedFormatter final : public ValueFormatter {
public:
    explicit ScriptedFormatter(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    std::optional<std::string> text(const SpecificationValue& value) const override {
        // Numbers are written even if the scripted answer is nullopt, so a case can tell the
        // formatter's output from the fallback to the value.
        if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
        return answer_;
    }

private:
    std::optional<std::string> answer_;
};

std::shared_ptr<const ValueFormatter> answering(std::optional<std::string> answer) {
    return std::make_shared<ScriptedFormatter>(std::move(answer));
}

}  // namespace

TEST(SpecificationsItemTests, TextLinesShowWhatTheirFormatterOrValueWrites) {
    struct Case {
        const char* what;
        SpecificationValue value;
        std::shared_ptr<const ValueFormatter> formatter;
        bool shows;
        // nullopt means that no text could be made, an empty string that there is one with nothing
        // in it. The checks keep the two apart, though both hide the line.
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"plain text", std::string("Abbey Road"), nullptr, true, "Abbey Road"},
        {"empty text", std::string(), nullptr, false, ""},
        {"a number without a formatter", std::int64_t{3}, nullptr, false, std::nullopt},
        {"a number the formatter writes", std::int64_t{3}, answering(std::nullopt), true, "3"},
        {"a formatter's empty text hides even a text", std::string("x"), answering(""), false, ""},
        {"a formatter without text falls back to the text", std::string("x"), answering(std::nullopt), true, "x"},
        {"a formatter without text, a date", Date{}, answering(std::nullopt), false, std::nullopt},
    };
    for (const auto& c : cases) {
        // A formatter's answer wins, even an empty one. With nullopt or no formatter the value
        // itself is used, and it gives a text only if it is a string: 3 alone gives nullopt, while
        // "x" with the answer "" gives "".
        const StringRepresentingSpecificationsItem item("Title", c.value, c.formatter, 24, false);
        EXPECT_EQ(item.hasSufficientData(), c.shows) << c.what;
        EXPECT_EQ(item.text(), c.text) << c.what;
    }
}

TEST(SpecificationsItemTests, OtherKindsShowByTheirOwnRule) {
    // A level shows only above zero; zero and negative values hide the line.
    EXPECT_TRUE(LevelRepresentingSpecificationsItem("Rating", 0.2f, 16, false).hasSufficientData());
    EXPECT_FALSE(LevelRepresentingSpecificationsItem("Rating", 0.0f, 16, false).hasSufficientData());
    EXPECT_FALSE(LevelRepresentingSpecificationsItem("Rating", -1.0f, 16, false).hasSufficientData());
    EXPECT_TRUE(URLRepresentingSpecificationsItem("Path", 10, FileUrl("/a/b"), false).hasSufficientData());
    // An empty list of components does not hide this line, unlike the empty list of labels further
    // down.
    EXPECT_TRUE(PathComponentsRepresentingSpecificationsItem("Path", 10, {}, std::nullopt, true).hasSufficientData());

    const LabelsRepresentingSpecificationsItem badge({SpecificationLabel::hardlink});
    EXPECT_TRUE(badge.hasSufficientData());
    EXPECT_EQ(badge.title(), "");
    EXPECT_EQ(badge.priority(), 0);
    EXPECT_FALSE(badge.isDeveloperModeOnly());
    EXPECT_FALSE(LabelsRepresentingSpecificationsItem({}).hasSufficientData());
}

TEST(SpecificationsItemTests, TheHardLinkLabelIsNamedAndLocalized) {
    EXPECT_EQ(specificationLabelName(SpecificationLabel::hardlink), "Hard link");
    EXPECT_EQ(specificationLabelLocalizedName(SpecificationLabel::hardlink), "Hard link");
}

TEST(SpecificationsItemTests, ALineListKeepsItsOrderAndCanBeReplaced) {
    auto first = std::make_shared<URLRepresentingSpecificationsItem>("Path", 10, FileUrl("/a"), false);
    auto second = std::make_shared<LabelsRepresentingSpecificationsItem>(std::vector<SpecificationLabel>{});
    Specifications specifications({first, second});
    ASSERT_EQ(specifications.items().size(), 2u);
    // Shared pointers compare by address, so this shows that the list holds the very object it was
    // given, not a copy.
    EXPECT_EQ(specifications.items()[0], first);
    // The new list takes the place of the old one. second has no labels and would not show, yet it
    // is kept: the list does not filter.
    specifications.setItems({second});
    EXPECT_EQ(specifications.items(), std::vector<SpecificationsItemPtr>{second});
}
