#pragma once
// An event hit ("event"): category, action, optional label, value and additional text.

#include <cstdint>
#include <optional>
#include <string>

#include "AnalyticsTracking/Sources/Notes/BaseCategorizedAnalyticsNote.h"

namespace quorin {

class EventAnalyticsNote final : public BaseCategorizedAnalyticsNote {
public:
    struct Event {
        std::string category;
        std::string action;
        std::optional<std::string> label;
        std::optional<std::int64_t> value;
        std::optional<std::string> additionalText;
    };

    EventAnalyticsNote(Event event, Fields fields);

    std::string hitType() const override { return "event"; }
    const std::string& action() const { return action_; }
    const std::optional<std::string>& label() const { return label_; }
    const std::optional<std::int64_t>& value() const { return value_; }
    const std::optional<std::string>& additionalText() const { return additionalText_; }

    std::string description() const override;

protected:
    // The common items, then "ec", "ea", and "el", "ev", "additional_text" when present.
    UrlQueryItems buildUrlQueryItems() const override;

private:
    std::string action_;
    std::optional<std::string> label_;
    std::optional<std::int64_t> value_;
    std::optional<std::string> additionalText_;
};

}  // namespace quorin
