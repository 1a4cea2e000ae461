/*
 * Checks a size threshold that is either automatic or a byte count: the choices offered, their
 * texts, equality and hashing, the shared boxed form, and JSON. The plain value and its box are
 * tested side by side because they treat damaged JSON differently: the value returns an error
 * code, while the box logs a message and falls back to automatic. Units are decimal, so 5000 reads
 * as "5 KB".
 */
#include "FileModel/Sources/Preferences/SizeThresholdOption.h"

#include <gtest/gtest.h>

#include "RulesTestSupport.h"

using namespace rulestest;

TEST(SizeThresholdOptionTests, OptionsOfferedToTheUserWithTheirIdentifiers) {
    struct Row {
        const char* accessibility;
        const char* analytics;
    };
    const std::vector<Row> expected{{"auto", "Automatic"},  {"all files", "None"}, {"1 kilo", "1 KB"},
                                    {"5 kilo", "5 KB"},      {"1 mega", "1 MB"},   {"5 mega", "5 MB"},
                                    {"50 mega", "50 MB"},    {"200 mega", "200 MB"}};
    const auto& options = SizeThresholdOption::optionsAvailableToUser();
    ASSERT_EQ(options.size(), expected.size());
    EXPECT_TRUE(options[0].isAutomatic());
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i].accessibilityIdentifier(), expected[i].accessibility) << i;
        EXPECT_EQ(options[i].analyticsIdentifier(), expected[i].analytics) << i;
        // The growing order is checked from index 2, so "All Files" is not compared with the
        // automatic entry before it, whose size reads as 0.
        if (i > 1) {
            EXPECT_GT(options[i].size(), options[i - 1].size());
        }
    }
    EXPECT_EQ(options[0].description(), "Pick Automatically");
    EXPECT_EQ(options[1].description(), "All Files");
    EXPECT_EQ(options[2].description(), "1 KB");
    const auto& boxes = SizeThresholdOptionBox::optionsAvailableToUserBox();
    ASSERT_EQ(boxes.size(), options.size());
    // Spot check that the boxed list keeps the order of the plain one; index 4 is the 1 MB row.
    EXPECT_EQ(boxes[4]->boxed(), options[4]);
}

TEST(SizeThresholdOptionTests, AccessibilityIdentifiersTruncate) {
    // The identifier takes the largest decimal unit that fits and drops the remainder: 1500 gives
    // "1 kilo", and 999'999 stays "999 kilo" instead of rounding up to "1 mega". Below 1000 there
    // is no unit word.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {999, "999"}, {1500, "1 kilo"}, {999'999, "999 kilo"}, {1'999'999, "1 mega"},
        {2'500'000'000, "2 giga"}, {7'000'000'000'000, "7 tera"}};
    for (const auto& [size, identifier] : cases) {
        auto option = SizeThresholdOption::makeSize(size);
        EXPECT_EQ(option.accessibilityIdentifier(), identifier) << size;
        // None of these sizes is an offered row, so the analytics name is "Unknown" even for 1500,
        // whose accessibility text equals that of the 1 KB row.
        EXPECT_EQ(option.analyticsIdentifier(), "Unknown") << size;
    }
}

TEST(SizeThresholdOptionTests, AutomaticNeverEqualsASize) {
    // Automatic also reports a size of 0, so equality has to compare the kind and not just the
    // number.
    EXPECT_NE(SizeThresholdOption::automatic(), SizeThresholdOption::makeSize(0));
    EXPECT_EQ(SizeThresholdOption::automatic().size(), 0);
    EXPECT_EQ(SizeThresholdOption::automatic().hash(), 0xFFFFu);
    EXPECT_EQ(SizeThresholdOption::makeSize(5000), SizeThresholdOption::makeSize(5000));
    EXPECT_EQ(SizeThresholdOption::makeSize(5000).hash(), 5000u);
}

TEST(SizeThresholdOptionTests, DefaultIsTheSharedAutomaticBox) {
    // Compares pointers: the default must be the one shared automatic instance, not an equal copy.
    EXPECT_EQ(SizeThresholdOptionBox::defaultBox().get(), SizeThresholdOptionBox::automaticBox().get());
    EXPECT_TRUE(SizeThresholdOptionBox::defaultBox()->isAutomatic());
    EXPECT_EQ(SizeThresholdOptionBox::defaultBox()->size(), 0);
    auto box = SizeThresholdOptionBox::makeSizeBox(5000);
    // Separately made boxes are dereferenced here, because only their contents have to match.
    EXPECT_EQ(*box, *SizeThresholdOptionBox::makeSizeBox(5000));
    EXPECT_EQ(box->value<std::int64_t>("size"), 5000);
    EXPECT_EQ(box->value<bool>("isAutomatic"), false);
    EXPECT_EQ(box->value<std::string>("description"), "5 KB");
}

TEST(SizeThresholdOptionTests, JSONForms) {
    auto exported = exportJSON(SizeThresholdOption::makeSize(5000));
    ASSERT_TRUE(exported.ok());
    // The expected text pins the key order too, and automatic must leave out "size" altogether.
    EXPECT_EQ(exported->dump(), R"({"kind":"size","size":5000})");
    EXPECT_EQ(exportJSON(SizeThresholdOption::automatic())->dump(), R"({"kind":"automatic"})");
    EXPECT_EQ(importJSON<SizeThresholdOption>(json(R"({"kind":"size","size":5000})")).value(),
              SizeThresholdOption::makeSize(5000));
    EXPECT_EQ(importJSON<SizeThresholdOption>(json(R"({"kind":"automatic"})")).value(), SizeThresholdOption::automatic());
}

TEST(SizeThresholdOptionTests, DamagedJSONFailsTheOptionAndGivesAnAutomaticBox) {
    struct Case {
        const char* text;
        std::int64_t errorCode;
    };
    // The kind is case-sensitive. Three rows hold numbers that do not count as a signed 64-bit
    // integer: 1e30, 5000.0, which is whole but written as floating point, and
    // 18446744073709551615, which is above the maximum of 9223372036854775807.
    const std::vector<Case> cases{
        {R"({"kind":"Size","size":5000})", JSONError::importFailedCode},
        {R"({"size":5000})", JSONError::initializationFailedMissingValueCode},
        {R"({"kind":"size","size":"5000"})", JSONError::initializationFailedWithWrongValueTypeCode},
        {R"({"kind":"size","size":1e30})", JSONError::initializationFailedWithWrongValueTypeCode},
        {R"({"kind":"size","size":5000.0})", JSONError::initializationFailedWithWrongValueTypeCode},
        {R"({"kind":"size","size":18446744073709551615})", JSONError::initializationFailedWithWrongValueTypeCode},
        {R"("automatic")", JSONError::mustBeJSONObjectCode},
    };
    for (const auto& c : cases) {
        auto option = importJSON<SizeThresholdOption>(json(c.text));
        ASSERT_FALSE(option.ok()) << c.text;
        EXPECT_EQ(option.error().code(), c.errorCode) << c.text;
        // Made anew for each case and before the box import, so a message from an earlier case
        // cannot satisfy the check below.
        LogRecorder log;
        auto box = importJSON<SizeThresholdOptionBoxPtr>(json(c.text));
        ASSERT_TRUE(box.ok()) << c.text;
        EXPECT_TRUE((*box)->isAutomatic()) << c.text;
        EXPECT_TRUE(log.contains("read as automatic")) << c.text;
    }
    auto capital = importJSON<SizeThresholdOption>(json(R"({"kind":"Size","size":5000})"));
    EXPECT_EQ(capital.error().description(), "Unable to import SizeThresholdOption of kind Size");
}
