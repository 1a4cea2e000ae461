/*
 * Adds an event's own fields after the common query items and after the categorised description.
 * Moving from one Event in several initialisers is sound because each field is moved only once.
 */
#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"

namespace quorin {

EventAnalyticsNote::EventAnalyticsNote(Event event, Fields fields)
    : BaseCategorizedAnalyticsNote(std::move(event.category), std::move(fields)),
      action_(std::move(event.action)),
      label_(std::move(event.label)),
      value_(event.value),
      additionalText_(std::move(event.additionalText)) {}

UrlQueryItems EventAnalyticsNote::buildUrlQueryItems() const {
    UrlQueryItems items = BaseAnalyticsNote::buildUrlQueryItems();
    items.push_back({"ec", category()});
    items.push_back({"ea", action_});
    // Absent fields are left out altogether; an item without a value would put the bare name into
    // a GET.
    if (label_) items.push_back({"el", *label_});
    if (value_) items.push_back({"ev", std::to_string(*value_)});
    if (additionalText_) items.push_back({"additional_text", *additionalText_});
    return items;
}

// Absent fields print as "nil"; the additional text is not printed.
std::string EventAnalyticsNote::description() const {
    return BaseCategorizedAnalyticsNote::description() + " action: " + action_ + " label: " + label_.value_or("nil") +
           " value: " + (value_ ? std::to_string(*value_) : "nil");
}

}  // namespace quorin
