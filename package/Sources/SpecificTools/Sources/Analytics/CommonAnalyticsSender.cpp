/*
 * Sends events and mirrors them to the log. An event of the sender's own category goes through the
 * base class, while one with an explicit category goes straight to the context; both paths then
 * call logEvent with the same arguments. What is sent and what is logged differ on purpose in two
 * ways: a missing value is sent as 1 but logged as "nil", and two dimensions are redacted in the
 * log only.
 */
#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"

namespace quorin {

namespace {

// These two numbers must stay in step with the cases of CustomDimensionsHolder::dimensionValue
// that supply the same values; if a case moved, its value would be logged in clear.
constexpr std::int64_t kClientIdentifierDimension = 1;
constexpr std::int64_t kDownloadSourceDimension = 8;

std::string quotedForDescription(const std::string& text) {
    std::string result = "\"";
    for (const char c : text) {
        // Escaping keeps a quote inside a value from looking like its end: a"b is printed as
        // "a\"b".
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + "\"";
}

}  // namespace

std::string printedCustomDimensions(const CustomDimensions& dimensions) {
    if (dimensions.empty()) return "[:]";
    std::string text = "[";
    for (const auto& [index, value] : dimensions) {
        if (text.size() > 1) text += ", ";
        const bool secret = index == kClientIdentifierDimension || index == kDownloadSourceDimension;
        text += std::to_string(index) + ": " + (secret ? std::string("\"[redacted]\"") : quotedForDescription(value));
    }
    return text + "]";
}

std::string printedCustomMetrics(const CustomMetrics& metrics) {
    if (metrics.empty()) return "[:]";
    std::string text = "[";
    for (const auto& [index, value] : metrics) {
        // Only the opening bracket is present before the first entry, so a length above 1 means
        // that a separator is due.
        if (text.size() > 1) text += ", ";
        text += std::to_string(index) + ": " + std::to_string(value);
    }
    return text + "]";
}

void CommonAnalyticsSender::trackEvent(const std::string& action, const std::optional<std::string>& label,
                                       std::optional<std::int64_t> value, const CustomDimensions& customDimensions,
                                       const CustomMetrics& customMetrics) {
    BaseAnalyticsSender::trackEvent(action, label, value.value_or(1), customDimensions, customMetrics);
    logEvent(categoryName(), action, label, value, customDimensions, customMetrics);
}

void CommonAnalyticsSender::trackCustomEvent(const std::string& category, const std::string& action,
                                             const std::optional<std::string>& label, std::optional<std::int64_t> value,
                                             const std::optional<std::string>& additionalText,
                                             const CustomDimensions& customDimensions, const CustomMetrics& customMetrics,
                                             std::optional<bool> required) {
    // Both fallbacks are settled here, before the context gets the event: value becomes 1, and
    // required becomes the sender's own deliveryRequired().
    context()->trackEvent({category, action, label, value.value_or(1), additionalText, customDimensions, customMetrics,
                           false, required.value_or(deliveryRequired())});
    logEvent(category, action, label, value, customDimensions, customMetrics);
}

void CommonAnalyticsSender::trackCustomEvent(const std::string& category, const std::string& action,
                                             const std::string& label, std::int64_t value, bool required) {
    // The argument count selects the full form, which is virtual, so a subclass that overrides it
    // also receives the events of the shorter forms. Since required is passed on as a present
    // value, deliveryRequired() is not consulted.
    trackCustomEvent(category, action, label, value, std::nullopt, {}, {}, required);
}

void CommonAnalyticsSender::trackCustomEvent(const std::string& category, const std::string& action,
                                             const std::string& label, std::int64_t value,
                                             const CustomDimensions& customDimensions, const CustomMetrics& customMetrics,
                                             bool required) {
    trackCustomEvent(category, action, label, value, std::nullopt, customDimensions, customMetrics, required);
}

void CommonAnalyticsSender::logEvent(const std::string& category, const std::string& action,
                                     const std::optional<std::string>& label, std::optional<std::int64_t> value,
                                     const CustomDimensions& customDimensions, const CustomMetrics& customMetrics) const {
    // Leaving first spares the building of the whole text for each event while printing is off.
    if (!tracker()->shouldPrintEvents()) return;
    log("Category: `" + category + "` Action: `" + action + "` Label: `" + label.value_or("nil") + "` Value: `" +
        (value ? std::to_string(*value) : "nil") + "` CustomDimensions: " + printedCustomDimensions(customDimensions) +
        " CustomMetrics: " + printedCustomMetrics(customMetrics));
}

}  // namespace quorin
