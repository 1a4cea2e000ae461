#pragma once
// CommonAnalyticsSender: the sender every application sender derives from (one subclass per event
// category). Every event through it carries a value (1 when the caller gives none); events of an
// explicit category may add a text and choose their delivery. While the tracker's
// shouldPrintEvents is on, each event is also written to the log:
//   Category: `Scan` Action: `Start` Label: `nil` Value: `nil` CustomDimensions: [4: "1"] CustomMetrics: [:]
// The client identifier (cd1) and the download URL (cd8) are never written there.

#include <cstdint>
#include <optional>
#include <string>

#include "AnalyticsTracking/Sources/Senders/BaseAnalyticsSender.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"

namespace quorin {

class CommonAnalyticsSender : public BaseAnalyticsSender, public LoggingObject {
public:
    using BaseAnalyticsSender::BaseAnalyticsSender;

    std::string logAuthor() const override { return "CommonAnalyticsSender"; }

    // An event of categoryName().
    void trackEvent(const std::string& action, const std::optional<std::string>& label, std::optional<std::int64_t> value,
                    const CustomDimensions& customDimensions = {}, const CustomMetrics& customMetrics = {}) override;

    // The full form: no `required` means deliveryRequired().
    virtual void trackCustomEvent(const std::string& category, const std::string& action,
                                  const std::optional<std::string>& label, std::optional<std::int64_t> value,
                                  const std::optional<std::string>& additionalText, const CustomDimensions& customDimensions,
                                  const CustomMetrics& customMetrics, std::optional<bool> required);
    virtual void trackCustomEvent(const std::string& category, const std::string& action, const std::string& label,
                                  std::int64_t value, bool required);
    virtual void trackCustomEvent(const std::string& category, const std::string& action, const std::string& label,
                                  std::int64_t value, const CustomDimensions& customDimensions,
                                  const CustomMetrics& customMetrics, bool required);

private:
    void logEvent(const std::string& category, const std::string& action, const std::optional<std::string>& label,
                  std::optional<std::int64_t> value, const CustomDimensions& customDimensions,
                  const CustomMetrics& customMetrics) const;
};

// The printed form of a dimension map, `[4: "1", 5: "2"]` (`[:]` when empty), with the values of the
// client identifier (1) and the download URL (8) redacted.
std::string printedCustomDimensions(const CustomDimensions& dimensions);
// `[1: 10, 3: 0]`, `[:]` when empty.
std::string printedCustomMetrics(const CustomMetrics& metrics);

}  // namespace quorin
