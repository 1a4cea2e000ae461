/*
 * Drives the router's workflow calls and checks the analytics events that come out at the other
 * end. An AnalyticsSender listens to the router and writes through a test tracker, whose logger
 * keeps the notes; the fixture turns those notes into plain records that can be searched by action
 * and label. The notes pile up over a test, so a test that plays several scenarios has to clear
 * them in between, or a search may return an event of an earlier one. A separate test covers the
 * conversions from durations to whole numbers and texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsDurations.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"

namespace quorin {
namespace {

using testing::TestConfiguration;
using testing::TrackerRig;

// A flat copy of one event note, so that a test can compare fields without the note classes. Of
// the custom dimensions only the indexes are kept, while the metrics keep their values too.
struct SentEvent {
    std::string category, action;
    std::optional<std::string> label;
    std::optional<std::int64_t> value;
    std::set<std::int64_t> dimensions;
    CustomMetrics metrics;
    bool required;
};

// The arguments follow the order total, auto-selected, manual, incorrect, cleaned, and each Info
// is a count followed by a size in bytes. Groups left out stay value-initialised.
GroupedStatistic statistic(FilteringCriterion criterion, GroupedStatistic::Info total, GroupedStatistic::Info autoSelected = {},
                           GroupedStatistic::Info manual = {}, GroupedStatistic::Info incorrect = {},
                           GroupedStatistic::Info cleaned = {}) {
    GroupedStatistic made;
    made.criterion = criterion;
    made.total = total;
    made.autoSelected = autoSelected;
    made.manual = manual;
    made.incorrect = incorrect;
    made.cleaned = cleaned;
    return made;
}

// The sender is both registered with the router and kept here, since some tests also reach its
// context or call it directly.
class WorkflowAnalyticsTests : public ::testing::Test {
protected:
    void SetUp() override {
        sender_ = std::make_shared<AnalyticsSender>(rig_.tracker);
        router_.addListner(sender_);
    }

    // Rebuilt from the logger on each call, in the order the notes were logged. Notes of other
    // kinds are skipped, so they count in no expectation.
    std::vector<SentEvent> events() const {
        std::vector<SentEvent> sent;
        for (const auto& note : rig_.logger->notes) {
            const auto* event = dynamic_cast<const EventAnalyticsNote*>(note.get());
            if (!event) continue;
            std::set<std::int64_t> dimensions;
            for (const auto& [index, value] : event->customDimensions()) dimensions.insert(index);
            sent.push_back({event->category(), event->action(), event->label(), event->value(), dimensions,
                            event->customMetrics(), event->deliveryPreference() == AnalyticsDeliveryPreference::required});
        }
        return sent;
    }
    // Returns a copy of the first event with this action. An omitted label matches any label, so
    // an event without a label can't be asked for this way; the test has to check the label of the
    // result. Dereferencing the result directly is valid only where the event was sent.
    std::optional<SentEvent> find(const std::string& action, std::optional<std::string> label = std::nullopt) const {
        for (const auto& event : events()) {
            if (event.action == action && (!label || event.label == label)) return event;
        }
        return std::nullopt;
    }
    // The comparison adds 1 for a match and 0 otherwise.
    std::size_t countOf(const std::string& action) const {
        std::size_t count = 0;
        for (const auto& event : events()) count += event.action == action;
        return count;
    }
    void clear() { rig_.logger->notes.clear(); }

    TrackerRig rig_{TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    std::shared_ptr<AnalyticsSender> sender_;
    DuplicatesDetectionRouter router_;
};

// Sizes are cut down to whole megabytes of 1,000,000 bytes: 1,999,999 bytes give 1 and 7,500,000
// give 7. The time is cut the same way, so 65.9 seconds become 65, shown as 00:01:05.
TEST_F(WorkflowAnalyticsTests, ScanSummaryTextsSizesAndNoBreakSpaces) {
    DuplicatesDetectionStat stat({{FilteringCriterion::allDuplicates, statistic(FilteringCriterion::allDuplicates, {3, 1999999})},
                                  {FilteringCriterion::all, statistic(FilteringCriterion::all, {3, 1999999}, {1, 5})}},
                                 {}, 40, 7500000);
    router_.didFinishScan(65.9, false, stat);

    // The actions are matched character by character. Some have a no-break space after the dash,
    // some a plain one, and "Total Files Scanned" has both in a row, so retyping a literal with
    // ordinary spaces makes the search come back empty.
    auto number = find("Scan Completed \u2013\u00A0Number of Duplicates Found");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->label, "3");
    EXPECT_FALSE(number->required);
    auto size = find("Scan Completed \u2013 Size of Duplicates Found");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->label, "1 MB");
    EXPECT_EQ(size->value, 1);
    auto time = find("Scan Completed \u2013 Total Scan Time");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->label, "00:01:05");
    EXPECT_EQ(time->value, 65);
    // Metric 2 carries the scan time in whole seconds, the same 65 as the time event's value.
    EXPECT_EQ(find("Scan Completed \u2013 Total Number Found")->metrics.at(2), 65);
    EXPECT_EQ(find("Scan Completed \u2013\u00A0 Total Files Scanned", "Size")->value, 7);
    EXPECT_EQ(find("Scan Completed \u2013\u00A0 Total Files Scanned", "Count")->value, 40);
    EXPECT_FALSE(find("Nothing Found"));
    EXPECT_FALSE(find("Nothing Selected"));
    for (const auto& event : events()) EXPECT_TRUE(event.dimensions.empty()) << event.action;

    clear();
    // The second argument turns "Completed" into "Stopped" in the actions. Empty statistics add
    // the two "Nothing" events, which the first scan must not send.
    router_.didFinishScan(1, true, DuplicatesDetectionStat());
    EXPECT_TRUE(find("Scan Stopped \u2013\u00A0Number of Similars Found"));
    EXPECT_EQ(find("Nothing Found", "Yes")->value, 1);
    EXPECT_EQ(find("Nothing Selected", "Yes")->value, 1);
}

// NaN, infinity and 1e300 have no 64-bit whole value. The time event is still sent, but without a
// label and with value 0, and metric 2 is left out of the count event instead of being sent as 0.
TEST_F(WorkflowAnalyticsTests, DurationsThatAreNoWholeNumberSendNoLabelAndValueZero) {
    for (double duration : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        clear();
        router_.didFinishScan(duration, false, DuplicatesDetectionStat());
        auto time = find("Scan Completed \u2013 Total Scan Time");
        ASSERT_TRUE(time) << duration;
        EXPECT_FALSE(time->label) << duration;
        EXPECT_EQ(time->value, 0) << duration;
        EXPECT_FALSE(find("Scan Completed \u2013 Total Number Found")->metrics.count(2)) << duration;

        // The clean summary takes its duration from the result's statistics and has to treat it
        // the same way.
        CleaningResult result;
        result.statistics.cleanDuration = duration;
        router_.didFinishClean(result, DuplicatesDetectionStat());
        auto cleanTime = find("Clean Completed \u2013\u00A0Total Clean Time");
        ASSERT_TRUE(cleanTime) << duration;
        EXPECT_FALSE(cleanTime->label) << duration;
        EXPECT_FALSE(find("Clean Completed \u2013\u00A0Total Number Cleaned")->metrics.count(2)) << duration;
    }
}

// Truncation goes toward zero, so -1.5 gives -1, while rounding takes 2.5 up to 3. The limits are
// uneven: 2^63 is one more than the largest 64-bit value and gives nothing, but -2^63 is exactly
// the smallest and is kept.
TEST(AnalyticsDurationsTests, WholeNumbersAndTexts) {
    EXPECT_EQ(truncatedWhole(59.99), 59);
    EXPECT_EQ(truncatedWhole(-1.5), -1);
    EXPECT_EQ(roundedWhole(2.5), 3);
    EXPECT_EQ(roundedWhole(2.49), 2);
    EXPECT_FALSE(truncatedWhole(9223372036854775808.0));
    EXPECT_EQ(truncatedWhole(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(positionalDurationText(0), "00:00:00");
    // Hours are not carried into days: 97,200 seconds are 27 times 3,600, and the remaining 0.4 is
    // dropped.
    EXPECT_EQ(positionalDurationText(97200.4), "27:00:00");
    EXPECT_EQ(positionalDurationText(-5), "-00:00:05");
    EXPECT_FALSE(positionalDurationText(std::nan("")));
}

// A scan of no locations still reports its amount, as 0, but sends no "Include" event.
TEST_F(WorkflowAnalyticsTests, ScanStartCountsLocationsAndNamesKnownHomeFolders) {
    router_.didStartScan({});
    auto amount = find("Amount of Locations Intended for Scan");
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->label, "0");
    EXPECT_EQ(amount->value, 0);
    EXPECT_EQ(amount->dimensions, (std::set<std::int64_t>{2, 3, 4, 5, 6, 11, 14, 15, 18, 19, 20, 21, 22}));
    EXPECT_EQ(countOf("Scan Locations Include"), 0u);

    clear();
    const auto location = [](const char* path, const char* abbreviated) {
        return std::make_shared<const ScanLocation>(FileUrl(path, true), std::nullopt, abbreviated);
    };
    // The amount counts all four entries, the repeated folder included. The "Include" events are
    // sent once per known name, so the two Documents entries give one event and /srv/media gives
    // none, which leaves two.
    router_.didStartScan({location("/home/u", "~"), location("/home/u/Documents", "~/Documents/"),
                          location("/home/u/Documents", "~/Documents/"), location("/srv/media", "/srv/media/")});
    EXPECT_EQ(find("Amount of Locations Intended for Scan")->value, 4);
    EXPECT_EQ(countOf("Scan Locations Include"), 2u);
    EXPECT_TRUE(find("Scan Locations Include", "Home"));
    EXPECT_TRUE(find("Scan Locations Include", "Documents"));
}

// With nothing auto-selected both percentages are 0, so an empty selection must not lead to a
// division by zero.
TEST_F(WorkflowAnalyticsTests, CleanStartPercentagesAndPerKindMetrics) {
    DuplicatesDetectionStat none;
    router_.didStartClean(RouterActionSender::button, none, true);
    EXPECT_EQ(find("Percentage of Auto Selected Left For Clean \u2013\u00A0Quantity")->value, 0);
    EXPECT_EQ(find("Percentage of Auto Selected Left For Clean \u2013\u00A0Size")->value, 0);
    EXPECT_EQ(find("Smart Cleanup")->label, "Button");
    EXPECT_EQ(find("Smart Cleanup Right Away")->label, "Yes");

    clear();
    // Images and similar images share the images fields: 600 000 + 600 000 bytes make 1 MB, not 0.
    DuplicatesDetectionStat stat(
        {{FilteringCriterion::all, statistic(FilteringCriterion::all, {9, 0}, {2, 1200000}, {1, 0}, {1, 800000})},
         {FilteringCriterion::images, statistic(FilteringCriterion::images, {2, 0}, {1, 600000})},
         {FilteringCriterion::similarImages, statistic(FilteringCriterion::similarImages, {2, 0}, {1, 600000})}},
        {}, 0, 0);
    router_.didStartClean(RouterActionSender::menuItem, stat, false);
    // The share is auto-selected over auto-selected plus incorrect, cut to a whole percent. By
    // count that is 2 of 2 + 1, or 66; by size it is 1,200,000 of 1,200,000 + 800,000, or 60. The
    // manual selection stays out of it: with its one item the count would be 2 of 4.
    EXPECT_EQ(find("Percentage of Auto Selected Left For Clean \u2013\u00A0Quantity")->value, 66);
    EXPECT_EQ(find("Percentage of Auto Selected Left For Clean \u2013\u00A0Size")->value, 60);
    // The two sizes are added before the division into megabytes; cutting each 600,000 first would
    // give 0 + 0.
    EXPECT_EQ(find("Auto Selected for Clean - Size")->metrics, (CustomMetrics{{6, 1}}));
    EXPECT_EQ(find("Auto Selected for Clean - Number")->metrics, (CustomMetrics{{14, 2}}));
    // The same field holds 1 here and not 2, so this count is not the sum over both kinds.
    EXPECT_EQ(find("Selected Duplicates - Number")->metrics, (CustomMetrics{{14, 1}}));
    auto total = find("Number of Total Selected for Clean");
    EXPECT_EQ(total->dimensions, (std::set<std::int64_t>{5}));
    EXPECT_EQ(total->metrics, (CustomMetrics{{3, 1}, {6, 1}}));
    EXPECT_EQ(find("Remove")->label, "Menu Item");
}

// A total of 1 in the statistics gives "All Clean" here, with five items cleaned. With a total of
// 2 the number of successes decides: none gives "Nothing Removed", one gives "Cleanup Complete".
TEST_F(WorkflowAnalyticsTests, CleanSummaryResultTypeAndMisspelledFailureActions) {
    struct Case {
        std::int64_t existing, succeeded;
        const char* type;
    } cases[] = {{1, 5, "All Clean"}, {2, 0, "Nothing Removed"}, {2, 1, "Cleanup Complete"}};
    for (const auto& c : cases) {
        clear();
        CleaningResult result;
        result.statistics.numberOfSucceededDuplicates = c.succeeded;
        DuplicatesDetectionStat stat({{FilteringCriterion::all, statistic(FilteringCriterion::all, {c.existing, 0})}}, {}, 0, 0);
        router_.didFinishClean(result, stat);
        EXPECT_EQ(find("Cleanup Results Type")->label, c.type) << c.existing << " " << c.succeeded;
    }
    // The notes of the last case are still in the logger, since clearing happens at the start of
    // each pass. The literals repeat the spelling that is sent, so changing it in one place alone
    // breaks the match.
    EXPECT_TRUE(find("Clean Completed \u2013\u00A0Number of Simliars Failed"));
    EXPECT_TRUE(find("Clean Completed \u2013 Size of Duplicates Cleaned"));
    clear();
    CleaningResult stopped;
    // For a clean, the result's own cancel flag selects the "Stopped" actions.
    stopped.didCancel = true;
    router_.didFinishClean(stopped, DuplicatesDetectionStat());
    EXPECT_TRUE(find("Clean Stopped \u2013\u00A0Size of Simliars Failed"));
}

TEST_F(WorkflowAnalyticsTests, UserActionsAndScreens) {
    // The criterion takes precedence over the sender: a shortcut with the images criterion is
    // reported as "Images Diagram", and only a shortcut without one as "Shortcut".
    router_.showScanResults(RouterActionSender::button, true, nullptr);
    router_.showScanResults(RouterActionSender::shortcut, true, std::make_shared<FilteringCriterionBox>(FilteringCriterion::images));
    router_.showScanResults(RouterActionSender::shortcut, true, nullptr);
    EXPECT_TRUE(find("Go To Detailed Results", "Review Results"));
    EXPECT_TRUE(find("Go To Detailed Results", "Images Diagram"));
    EXPECT_TRUE(find("Go To Detailed Results", "Shortcut"));

    sender_->context()->setCurrentScreenName(std::nullopt);  // a context starts on a screen of its own name
    ASSERT_FALSE(sender_->context()->currentScreenName());
    router_.switchDetailedScanResults(RouterActionSender::button, true);
    EXPECT_EQ(find("Switch to Grid View")->label, "Unknown");
    // The label is the part of the screen name after "Detailed Results - ", here "Images". With no
    // current screen it was "Unknown" above.
    sender_->context()->switchScreen("Detailed Results - Images", false);
    router_.switchDetailedScanResults(RouterActionSender::button, false);
    EXPECT_EQ(find("Switch to List View")->label, "Images");
    EXPECT_EQ(find("List View UI Stats")->label, "List View Used");

    // Accepting with the last argument true sends two events under one action, so the one about
    // future use has to be picked by its label.
    router_.didResolveSuggestionOfSmartSelectionRule(SmartSelectionRule::sameUTIType("public.jpeg"),
                                                     SmartSelectionRuleSuggestionResolution::accept, true);
    const auto action = "Select " + SmartSelectionRule::sameUTIType("public.jpeg").analyticsIdentifier();
    EXPECT_EQ(countOf(action), 2u);
    auto permanent = find(action, "Apply To Future \u2013\u00A0Checked");
    ASSERT_TRUE(permanent);
    EXPECT_TRUE(permanent->required);
    EXPECT_EQ(permanent->dimensions, (std::set<std::int64_t>{4, 5, 11, 12, 14, 15}));

    router_.resetWorkflow();
    auto interrupted = find("Workflow Interrupted");
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(interrupted->category, "duplicates detection");
    EXPECT_EQ(interrupted->value, 1);

    // Called on the sender itself, not through the router. The category comes from the dialog's
    // action and the event's action from the library.
    sender_->trackLibraryDialogChoice(AppAgentKind::photos, AppAgentAction::revert, 7);
    auto choice = find("Photos Dialog");
    EXPECT_EQ(choice->category, "Revert Progress");
    EXPECT_EQ(choice->label, "Unknown");
}

}  // namespace
}  // namespace quorin
