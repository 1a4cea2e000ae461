/*
 * Converts a screen view's segue to text and back, and adds that text to the note's description.
 */
#include "AnalyticsTracking/Sources/Notes/AppViewAnalyticsNote.h"

namespace quorin {

std::string segueText(AppViewAnalyticsNote::Segue segue) {
    switch (segue) {
        case AppViewAnalyticsNote::Segue::Switch: return "switch";
        case AppViewAnalyticsNote::Segue::Push: return "push";
        case AppViewAnalyticsNote::Segue::PopTo: return "poped to";
    }
    // Reached only by a value outside the enumerators, since the switch covers all three.
    return "switch";
}

std::optional<AppViewAnalyticsNote::Segue> segueFromText(std::string_view text) {
    for (const auto segue : {AppViewAnalyticsNote::Segue::Switch, AppViewAnalyticsNote::Segue::Push,
                             AppViewAnalyticsNote::Segue::PopTo}) {
        // Matching against segueText keeps both directions on one spelling; it is exact, so "Push"
        // gives none.
        if (segueText(segue) == text) return segue;
    }
    return std::nullopt;
}

std::string AppViewAnalyticsNote::segueName() const {
    return segueText(segue_);
}

std::string AppViewAnalyticsNote::description() const {
    return BaseAnalyticsNote::description() + " segue:" + segueName();
}

}  // namespace quorin
