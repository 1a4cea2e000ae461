#pragma once
// AnalyticsContext: a named scope of the interface (a window, a workflow, a group of pages) with
// its own stack of screens. Events and timings made through it are attributed to its top screen;
// moving between screens sends screen views.
//
// A context holds its tracker weakly: once the tracker is gone it keeps its stack but sends
// nothing. Two contexts are equal only when they are the same object. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AnalyticsTracking/Sources/Context/AnalyticsScreen.h"
#include "AnalyticsTracking/Sources/Notes/AnalyticsDeliveryPreference.h"
#include "platform/error/Result.h"

namespace quorin {

class AnalyticsTracker;

class AnalyticsContext final : public std::enable_shared_from_this<AnalyticsContext> {
public:
    using Screen = AnalyticsScreen;
    using Date = std::chrono::system_clock::time_point;

    struct EventFields {
        std::string category;
        std::string action;
        std::optional<std::string> label;
        std::optional<std::int64_t> value;
        std::optional<std::string> additionalText;
        CustomDimensions customDimensions;
        CustomMetrics customMetrics;
        bool isTest = false;
        bool required = true;
    };
    struct TimingFields {
        std::string category;
        std::string variable;
        double seconds = 0;
        std::optional<std::string> label;
        CustomDimensions customDimensions;
        CustomMetrics customMetrics;
        bool isTest = false;
    };

    // A context that the tracker does not register (AnalyticsTracker::context registers its own),
    // with a root screen named like it, placed without a screen view.
    static std::shared_ptr<AnalyticsContext> make(std::string name, const std::shared_ptr<AnalyticsTracker>& tracker);

    const std::string& name() const { return name_; }
    // Never reused in the process; screens name their context by it.
    std::uint64_t identity() const { return identity_; }

    bool isActive() const { return isActive_; }
    void setIsActive(bool active);
    void activate() { setIsActive(true); }
    void deactivate() { setIsActive(false); }

    const std::vector<Screen>& screens() const { return screens_; }
    std::optional<Screen> topScreen() const;
    std::optional<std::string> currentScreenName() const;
    // A name replaces the top screen (not a test screen, with a screen view when it changed); none
    // removes the top screen silently.
    void setCurrentScreenName(const std::optional<std::string>& name);

    void trackEvent(EventFields event);
    void trackTiming(TimingFields timing);
    // The timing is `end` minus `start` in seconds (negative when the end comes first).
    void trackTiming(TimingFields timing, Date start, Date end);

    // Pushes a screen and sends a push screen view of it.
    void pushScreen(const std::string& name, bool isTest);
    // Replaces the top screen with one of that name (keeping the caller's test flag) and sends a
    // switch screen view unless that screen was the last one sent.
    void switchScreen(const std::string& name, bool isTest);
    void replaceTopScreen(const std::optional<Screen>& screen, bool notify);
    // The name of the new top screen; screenStackIsEmpty on an empty stack, lastScreenPopped when
    // the last screen was removed (the removal stays).
    Result<std::string> popScreen();

private:
    AnalyticsContext(std::string name, std::weak_ptr<AnalyticsTracker> tracker);
    Screen makeScreen(const std::string& name, bool isTest);

    std::string name_;
    std::uint64_t identity_;
    bool isActive_ = false;
    std::weak_ptr<AnalyticsTracker> tracker_;
    std::vector<Screen> screens_;
};

}  // namespace quorin
