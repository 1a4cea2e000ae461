#pragma once
// A screen view ("appview"): how the screen was reached. The segue does not go on the wire.

#include <optional>
#include <string>
#include <string_view>

#include "AnalyticsTracking/Sources/Notes/BaseAnalyticsNote.h"

namespace quorin {

class AppViewAnalyticsNote final : public BaseAnalyticsNote {
public:
    enum class Segue { Switch, Push, PopTo };

    AppViewAnalyticsNote(Segue segue, Fields fields) : BaseAnalyticsNote(std::move(fields)), segue_(segue) {}

    std::string hitType() const override { return "appview"; }
    Segue segue() const { return segue_; }
    std::string segueName() const;

    std::string description() const override;

private:
    Segue segue_;
};

// "switch", "push", "poped to".
std::string segueText(AppViewAnalyticsNote::Segue segue);
std::optional<AppViewAnalyticsNote::Segue> segueFromText(std::string_view text);

}  // namespace quorin
