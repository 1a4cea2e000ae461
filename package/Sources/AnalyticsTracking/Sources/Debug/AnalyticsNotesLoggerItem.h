#pragma once
// One row of the analytics debug list: what a note was, made from the note when it is logged.
// Fields a kind of note does not have read "-" (texts) or none (numbers).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorin {

class BaseAnalyticsNote;

struct AnalyticsNotesLoggerItem {
    std::string hitType;
    std::chrono::system_clock::time_point date;
    std::string screenName;  // "undefined" without a screen
    std::string category;
    std::string eventAction;
    std::string eventLabel;
    std::optional<std::int64_t> eventValue;
    std::string timingVariable;
    std::string timingLabel;
    std::optional<double> timingTiming;  // seconds
    std::string screenSegue;             // a screen view's segue: "switch", "push", "poped to"
    std::string custom;                  // "cd4=1, cm1=3"
    std::string delivery;                // "" when required, "optional"

    static AnalyticsNotesLoggerItem build(const BaseAnalyticsNote& note);
};

// The note's dimensions then its metrics, each by ascending index: "cd4=1, cd5=2, cm1=3".
std::string customText(const BaseAnalyticsNote& note);

}  // namespace quorin
