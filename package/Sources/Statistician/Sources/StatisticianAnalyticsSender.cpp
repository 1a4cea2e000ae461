/*
 * Builds the two launch events on top of trackEvent: the count becomes the label of one and merely
 * picks the dimension list of the other.
 */
#include "Statistician/Sources/StatisticianAnalyticsSender.h"

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"

namespace quorin {

void StatisticianAnalyticsSender::trackNumberOfLaunches(std::int64_t numberOfLaunches) {
    trackEvent("Launch Number", std::to_string(numberOfLaunches), std::nullopt,
               CustomDimensionsHolder::customDimensions(kLaunchNumberDimensions));
}

void StatisticianAnalyticsSender::trackLaunch(std::int64_t numberOfLaunches) {
    const auto provider = CustomDimensionsHolder::launchTypeProvider();
    const auto label = provider ? provider->launchLabel() : std::nullopt;
    // Exactly 1 takes the list with cd16; 0 and 2 or more take the other.
    trackEvent("Launch", label, std::nullopt,
               CustomDimensionsHolder::customDimensions(numberOfLaunches == 1 ? kFirstLaunchDimensions : kLaunchDimensions));
}

}  // namespace quorin
