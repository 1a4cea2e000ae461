/*
 * Flattens a note into one display row. The fields common to all notes are filled first, then
 * those of the note's concrete type replace their placeholders.
 */
#include "AnalyticsTracking/Sources/Debug/AnalyticsNotesLoggerItem.h"

#include "AnalyticsTracking/Sources/Notes/AppViewAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/TimingAnalyticsNote.h"

namespace quorin {

namespace {

constexpr const char* kNoField = "-";

}  // namespace

std::string customText(const BaseAnalyticsNote& note) {
    std::string text;
    const auto append = [&text](const std::string& part) {
        // The separator goes before each part except the first, so a note without custom fields
        // gives an empty text.
        if (!text.empty()) text += ", ";
        text += part;
    };
    for (const auto& [index, value] : note.customDimensions()) append("cd" + std::to_string(index) + "=" + value);
    for (const auto& [index, value] : note.customMetrics()) {
        append("cm" + std::to_string(index) + "=" + std::to_string(value));
    }
    return text;
}

AnalyticsNotesLoggerItem AnalyticsNotesLoggerItem::build(const BaseAnalyticsNote& note) {
    AnalyticsNotesLoggerItem item;
    item.hitType = note.hitType();
    item.date = note.date();
    item.screenName = note.screen() ? note.screen()->name : "undefined";
    // Placeholders go in before the type checks, so a note of another kind still gets a full row;
    // eventValue and timingTiming stay none unless a branch sets them.
    item.category = kNoField;
    item.eventAction = kNoField;
    item.eventLabel = kNoField;
    item.timingVariable = kNoField;
    item.timingLabel = kNoField;
    item.screenSegue = kNoField;
    item.custom = customText(note);
    item.delivery = note.deliveryPreference() == AnalyticsDeliveryPreference::required ? "" : "optional";
    if (const auto* event = dynamic_cast<const EventAnalyticsNote*>(&note)) {
        item.category = event->category();
        item.eventAction = event->action();
        // Only an absent label shows the placeholder; one that is present but empty stays empty.
        item.eventLabel = event->label().value_or(kNoField);
        item.eventValue = event->value();
    } else if (const auto* timing = dynamic_cast<const TimingAnalyticsNote*>(&note)) {
        item.category = timing->category();
        item.timingVariable = timing->variable();
        item.timingLabel = timing->label().value_or(kNoField);
        item.timingTiming = timing->timing();
    } else if (const auto* view = dynamic_cast<const AppViewAnalyticsNote*>(&note)) {
        item.screenSegue = view->segueName();
    }
    return item;
}

}  // namespace quorin
