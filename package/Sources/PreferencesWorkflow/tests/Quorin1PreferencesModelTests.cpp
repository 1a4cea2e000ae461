// Reading the first generation's property list into its model, and the old size slider's table.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PreferencesWorkflow/Sources/Migration/Quorin1PreferencesModel.h"

using namespace quorin;

namespace {

// Returns an empty Value after recording the failure, so a mistyped literal shows its text in the
// report.
Value parsed(const char* text) {
    auto value = Value::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : Value();
}

// Reduces items to path and enabled state, in list order, so a mismatch prints as plain pairs.
std::vector<std::pair<std::string, bool>> locations(const std::vector<PreferencesItem>& items) {
    std::vector<std::pair<std::string, bool>> pairs;
    for (const auto& item : items) pairs.emplace_back(item.url.path().string(), item.enabled);
    return pairs;
}

}  // namespace

// The steps have to be compared as floats: 0.53f is slightly below the double 0.53, so a
// comparison with a double limit of that value would give 5000000 in place of 50000000. Fractions
// above 1, below 0.0001 or negative give 0, and so does NaN, for which every ordered comparison is
// false.
TEST(Quorin1PreferencesModelTest, TheSliderTableComparesInSinglePrecision) {
    const std::vector<std::pair<float, std::int64_t>> cases = {
        {0.52f, 5000000},   {0.05f, 5000},     {1.5f, 0},         {0.53f, 50000000}, {0.9f, 200000000},
        {1.0f, 200000000},  {0.5f, 5000000},   {0.1f, 1000000},   {0.0001f, 5000},   {0.00009f, 0},
        {0.0f, 0},          {-0.2f, 0},        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& [fraction, bytes] : cases) EXPECT_EQ(minScanSizeForSliderFraction(fraction), bytes) << fraction;
}

// No size and a size of 0 are different results. With the switch off, missing or not readable as a
// boolean ("yes") there is no size; with it on, a missing size or one given as text ("0.9") counts
// as 0. The number 1 is accepted as on.
TEST(Quorin1PreferencesModelTest, TheSizeCountsOnlyWhenSwitchedOn) {
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
        {R"({"OverrideMinSize": true, "MinScanSize": 0.52})", 5000000},
        {R"({"OverrideMinSize": 1, "MinScanSize": 0.53})", 50000000},
        {R"({"OverrideMinSize": true, "MinScanSize": 0.9})", 200000000},
        {R"({"OverrideMinSize": true, "MinScanSize": "0.9"})", 0},
        {R"({"OverrideMinSize": true})", 0},
        {R"({"OverrideMinSize": false, "MinScanSize": 0.52})", std::nullopt},
        {R"({"OverrideMinSize": "yes", "MinScanSize": 0.52})", std::nullopt},
        {R"({"MinScanSize": 0.52})", std::nullopt},
    };
    for (const auto& [text, size] : cases) {
        const auto model = quorin1PreferencesModel(parsed(text));
        // Stops before the model is dereferenced when the text gave none.
        ASSERT_TRUE(model) << text;
        EXPECT_EQ(model->minScanSize, size) << text;
    }
}

// One unreadable entry must not cost the user the rest of the list, so entries are dropped singly:
// those without a text Value, a group without Extentions, and selection entries with no Path, no
// Category or a Category other than 0 and 1.
TEST(Quorin1PreferencesModelTest, ListsDropWhatTheyCannotReadAndMissingListsAreEmpty) {
    const auto model = quorin1PreferencesModel(parsed(R"({
        "RemoveEmptyFolders": true,
        "IgnoreList": {
            "Directories": [{"Value": "/home/u/a", "Enabled": true}, {"Enabled": true}, {"Value": 3}],
            "FilePathes": [{"Value": "/home/u/f.txt"}]
        },
        "ExtentionsGroups": [{"Extentions": ["jpg", "png"], "Enabled": 1}, {"Enabled": true}],
        "AutoselectList": [
            {"Category": 0, "Path": "/home/u/Library/Mail Downloads", "Enabled": true},
            {"Category": 1, "Path": "/home/u/Library/Mail Downloads", "Enabled": true},
            {"Category": 0, "Path": "/home/u/always"},
            {"Category": 2, "Path": "/home/u/other"},
            {"Path": "/home/u/none"},
            {"Category": 1}
        ]
    })"));
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->removeEmptyFolders);
    // Directories come before files in the joined list, and an entry without Enabled counts as
    // disabled.
    EXPECT_EQ(locations(*model->nodeIgnoreItemsList),
              (std::vector<std::pair<std::string, bool>>{{"/home/u/a", true}, {"/home/u/f.txt", false}}));
    ASSERT_EQ(model->extensionIgnoreItemsList->size(), 1u);
    EXPECT_EQ(model->extensionIgnoreItemsList->front(), (PreferencesExtensionsItem{{"jpg", "png"}, true}));
    // The "Library/Mail Downloads" entry of category 0 is left out here, while the same path in
    // category 1 is kept in the never list below.
    EXPECT_EQ(locations(*model->alwaysSelectItemsList), (std::vector<std::pair<std::string, bool>>{{"/home/u/always", false}}));
    EXPECT_EQ(locations(*model->neverSelectItemsList),
              (std::vector<std::pair<std::string, bool>>{{"/home/u/Library/Mail Downloads", true}}));

    // An empty dictionary is still a valid model: its lists are present and empty, and the size is
    // absent.
    const auto empty = quorin1PreferencesModel(Value::object());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->removeEmptyFolders);
    EXPECT_FALSE(empty->minScanSize);
    // The lists are visited through pointers to avoid copies; the extension list holds another
    // item type and so is checked on its own.
    for (const auto* list : {&*empty->nodeIgnoreItemsList, &*empty->alwaysSelectItemsList, &*empty->neverSelectItemsList}) {
        EXPECT_TRUE(list->empty());
    }
    EXPECT_TRUE(empty->extensionIgnoreItemsList->empty());
    // A top level that is an array and not a dictionary gives no model at all.
    EXPECT_FALSE(quorin1PreferencesModel(parsed("[1, 2]")));
}
