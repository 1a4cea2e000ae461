#pragma once
// A timing hit ("timing"): category, variable, the timing in seconds and an optional label. Sent
// as whole milliseconds ("utt").

#include <optional>
#include <string>

#include "AnalyticsTracking/Sources/Notes/BaseCategorizedAnalyticsNote.h"

namespace quorin {

class TimingAnalyticsNote final : public BaseCategorizedAnalyticsNote {
public:
    struct Timing {
        std::string category;
        std::string variable;
        double seconds = 0;
        std::optional<std::string> label;
    };

    TimingAnalyticsNote(Timing timing, Fields fields);

    std::string hitType() const override { return "timing"; }
    const std::string& variable() const { return variable_; }
    double timing() const { return seconds_; }
    const std::optional<std::string>& label() const { return label_; }

    std::string description() const override;

protected:
    // The common items, then "utc", "utv", "utt", and "utl" when there is a label.
    UrlQueryItems buildUrlQueryItems() const override;

private:
    std::string variable_;
    double seconds_;
    std::optional<std::string> label_;
};

// The shortest decimal text that reads back as `value`, with ".0" on whole numbers ("1.5", "2.0").
std::string shortestDecimalText(double value);

}  // namespace quorin
