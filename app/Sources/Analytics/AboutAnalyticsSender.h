#pragma once
// The About window's events. The window promotes no other product, so there are no
// cross-promotion events.

#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"

namespace quorin::app {

class AboutAnalyticsSender final : public CommonAnalyticsSender {
public:
    using CommonAnalyticsSender::CommonAnalyticsSender;

    std::string contextName() const override { return "About"; }
    std::string categoryName() const override { return "About"; }
    std::string logAuthor() const override { return "AboutAnalyticsSender"; }

    void trackAboutWindowOpened() { trackEvent("About Opened", std::string(), std::nullopt); }
    void trackLogoClick() { trackEvent("Go to Tervex Site", std::string("Click Tervex Logo"), std::nullopt); }
    void trackFlagClick() { trackEvent("Go to Tervex Site", std::string("Click Ukrainian Flag"), std::nullopt); }
};

}  // namespace quorin::app
