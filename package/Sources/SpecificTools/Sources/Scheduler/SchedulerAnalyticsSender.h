/*
 * Labels the clean reminder's events: it overrides only the context, category and log author
 * names, and takes its constructors and all other behaviour from CommonAnalyticsSender.
 */
#pragma once
// The analytics events of the clean reminder.

#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"

namespace quorin {

class SchedulerAnalyticsSender : public CommonAnalyticsSender {
public:
    using CommonAnalyticsSender::CommonAnalyticsSender;

    std::string contextName() const override { return "Scheduler"; }
    std::string categoryName() const override { return "Scheduler"; }
    std::string logAuthor() const override { return "SchedulerAnalyticsSender"; }
};

}  // namespace quorin
