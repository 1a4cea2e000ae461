/*
 * Adds a timing's own fields to the common query items and the description. The seconds are kept
 * as a double: the request sends them as whole milliseconds, the description prints them in full.
 */
#include "AnalyticsTracking/Sources/Notes/TimingAnalyticsNote.h"

#include <charconv>
#include <cmath>

namespace quorin {

std::string shortestDecimalText(double value) {
    if (std::isnan(value)) return "nan";
    // Handled before the suffix step below, which would otherwise make "inf.0" of it.
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string result(text, end);
    // to_chars writes 2.0 as "2", which becomes "2.0"; "1e+30" has an exponent and stays as it is.
    if (result.find_first_of(".e") == std::string::npos) result += ".0";
    return result;
}

TimingAnalyticsNote::TimingAnalyticsNote(Timing timing, Fields fields)
    : BaseCategorizedAnalyticsNote(std::move(timing.category), std::move(fields)),
      variable_(std::move(timing.variable)),
      seconds_(timing.seconds),
      label_(std::move(timing.label)) {}

UrlQueryItems TimingAnalyticsNote::buildUrlQueryItems() const {
    UrlQueryItems items = BaseAnalyticsNote::buildUrlQueryItems();
    items.push_back({"utc", category()});
    items.push_back({"utv", variable_});
    // Truncated, not rounded: 1.5 gives "1500", 0.0009 gives "0".
    items.push_back({"utt", std::to_string(clampedToInt64(seconds_ * 1000))});
    if (label_) items.push_back({"utl", *label_});
    return items;
}

std::string TimingAnalyticsNote::description() const {
    return BaseCategorizedAnalyticsNote::description() + " variable: " + variable_ + " timing: " +
           shortestDecimalText(seconds_) + " label: " + label_.value_or("nil");
}

}  // namespace quorin
