/*
 * Wires the real sender to a test tracker and reads back what reached its logger as plain values a
 * test can compare. A test calls the sender, then asks for the events, which are rebuilt from the
 * logged notes at each call.
 */
#pragma once
// A monitor analytics sender over a tracker whose notes are kept, and the events it sent.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "DuplicatesMonitor/Sources/Analytics/DuplicatesMonitorAnalyticsSenderImpl.h"

namespace quorin::monitoranalyticstest {

struct SentEvent {
    std::string category;
    std::string action;
    std::optional<std::string> label;
    std::optional<std::int64_t> value;
    // The indexes only; the values sent with them are dropped.
    std::set<std::int64_t> dimensions;
    CustomMetrics metrics;
    bool required;
};

struct AnalyticsRig {
    quorin::testing::TrackerRig rig{quorin::testing::TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    // Initialised from `rig`, so it has to stay declared after it.
    std::shared_ptr<DuplicatesMonitorAnalyticsSenderImpl> sender = std::make_shared<DuplicatesMonitorAnalyticsSenderImpl>(rig.tracker);

    std::vector<SentEvent> events() const {
        std::vector<SentEvent> sent;
        for (const auto& note : rig.logger->notes) {
            const auto* event = dynamic_cast<const EventAnalyticsNote*>(note.get());
            // Notes of other kinds are skipped, so positions in the result count events, not
            // notes.
            if (event == nullptr) continue;
            std::set<std::int64_t> dimensions;
            for (const auto& [index, value] : event->customDimensions()) dimensions.insert(index);
            // Filled by position: the order must follow the fields of `SentEvent`.
            sent.push_back({event->category(), event->action(), event->label(), event->value(), dimensions, event->customMetrics(),
                            event->deliveryPreference() == AnalyticsDeliveryPreference::required});
        }
        return sent;
    }
    std::vector<std::string> actions() const {
        std::vector<std::string> names;
        for (const auto& event : events()) names.push_back(event.action);
        return names;
    }
};

}  // namespace quorin::monitoranalyticstest
