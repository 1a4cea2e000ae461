#pragma once
// A note with a category (events and timings): an endpoint's category filter applies to it.

#include <string>

#include "AnalyticsTracking/Sources/Notes/BaseAnalyticsNote.h"

namespace quorin {

class BaseCategorizedAnalyticsNote : public BaseAnalyticsNote {
public:
    BaseCategorizedAnalyticsNote(std::string category, Fields fields)
        : BaseAnalyticsNote(std::move(fields)), category_(std::move(category)) {}

    const std::string& category() const { return category_; }

    bool matches(const ConfigInfo& info) const override;
    std::string description() const override;

private:
    std::string category_;
};

}  // namespace quorin
