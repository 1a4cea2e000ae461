#pragma once
// Receives every note the tracker handles (the debug window keeps them).

#include <memory>

namespace quorin {

class BaseAnalyticsNote;

class AnalyticsNotesLogger {
public:
    virtual ~AnalyticsNotesLogger() = default;
    virtual void logEvent(const std::shared_ptr<const BaseAnalyticsNote>& note) = 0;
};

}  // namespace quorin
