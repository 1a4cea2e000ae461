/*
 * Checks the notes log in two layers: first the text and columns derived from a single note, then
 * the list model that collects them as rows. The model changes on the main thread only. A note
 * logged there becomes a row at once, while one from another thread waits until the main loop
 * runs. The tests therefore run the loop themselves and check the row count before and after.
 */
#include <gtest/gtest.h>

#include <thread>

#include "AnalyticsTracking/Sources/Debug/AnalyticsNotesLoggerForOSX.h"
#include "AnalyticsTracking/Sources/Notes/AppViewAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/TimingAnalyticsNote.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {
namespace {

// Every note built from these fields is on the screen Main, and required unless the caller asks
// otherwise.
BaseAnalyticsNote::Fields noteFields(CustomDimensions dimensions = {}, CustomMetrics metrics = {},
                                     AnalyticsDeliveryPreference delivery = AnalyticsDeliveryPreference::required) {
    BaseAnalyticsNote::Fields fields;
    fields.screen = AnalyticsScreen{"Main", 1, {}, false};
    fields.customDimensions = std::move(dimensions);
    fields.customMetrics = std::move(metrics);
    fields.deliveryPreference = delivery;
    return fields;
}

// The value serves as a mark by which a test recognises the row of this note.
std::shared_ptr<EventAnalyticsNote> event(std::int64_t value) {
    return std::make_shared<EventAnalyticsNote>(EventAnalyticsNote::Event{"Scan", "Start", std::nullopt, value, std::nullopt},
                                                noteFields());
}

TEST(AnalyticsNotesLoggerTests, TheCustomTextListsDimensionsThenMetricsByIndex) {
    // The second case is given out of order and must come back sorted by number, 4 before 11. Zero
    // and negative metrics are listed like any other, and a note with neither kind gives an empty
    // text.
    const struct {
        CustomDimensions dimensions;
        CustomMetrics metrics;
        const char* text;
    } cases[] = {
        {{{4, "1"}}, {{1, 3}}, "cd4=1, cm1=3"},
        {{{11, "Mac"}, {4, "1"}}, {{2, 0}, {1, -5}}, "cd4=1, cd11=Mac, cm1=-5, cm2=0"},
        {{}, {}, ""},
        {{}, {{7, 9}}, "cm7=9"},
    };
    for (const auto& c : cases) {
        const EventAnalyticsNote note({"c", "a", std::nullopt, std::nullopt, std::nullopt}, noteFields(c.dimensions, c.metrics));
        EXPECT_EQ(customText(note), c.text);
    }
}

TEST(AnalyticsNotesLoggerTests, EachKindOfNoteFillsItsOwnColumns) {
    // Text columns that belong to another kind of note hold "-", and numeric ones stay empty, so a
    // missing number cannot be taken for 0.
    const auto eventItem = AnalyticsNotesLoggerItem::build(EventAnalyticsNote(
        {"Scan", "Start", "Button", 4, std::nullopt}, noteFields({{4, "1"}}, {}, AnalyticsDeliveryPreference::optional)));
    EXPECT_EQ(eventItem.hitType, "event");
    EXPECT_EQ(eventItem.screenName, "Main");
    EXPECT_EQ(eventItem.category, "Scan");
    EXPECT_EQ(eventItem.eventAction, "Start");
    EXPECT_EQ(eventItem.eventLabel, "Button");
    EXPECT_EQ(eventItem.eventValue, 4);
    EXPECT_EQ(eventItem.timingVariable, "-");
    EXPECT_FALSE(eventItem.timingTiming.has_value());
    EXPECT_EQ(eventItem.screenSegue, "-");
    EXPECT_EQ(eventItem.custom, "cd4=1");
    // Only optional delivery is spelled out. A required note leaves this column blank, as the
    // timing below shows.
    EXPECT_EQ(eventItem.delivery, "optional");

    const auto timingItem =
        AnalyticsNotesLoggerItem::build(TimingAnalyticsNote({"Scan", "Duration", 2.5, std::nullopt}, noteFields()));
    EXPECT_EQ(timingItem.hitType, "timing");
    EXPECT_EQ(timingItem.category, "Scan");
    EXPECT_EQ(timingItem.eventAction, "-");
    EXPECT_EQ(timingItem.timingVariable, "Duration");
    // The timing has such a column, but this note brought no label, so it shows the same "-".
    EXPECT_EQ(timingItem.timingLabel, "-");
    EXPECT_EQ(timingItem.timingTiming, 2.5);
    EXPECT_FALSE(timingItem.eventValue.has_value());
    EXPECT_EQ(timingItem.delivery, "");

    // Default fields have no screen, which the item shows as "undefined".
    BaseAnalyticsNote::Fields unscreened;
    const auto viewItem =
        AnalyticsNotesLoggerItem::build(AppViewAnalyticsNote(AppViewAnalyticsNote::Segue::PopTo, std::move(unscreened)));
    EXPECT_EQ(viewItem.hitType, "appview");
    EXPECT_EQ(viewItem.screenName, "undefined");
    EXPECT_EQ(viewItem.category, "-");
    EXPECT_EQ(viewItem.screenSegue, "poped to");
}

TEST(AnalyticsNotesLoggerTests, NotesFromOtherThreadsArriveOnTheMainThreadAsRows) {
    auto logger = AnalyticsNotesLoggerForOSX::make();
    int inserted = 0;
    // The connection has no receiver object, so Qt calls the lambda directly on the thread that
    // emits the signal.
    QObject::connect(logger.get(), &QAbstractItemModel::rowsInserted, [&inserted] { ++inserted; });
    logger->logEvent(event(1));
    EXPECT_EQ(logger->rowCount(), 1) << "on the main thread at once";
    // join() makes sure logEvent has returned before the count is checked. A row still missing
    // then is waiting for the main loop, not for the thread.
    std::thread([&] { logger->logEvent(event(2)); }).join();
    EXPECT_EQ(logger->rowCount(), 1) << "not before the main thread runs it";
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_EQ(logger->rowCount(), 2);
    EXPECT_EQ(inserted, 2);
    // Row 1 is the second note, so rows keep the order of arrival.
    EXPECT_EQ(logger->data(logger->index(1, AnalyticsNotesLoggerForOSX::eventValueColumn)).toLongLong(), 2);
    EXPECT_EQ(logger->data(logger->index(1, AnalyticsNotesLoggerForOSX::hitTypeColumn)).toString(), "event");
    EXPECT_EQ(logger->columnCount(), 13);

    // The note is handed over while the logger exists, but the logger is destroyed before the loop
    // runs. The pending work must cope with that.
    std::thread([&] { logger->logEvent(event(3)); }).join();
    logger.reset();
    dispatch::MainLoop::shared().runUntilIdle();  // a note for a logger that is gone is dropped
}

TEST(AnalyticsNotesLoggerTests, TheOldestRowGoesWhenTheListIsFull) {
    auto logger = AnalyticsNotesLoggerForOSX::make();
    // Three notes more than fit: those with values 1 to 3 are pushed out, which makes 4 the oldest
    // one left.
    const std::size_t total = AnalyticsNotesLoggerForOSX::kMaximumItems + 3;
    for (std::size_t i = 1; i <= total; ++i) logger->logEvent(event(static_cast<std::int64_t>(i)));
    ASSERT_EQ(logger->items().size(), AnalyticsNotesLoggerForOSX::kMaximumItems);
    EXPECT_EQ(logger->items().front().eventValue, 4);
    EXPECT_EQ(logger->items().back().eventValue, static_cast<std::int64_t>(total));
}

}  // namespace
}  // namespace quorin
