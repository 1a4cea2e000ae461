/*
 * Checks how rule counters become named rows of text, how those rows live on across updates, and
 * how the suggestion and activity logs are exposed to observers. Counters go in through
 * setSmartSelectionRuleCounters, which matches them to rows by rule, keeps the rows sorted by name
 * and leaves a row in place when its rule drops out. A NoticeLog made before the tested call
 * records the will and did notices of the watched keys, so the tests check how often observers are
 * told as well as what they would read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/QNActivityLogViewModel.h"
#include "DuplicatesDetectionWorkflow/tests/ActivityTrackingTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"

using namespace activitytrackingtest;
using entityviewmodeltest::NoticeLog;

namespace {

using Kind = SmartSelectionRule::Kind;
using Rows = QNActivityLogViewModel::CounterModels;

// Rows sort by the texts quoted beside these constants, so the expected order is Not Favorited,
// Older, Smaller, whichever way the counters are handed in.
const auto kSmallerFiles = SmartSelectionRule::simple(Kind::nonBiggestExactSize);    // "Smaller Files"
const auto kOlderFiles = SmartSelectionRule::simple(Kind::nonNewestModificationDate);  // "Older Files"
const auto kNotFavorited = SmartSelectionRule::simple(Kind::nonFavorite);              // "Not Favorited Images"

// The stream operator lets GoogleTest print a row as readable text when a comparison fails.
struct RowTexts {
    std::string name, plausible, mandatory, nodeTypes;
    friend bool operator==(const RowTexts&, const RowTexts&) = default;
    friend std::ostream& operator<<(std::ostream& out, const RowTexts& row) {
        return out << row.name << " | " << row.plausible << " | " << row.mandatory << " | " << row.nodeTypes;
    }
};

// Copies the texts in the order of the rows without sorting them, so comparing the result checks
// the order too. The texts are those of the moment of the call; a row that changes later does not
// alter them.
std::vector<RowTexts> textsOf(const Rows& rows) {
    std::vector<RowTexts> texts;
    for (const auto& row : rows) texts.push_back({row->name(), row->plausibleValue(), row->mandatoryValue(), row->nodeTypesValue()});
    return texts;
}

// A counter with nothing counted yet. For the rules used here the plausible text is then "0/5",
// while the mandatory text depends on the rule: "0/0" for kNotFavorited and "0/1" for the others.
SmartSelectionRuleCounter freshCounter(const SmartSelectionRule& rule) { return SmartSelectionRuleCounter(rule, false); }

class ActivityLogViewModelTest : public ActivityTrackingFixture {
protected:
    // The view model is built on the presentation's own tracking model, so a change made through
    // the fixture reaches the log that the view model shows.
    void SetUp() override {
        presentation = makePresentation();
        viewModel = std::make_shared<QNActivityLogViewModel>(presentation->activityTrackingModel());
    }

    std::shared_ptr<QNActivityLogViewModel> viewModel;
};

}  // namespace

TEST_F(ActivityLogViewModelTest, RowsAreSortedByNameWithTheTextsOfTheirFreshCounters) {
    NoticeLog notices(*viewModel, {QNActivityLogViewModel::kSmartSelectionRuleCounterModelsKey});
    viewModel->setSmartSelectionRuleCounters({freshCounter(kSmallerFiles), freshCounter(kNotFavorited), freshCounter(kOlderFiles)});

    EXPECT_EQ(textsOf(viewModel->smartSelectionRuleCounterModels()), (std::vector<RowTexts>{
                                                                        {"Not Favorited Images", "0/5", "0/0", "0/0"},
                                                                        {"Older Files", "0/5", "0/1", "0/0"},
                                                                        {"Smaller Files", "0/5", "0/1", "0/0"},
                                                                    }));
    // Three counters give a single pair of notices, because the list of rows is assigned once as a
    // whole.
    EXPECT_EQ(notices.entries, (std::vector<std::string>{"will smartSelectionRuleCounterModels", "did smartSelectionRuleCounterModels"}));
    EXPECT_EQ(viewModel->smartSelectionRuleCounters().size(), 3u);
}

TEST_F(ActivityLogViewModelTest, ARuleThatDropsOutShowsMissingAndLaterFillsTheSameRow) {
    viewModel->setSmartSelectionRuleCounters({freshCounter(kSmallerFiles), freshCounter(kOlderFiles)});
    // Index 0 because "Older Files" sorts before "Smaller Files". Holding the shared pointer keeps
    // the row alive, so the later comparisons tell the same object from a new one with equal
    // texts.
    const auto olderRow = viewModel->smartSelectionRuleCounterModels()[0];

    auto counted = freshCounter(kSmallerFiles);
    counted.plausibleCounter.value = 3;
    // The list replaces the previous one and is not merged into it. The rule that is absent loses
    // its counter but not its row, so a display keeps its place.
    viewModel->setSmartSelectionRuleCounters({counted});
    EXPECT_EQ(textsOf(viewModel->smartSelectionRuleCounterModels()), (std::vector<RowTexts>{
                                                                        {"Older Files", "missing", "missing", "missing"},
                                                                        {"Smaller Files", "3/5", "0/1", "0/0"},
                                                                    }));
    EXPECT_EQ(viewModel->smartSelectionRuleCounterModels()[0], olderRow);
    EXPECT_FALSE(olderRow->counter().has_value());

    auto older = freshCounter(kOlderFiles);
    older.mandatoryCounter.value = 1;
    // Two images of one type give "1/0 : image (2).": the 1 counts the types seen, and the 2 in
    // brackets is the amount recorded for that type.
    older.nodeTypesCounter.updateCounterForInstance(NodeType::image, 2);
    viewModel->setSmartSelectionRuleCounters({older});
    EXPECT_EQ(viewModel->smartSelectionRuleCounterModels()[0], olderRow) << "the same row object fills again";
    EXPECT_EQ(textsOf({olderRow}), (std::vector<RowTexts>{{"Older Files", "0/5", "1/1", "1/0 : image (2)."}}));
    // The roles are now reversed: the earlier count of 3 is gone because this rule was not in the
    // last list.
    EXPECT_EQ(viewModel->smartSelectionRuleCounterModels()[1]->plausibleValue(), "missing");
}

TEST_F(ActivityLogViewModelTest, AnEmptyCounterListClearsEveryRowAndStillReassignsOnce) {
    viewModel->setSmartSelectionRuleCounters({freshCounter(kSmallerFiles), freshCounter(kOlderFiles)});
    // Copies the list but shares its row objects, so the texts read through it after the call
    // below are the cleared ones.
    const Rows before = viewModel->smartSelectionRuleCounterModels();
    NoticeLog notices(*viewModel, {QNActivityLogViewModel::kSmartSelectionRuleCounterModelsKey});

    viewModel->setSmartSelectionRuleCounters({});

    EXPECT_EQ(viewModel->smartSelectionRuleCounterModels(), before);
    EXPECT_EQ(textsOf(before), (std::vector<RowTexts>{{"Older Files", "missing", "missing", "missing"},
                                                      {"Smaller Files", "missing", "missing", "missing"}}));
    // The list holds the same row objects as before and is announced all the same, so observers
    // also hear of updates that only change texts inside rows.
    EXPECT_EQ(notices.entries, (std::vector<std::string>{"will smartSelectionRuleCounterModels", "did smartSelectionRuleCounterModels"}));
}

// Four counters give three rows. The two software rules differ in their value and get a row each,
// while the two counters for kOlderFiles share one, where the later value 4 shows as "4/5".
TEST_F(ActivityLogViewModelTest, OneRowPerRuleValueAndTheLaterCounterOfARuleWins) {
    auto first = freshCounter(kOlderFiles);
    auto later = freshCounter(kOlderFiles);
    later.plausibleCounter.value = 4;
    // Ordinal order: upper case before lower case, unlike a localised comparison.
    viewModel->setSmartSelectionRuleCounters({freshCounter(SmartSelectionRule::sameSoftware("aperture")), first,
                                             freshCounter(SmartSelectionRule::sameSoftware("Preview")), later});

    EXPECT_EQ(textsOf(viewModel->smartSelectionRuleCounterModels()), (std::vector<RowTexts>{
                                                                        {"Images Edited via Preview App", "0/5", "0/1", "0/0"},
                                                                        {"Images Edited via aperture App", "0/5", "0/1", "0/0"},
                                                                        {"Older Files", "4/5", "0/1", "0/0"},
                                                                    }));
}

// The png rule is handed in before the jpeg rule, against the alphabetical order of their types,
// so this order can only come from a sort by name that leaves ties as they were.
TEST_F(ActivityLogViewModelTest, RowsWithEqualNamesKeepTheOrderTheyWereMadeIn) {
    // Every type rule has the same name, whatever its type.
    viewModel->setSmartSelectionRuleCounters({freshCounter(SmartSelectionRule::sameUTIType("public.png")),
                                             freshCounter(SmartSelectionRule::sameUTIType("public.jpeg")), freshCounter(kOlderFiles)});
    const auto& rows = viewModel->smartSelectionRuleCounterModels();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->rule(), SmartSelectionRule::sameUTIType("public.png"));
    EXPECT_EQ(rows[1]->rule(), SmartSelectionRule::sameUTIType("public.jpeg"));
    EXPECT_EQ(rows[2]->rule(), kOlderFiles);
}

TEST(SmartSelectionRuleCounterModelTest, TextsFollowTheCounterInOrderAndRowsCompareByNameOnly) {
    SmartSelectionRuleCounterModel row(kSmallerFiles);
    EXPECT_EQ(textsOf({std::make_shared<SmartSelectionRuleCounterModel>(kSmallerFiles)}),
              (std::vector<RowTexts>{{"Smaller Files", "missing", "missing", "missing"}}));
    NoticeLog notices(row, {SmartSelectionRuleCounterModel::kPlausibleValueKey, SmartSelectionRuleCounterModel::kMandatoryValueKey,
                            SmartSelectionRuleCounterModel::kNodeTypesValueKey});
    row.setCounter(freshCounter(kSmallerFiles));
    // Each text finishes its own will and did pair before the next one begins, in this fixed
    // order.
    EXPECT_EQ(notices.entries, (std::vector<std::string>{"will plausibleValue", "did plausibleValue", "will mandatoryValue",
                                                         "did mandatoryValue", "will nodeTypesValue", "did nodeTypesValue"}));
    EXPECT_EQ(row.valueForKey(SmartSelectionRuleCounterModel::kNameKey).as<std::string>(), "Smaller Files");
    EXPECT_EQ(row.valueForKey(SmartSelectionRuleCounterModel::kPlausibleValueKey).as<std::string>(), "0/5");

    const SmartSelectionRuleCounterModel larger(SmartSelectionRule::simple(Kind::nonSmallestExactSize));  // "Larger Files"
    const SmartSelectionRuleCounterModel sameName(kSmallerFiles);
    // The row has a counter by now, while the other two have none. "Larger Files" still sorts
    // before "Smaller Files", and the two rows with equal names are neither less nor greater, so
    // counters play no part in the order.
    EXPECT_TRUE(larger < row);
    EXPECT_TRUE(larger <= row);
    EXPECT_TRUE(row > larger);
    EXPECT_TRUE(row >= larger);
    EXPECT_FALSE(row < larger);
    EXPECT_FALSE(row < sameName);
    EXPECT_TRUE(row <= sameName);
    EXPECT_TRUE(row >= sameName);
    EXPECT_FALSE(row > sameName);
}

TEST_F(ActivityLogViewModelTest, SuggestionsAreAppendedWithOneNoticeEvenWhenThereAreNone) {
    NoticeLog notices(*viewModel, {QNActivityLogViewModel::kSuggestionsLogKey});
    viewModel->addSuggestions({});
    EXPECT_EQ(notices.entries, (std::vector<std::string>{"will suggestionsLog", "did suggestionsLog"}));
    EXPECT_TRUE(viewModel->suggestionsLog().empty());

    const auto first = SmartSelectionRuleSuggestion::make(kOlderFiles);
    const auto second = SmartSelectionRuleSuggestion::make(kSmallerFiles);
    const auto third = SmartSelectionRuleSuggestion::make(kNotFavorited);
    viewModel->setSuggestionsLog({first});
    // Drops what the assignment above recorded, so that only the notices of the append are
    // counted.
    notices.entries.clear();
    viewModel->addSuggestions({second, third});
    EXPECT_EQ(viewModel->suggestionsLog(), (QNActivityLogViewModel::Suggestions{first, second, third}));
    EXPECT_EQ(notices.entries, (std::vector<std::string>{"will suggestionsLog", "did suggestionsLog"}));
}

TEST_F(ActivityLogViewModelTest, TheActivityLogIsTheTrackingModelsAndItsObserversHearEachChange) {
    show({{"a.jpg", "a 2.jpg"}, {"b.jpg", "b 2.jpg"}});
    std::vector<std::size_t> heardSizes;
    // The size is noted inside the callback, at the time of each change, because reading the log
    // after the call would only show its final length.
    auto observing = viewModel->observe(QNActivityLogViewModel::kActivityLogKey, kv::kObserveNew, [&](const kv::Change& change) {
        if (auto view = change.newValue.as<ActivityLogView>()) heardSizes.push_back(view->size());
    });
    const auto all = groups();

    change({{all[0], {1}}, {all[1], {1}}});

    // One call changes two groups, yet the sizes heard are 1 and then 2: the log grows by one
    // entry at a time, and observers are told after each.
    EXPECT_EQ(heardSizes, (std::vector<std::size_t>{1, 2}));
    // Compares addresses, since an equal copy would pass a comparison by value and then miss later
    // entries.
    EXPECT_EQ(&viewModel->activityLog(), &tracking().activityLog()) << "the view model keeps no copy";
    EXPECT_EQ(viewModel->activityLog().size(), 2u);
    EXPECT_EQ(viewModel->valueForKey(QNActivityLogViewModel::kActivityTrackingModelKey).as<std::shared_ptr<ActivityTrackingModel>>(),
              presentation->activityTrackingModel());
}
